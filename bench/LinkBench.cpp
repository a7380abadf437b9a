// Reads and writes each model against the simulator paced at 9600 baud and prints,
// for each transfer, its wall time, the wire time of its bytes, the bound the link's
// design allows (one polling period plus wire time per exchange) and the CPU time.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include "BCC.h"
#include "Devices.h"
#include "GlobalVars.h"
#include "GsmBuffers.h"
#include "LinkStatusReceiver.h"
#include "MyConst.h"
#include "PanelSim.h"
#include "UnitData.h"
#include "UnitDevProg.h"

namespace {

constexpr uint32_t Baud = 9600;
constexpr double PollingMs = 500.0;

// Adds user and system time of the whole process, so work on other threads counts too. The
// absolute value means little; Transfer uses the difference of two calls.
double CpuMs()
{
    rusage U{};
    getrusage(RUSAGE_SELF, &U);
    return (U.ru_utime.tv_sec + U.ru_stime.tv_sec) * 1e3 + (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e3;
}

// Ten bit times per byte, start and stop bits included: 96 bytes take 96 * 10 * 1000 / 9600 = 100
// ms.
double WireMs(uint64_t Bytes) { return static_cast<double>(Bytes) * 10.0 * 1000.0 / Baud; }

panelsim::TBytes WriteFrame(uint8_t Block, const panelsim::TBytes& Data)
{
    // BlockFrame has already closed the frame with its check byte. Changing the kind byte makes
    // that stale, so it is computed again over every byte but the last.
    panelsim::TBytes F = panelsim::BlockFrame(Block, Data);
    F[frmKind] = fkWrite;
    F.back() = CalcBCC(F.data(), static_cast<int32_t>(F.size() - 1));
    return F;
}

struct TResult {
    // Stays -1 until a final status arrives; the wait in Transfer tests for that.
    int32_t Final = -1;
    double WallMs = 0, CpuMs = 0, WireMs = 0, BoundMs = 0;
    size_t Exchanges = 0;
};

// Mode 0 puts the GSM blocks into the simulator to be read; any other mode puts them into the
// transmit buffers to be written.
TResult Transfer(uint8_t Code, uint8_t Mode, bool Gsm)
{
    panelsim::TPanelSim Sim(Code);
    Sim.SetImage(panelsim::FactoryImage(Code, Gsm));
    Sim.SetPacing(Baud);
    const panelsim::TBytes B2 = WriteFrame(blkGsmDestinations,
        {0x00, 0x01, 1, 1, 0x0C, 0x71, '+', '7', '9', '0', '0', '1', '2', '3', '4', '5', '6', 0, 0, 0, 0});
    const panelsim::TBytes B3 = WriteFrame(blkGprs, {20, 'i', 'n', 't', 'e', 'r', 'n', 'e', 't', 0, 'u', 's', 'e', 'r', 0,
                                                     'p', 'a', 's', 's', 0, 0});
    // Five entries of ten bytes, each entry shifted by one: entry 2 holds 2 to 11.
    panelsim::TBytes Sms{};
    for (int k = 0; k < 5; ++k)
        for (int b = 0; b < 10; ++b)
            Sms.push_back(static_cast<uint8_t>(k + b));
    const panelsim::TBytes B4 = WriteFrame(blkSms, Sms);
    if (Mode == 0) {
        auto D2 = B2, D3 = B3, D4 = B4;
        Sim.SetBlock(blkGsmDestinations, D2);
        Sim.SetBlock(blkGprs, D3);
        Sim.SetBlock(blkSms, D4);
    } else {
        CurrentDevice = CreateDevice(Code);
        const panelsim::TBytes Image = panelsim::FactoryImage(Code, Gsm);
        // The image is bare data and goes behind the header space, whereas B2 to B4 are complete
        // frames and are copied from the start of their buffers.
        std::copy(Image.begin(), Image.end(), ConfigTxBuffer + frmHeaderSize);
        std::copy(B2.begin(), B2.end(), GsmTxBuffer);
        GsmTxLength = static_cast<uint8_t>(B2.size());
        std::copy(B3.begin(), B3.end(), GprsTxBuffer);
        std::copy(B4.begin(), B4.end(), SmsTxBuffer);
    }
    DataModule1->ApplyPortName(QString::fromStdString(Sim.SlavePath()));

    // Declared before Receiver, whose callback holds a reference to it, so it is destroyed after
    // it.
    TResult R;
    TQtLinkStatusReceiver Receiver([&](int32_t Status, int32_t) {
        if (IsFinalLinkStatus(Status))
            R.Final = Status;
    });
    // Set before StartTransfer, so that an early status finds its receiver.
    MainWindowHandle = &Receiver;
    const double Cpu0 = CpuMs();
    QElapsedTimer Wall;
    Wall.start();
    StartTransfer(Mode);
    QEventLoop Loop;
    QTimer Tick;
    // Waits for both the final status and the end of the transfer, since Sim and Receiver are
    // destroyed on return. The check runs every 20 ms, which can add about that much to the wall
    // time.
    QObject::connect(&Tick, &QTimer::timeout, &Loop, [&] {
        if (R.Final >= 0 && !TransferRunning())
            Loop.quit();
    });
    Tick.start(20);
    Loop.exec();
    R.WallMs = static_cast<double>(Wall.nsecsElapsed()) / 1e6;
    R.CpuMs = CpuMs() - Cpu0;
    MainWindowHandle = nullptr;

    uint64_t In = 0;
    const auto Requests = Sim.Requests();
    for (const auto& F : Requests)
        In += F.size();
    R.Exchanges = Requests.size();
    R.WireMs = WireMs(In + Sim.BytesSent());
    // Four exchanges with 300 ms on the wire give 4 * 500 + 300 = 2300 ms.
    R.BoundMs = static_cast<double>(R.Exchanges) * PollingMs + R.WireMs;
    return R;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    // Created after App and therefore destroyed before it.
    TDataModule1 Module;
    DataModule1 = &Module;

    std::printf("%-6s %-5s %-4s %-6s %3s %9s %9s %9s %8s %6s\n", "model", "mode", "gsm", "status", "exch", "wall ms",
                "wire ms", "bound ms", "cpu ms", "cpu %");
    bool AllLow = true;
    for (uint8_t Code = 1; Code <= 6; ++Code)
        for (uint8_t Mode = 0; Mode <= 1; ++Mode)
            for (bool Gsm : {false, true}) {
                const TResult R = Transfer(Code, Mode, Gsm);
                const double Share = 100.0 * R.CpuMs / R.WallMs;
                // One transfer at 5 % or more keeps this false to the end and makes the exit code
                // 1.
                AllLow = AllLow && Share < 5.0;
                std::printf("%-6d %-5s %-4s %-6d %3zu %9.0f %9.1f %9.0f %8.1f %6.2f\n", Code, Mode ? "write" : "read",
                            Gsm ? "yes" : "no", R.Final, R.Exchanges, R.WallMs, R.WireMs, R.BoundMs, R.CpuMs, Share);
            }
    std::printf("cpu time %s 5%% of wall time in every transfer (process total, simulator included)\n",
                AllLow ? "under" : "NOT under");
    DataModule1 = nullptr;
    return AllLow ? 0 : 1;
}
