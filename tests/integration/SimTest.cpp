// The simulator on its own: the loader mode kept for the firmware upload, and pacing.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "LinkFixture.h"

namespace {

// The programmer's side of the simulator's terminal, raw.
class SimPort {
public:
    explicit SimPort(const std::string& Path) : Fd(open(Path.c_str(), O_RDWR | O_NOCTTY))
    {
        termios T{};
        tcgetattr(Fd, &T);
        cfmakeraw(&T);
        tcsetattr(Fd, TCSANOW, &T);
    }
    ~SimPort() { close(Fd); }
    void Send(const TBytes& B) { ASSERT_EQ(write(Fd, B.data(), B.size()), static_cast<ssize_t>(B.size())); }
    // Bytes that arrive until Count are in or TimeoutMs has passed.
    TBytes Receive(size_t Count, int TimeoutMs)
    {
        TBytes In;
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (In.size() < Count) {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(End - std::chrono::steady_clock::now());
            pollfd P{Fd, POLLIN, 0};
            if (Left.count() <= 0 || poll(&P, 1, static_cast<int>(Left.count())) <= 0)
                break;
            uint8_t Buf[256];
            const ssize_t N = read(Fd, Buf, sizeof Buf);
            if (N > 0)
                In.insert(In.end(), Buf, Buf + N);
        }
        return In;
    }
    int Fd;
};

TEST(PanelSim, LoaderAnswersEachBlockAsScripted)
{
    panelsim::TPanelSim Sim(devPPKP);
    Sim.SetLoaderMode(true, {{0x11}, {0x22}, {}, {0x11, 0x05}});
    SimPort Port(Sim.SlavePath());
    const std::vector<TBytes> Blocks{{0x00, 0x03, 1, 2, 3}, {0x00, 0x01, 9}, {0x00, 0x00}, {0x00, 0x01, 5}, {0x00, 0x01, 6}};
    const std::vector<TBytes> Answers{{0x11}, {0x22}, {}, {0x11, 0x05}, {0x11}};
    for (size_t i = 0; i < Blocks.size(); ++i) {
        Port.Send(Blocks[i]);
        EXPECT_EQ(Port.Receive(Answers[i].size() + 1, 300), Answers[i]) << "block " << i;
    }
    EXPECT_EQ(Sim.LoaderBlocks(), Blocks);
}

TEST(PanelSim, PacedReplyTakesItsWireTime)
{
    panelsim::TPanelSim Sim(devPPKNA); // 49-byte frame: a 50-byte reply
    Sim.SetPacing(9600);
    SimPort Port(Sim.SlavePath());
    const auto Start = std::chrono::steady_clock::now();
    Port.Send({0x7E, 0x0A, 0x52, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE3});
    const TBytes Reply = Port.Receive(50, 3000);
    const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start);
    ASSERT_EQ(Reply.size(), 50u);
    // 60 bytes on the wire at 10 bits a byte: 62.5 ms.
    EXPECT_GE(Took.count(), 60);
    EXPECT_LE(Took.count(), 1500);
    // The simulator counts a byte just after writing it: the reader may see it first.
    for (int i = 0; i < 100 && Sim.BytesSent() < 50u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Sim.BytesSent(), 50u);
}

TEST(PanelSim, DamagedRequestIsNotAnswered)
{
    panelsim::TPanelSim Sim(devPPKN);
    SimPort Port(Sim.SlavePath());
    Port.Send({0x7E, 0x0A, 0x52, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE4});
    EXPECT_TRUE(Port.Receive(1, 300).empty());
    ASSERT_EQ(Sim.Requests().size(), 1u);
}

} // namespace
