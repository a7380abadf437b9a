// panel-sim: a panel of the Кирн family on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <vector>
#include <string>
#include <thread>

#include "MyConst.h"
#include "PanelSim.h"

namespace {

// Written by the signal handler and polled by the main loop; this type is one that a handler may
// set portably.
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

const char* const Usage = R"(Usage: panel-sim [options]
Opens a pseudo-terminal, prints the path of the side the programmer opens, and answers
as a panel until stopped (Ctrl-C).

  --model N           panel model 1..6 (default 1): 1 Кирн-ЗТ-4Б, 2 Кирн-ЗТ-4Н, 3 Кирн-ЗТ-Ц,
                      4 Кирн-ЗТ-4Н two-threshold, 5 Кирн-ЗТ-3, 6 Кирн-ЗК-1
  --version V         version byte of the configuration reply (default 3)
  --gsm               the configuration says a GSM communicator is used (blocks 2..4 follow)
  --gprs, --sms       block 2 asks for block 3 (GPRS) / block 4 (SMS)
  --pace [BAUD]       send at the line rate of BAUD (default 9600); a pseudo-terminal has none
  --fault B:WHAT      misbehave in the reply to block B (1..4); repeat to combine. WHAT:
                        silent          no reply
                        badcheck        wrong check byte
                        model=N         model byte N (block 1)
                        start=N         start byte N (e.g. 0x7F)
                        kind=N          kind byte N (e.g. 0x57)
                        flip=I          reply byte I changed (an echo that differs)
                        resize=L        reply of L bytes, length byte L (e.g. 250)
                        cut=N           only the first N bytes
                        trailing        one byte more after the frame
                        split=P:MS      sent in P pieces MS milliseconds apart
  --loader [A,A,...]  firmware loader: answers each block with the next answer, 11 (accepted),
                      22 (checksum error) or none; 11 once the list runs out
  -v, --verbose       print every frame received
  --help              this text
)";

// Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal, so 0x7F is 127 and 010 is 8.
// Anything left over after the digits is an error, as in 12x or 08.
long Number(const std::string& Text)
{
    char* End = nullptr;
    const long V = std::strtol(Text.c_str(), &End, 0);
    if (Text.empty() || *End != '\0')
        throw std::invalid_argument("not a number: " + Text);
    return V;
}

// Splits at the first colon only, since the argument may hold another: 1:split=3:50 gives block 1,
// name split and argument 3:50, hence 3 parts with a gap of 50 ms.
void ParseFault(const std::string& Text, std::map<uint8_t, panelsim::TFault>& Faults)
{
    const auto Colon = Text.find(':');
    if (Colon == std::string::npos)
        throw std::invalid_argument("--fault needs BLOCK:WHAT");
    const long Block = Number(Text.substr(0, Colon));
    if (Block < 1 || Block > 4)
        throw std::invalid_argument("block must be 1..4");
    const std::string What = Text.substr(Colon + 1);
    const auto Eq = What.find('=');
    // Without an equals sign the position is npos, and substr then takes the whole text as the
    // name.
    const std::string Name = What.substr(0, Eq);
    const std::string Arg = Eq == std::string::npos ? "" : What.substr(Eq + 1);
    // Creates a default fault on first use and returns the same one later, so repeated options for
    // a block add up in one TFault.
    panelsim::TFault& F = Faults[static_cast<uint8_t>(Block)];
    if (Name == "silent") F.Silent = true;
    else if (Name == "badcheck") F.BadCheck = true;
    else if (Name == "trailing") F.Trailing = true;
    else if (Name == "model") F.Model = static_cast<uint8_t>(Number(Arg));
    else if (Name == "start") F.Start = static_cast<uint8_t>(Number(Arg));
    else if (Name == "kind") F.Kind = static_cast<uint8_t>(Number(Arg));
    else if (Name == "flip") F.Flip = static_cast<int>(Number(Arg));
    else if (Name == "resize") F.Resize = static_cast<int>(Number(Arg));
    else if (Name == "cut") F.Cut = static_cast<int>(Number(Arg));
    else if (Name == "split") {
        const auto C = Arg.find(':');
        // With no second colon the whole argument is the number of parts and the gap is 0.
        F.Parts = static_cast<int>(Number(Arg.substr(0, C)));
        F.Gap = std::chrono::milliseconds(C == std::string::npos ? 0 : Number(Arg.substr(C + 1)));
    } else
        throw std::invalid_argument("unknown fault: " + What);
}

std::string Hex(const panelsim::TBytes& Bytes)
{
    std::string S;
    // Two digits, a space and the terminating zero fill this exactly.
    char B[4];
    for (uint8_t V : Bytes) {
        std::snprintf(B, sizeof B, "%02X ", V);
        S += B;
    }
    return S;
}

} // namespace

int main(int argc, char** argv)
{
    long Model = 1, Version = 3, Baud = 0;
    bool Gsm = false, Gprs = false, Sms = false, Loader = false, Verbose = false;
    std::vector<panelsim::TBytes> Answers;
    std::map<uint8_t, panelsim::TFault> Faults;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string A = argv[i];
            // An argument that begins with a dash is never taken as a value. So --pace -v keeps
            // the default rate, and --version -1 is reported as incomplete.
            const bool HasNext = i + 1 < argc && argv[i + 1][0] != '-';
            if (A == "--help" || A == "-h") {
                std::cout << Usage;
                return 0;
            } else if (A == "--model" && HasNext) Model = Number(argv[++i]);
            else if (A == "--version" && HasNext) Version = Number(argv[++i]);
            else if (A == "--gsm") Gsm = true;
            else if (A == "--gprs") Gprs = true;
            else if (A == "--sms") Sms = true;
            else if (A == "--pace") Baud = HasNext ? Number(argv[++i]) : 9600;
            else if (A == "--fault" && HasNext) ParseFault(argv[++i], Faults);
            else if (A == "-v" || A == "--verbose") Verbose = true;
            else if (A == "--loader") {
                Loader = true;
                if (HasNext) {
                    std::string List = argv[++i];
                    size_t Pos = 0;
                    // For 22,none,11 the commas are found at 2 and 7, then the end at 10; Pos
                    // becomes 11 and the loop stops. Using <= also examines an empty item after a
                    // trailing comma, which is rejected.
                    while (Pos <= List.size()) {
                        const size_t Comma = std::min(List.find(',', Pos), List.size());
                        const std::string Item = List.substr(Pos, Comma - Pos);
                        if (Item == "none") Answers.push_back({});
                        else if (Item == "11") Answers.push_back({0x11});
                        else if (Item == "22") Answers.push_back({0x22});
                        else throw std::invalid_argument("loader answer must be 11, 22 or none: " + Item);
                        Pos = Comma + 1;
                    }
                }
            } else
                throw std::invalid_argument("unknown or incomplete option: " + A);
        }
        // Checked before the narrowing casts below, where a model of 257 would otherwise turn into
        // 1.
        if (Model < 1 || Model > 6)
            throw std::invalid_argument("--model must be 1..6");
        if (Version < 0 || Version > 255 || Baud < 0)
            throw std::invalid_argument("--version must be 0..255 and --pace positive");
    } catch (const std::exception& E) {
        std::cerr << "panel-sim: " << E.what() << "\n(panel-sim --help shows the options)\n";
        return 2;
    }

    // The worker thread runs from here on, but the path is printed only after all settings are
    // made, so a programmer that waits for it meets a fully configured panel.
    panelsim::TPanelSim Sim(static_cast<uint8_t>(Model));
    Sim.SetImage(panelsim::FactoryImage(static_cast<uint8_t>(Model), Gsm));
    Sim.SetVersion(static_cast<uint8_t>(Version));
    panelsim::TBytes Block2 = Sim.Block(blkGsmDestinations);
    // These are indexes into the whole frame, the third and fourth data bytes behind the four
    // header bytes. The default block 2 has 14 bytes, so both exist, and SetBlock brings the check
    // byte up to date.
    Block2[6] = Gprs ? 1 : 0;
    Block2[7] = Sms ? 1 : 0;
    Sim.SetBlock(blkGsmDestinations, Block2);
    for (const auto& [Block, Fault] : Faults)
        Sim.SetFault(Block, Fault);
    Sim.SetPacing(static_cast<uint32_t>(Baud));
    if (Loader)
        Sim.SetLoaderMode(true, Answers);

    // Installed before the path is announced, so whoever reads it can already stop the program in
    // an orderly way.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // endl flushes, so a script reading the path through a pipe gets it at once.
    std::cout << Sim.SlavePath() << std::endl;
    size_t Seen = 0;
    while (!Stop) {
        // Sets how soon a stop signal is noticed and how late verbose output may be, about a tenth
        // of a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!Verbose)
            continue;
        // A copy of the whole log, of which Seen entries are already printed. This works because
        // the log is never cleared here and so only grows.
        const auto Frames = Loader ? Sim.LoaderBlocks() : Sim.Requests();
        for (; Seen < Frames.size(); ++Seen)
            std::cerr << (Loader ? "block: " : "frame: ") << Hex(Frames[Seen]) << "\n";
    }
    // Leaving main destroys Sim, which stops and joins its thread.
    return 0;
}
