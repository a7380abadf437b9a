#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BCC.h"
#include "CommPort.h"
#include "Devices.h"
#include "GlobalVars.h"
#include "GsmBuffers.h"
#include "LinkStatusReceiver.h"
#include "MyConst.h"
#include "PanelSim.h"
#include "UnitData.h"
#include "UnitDevProg.h"

using panelsim::TBytes;

struct TStatus {
    int32_t Code;
    int32_t Value;
    qint64 AtMs; // since the transfer was started
};

// Runs the main thread's event loop until Done holds or TimeoutMs has passed.
inline bool RunUntil(const std::function<bool()>& Done, int TimeoutMs)
{
    if (Done())
        return true;
    QEventLoop Loop;
    QTimer Tick;
    QElapsedTimer Clock;
    Clock.start();
    QObject::connect(&Tick, &QTimer::timeout, &Loop, [&] {
        if (Done() || Clock.elapsed() > TimeoutMs)
            Loop.quit();
    });
    Tick.start(5);
    Loop.exec();
    return Done();
}

// A block frame of kind "W" as the programmer sends it.
inline TBytes WriteFrame(uint8_t Block, const TBytes& Data)
{
    TBytes F = panelsim::BlockFrame(Block, Data);
    F[frmKind] = fkWrite;
    F.back() = CalcBCC(F.data(), static_cast<int32_t>(F.size() - 1));
    return F;
}

// The real port and worker against a simulated panel on a pseudo-terminal of its own.
class LinkTest : public ::testing::Test {
protected:
    std::unique_ptr<TDataModule1> Module;
    std::unique_ptr<TQtLinkStatusReceiver> Receiver;
    std::unique_ptr<panelsim::TPanelSim> Sim;
    std::vector<TStatus> Statuses;
    std::function<void(int32_t, int32_t)> OnStatus; // runs inside the window's handling
    QElapsedTimer Clock;

    void SetUp() override
    {
        std::memset(ConfigTxBuffer, 0, sizeof ConfigTxBuffer);
        std::memset(GsmTxBuffer, 0, sizeof GsmTxBuffer);
        std::memset(GprsTxBuffer, 0, sizeof GprsTxBuffer);
        std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer);
        GsmTxLength = 0;
        ClearRxBuffer();
        CurrentDevice = nullptr;
        Module = std::make_unique<TDataModule1>();
        DataModule1 = Module.get();
        Receiver = std::make_unique<TQtLinkStatusReceiver>([this](int32_t Code, int32_t Value) {
            Statuses.push_back({Code, Value, Clock.elapsed()});
            if (OnStatus)
                OnStatus(Code, Value);
        });
        MainWindowHandle = Receiver.get();
    }

    void TearDown() override
    {
        // A worker still running (a failed test) must not outlive the port.
        RunUntil([] { return !TransferRunning(); }, 10000);
        MainWindowHandle = nullptr;
        DataModule1 = nullptr;
        Module.reset();
        Sim.reset();
        CurrentDevice = nullptr;
    }

    // A panel of model Code on a fresh pseudo-terminal; the port list names it.
    panelsim::TPanelSim& Panel(uint8_t Code)
    {
        Sim = std::make_unique<panelsim::TPanelSim>(Code);
        Module->ApplyPortName(QString::fromStdString(Sim->SlavePath()));
        return *Sim;
    }

    // Starts a transfer as the window does and waits for its final status and for the
    // worker to have freed itself.
    std::vector<int32_t> Run(uint8_t Mode, int TimeoutMs = 20000)
    {
        Statuses.clear();
        Clock.start();
        Start(Mode);
        EXPECT_TRUE(RunUntil([this] { return !TransferRunning() && Finals() >= 1; }, TimeoutMs))
            << "the transfer did not end";
        std::vector<int32_t> Codes;
        for (const TStatus& S : Statuses)
            Codes.push_back(S.Code);
        return Codes;
    }

    static void Start(uint8_t Mode) { StartTransfer(Mode); }

    const TStatus* Find(int32_t Code, size_t From = 0) const
    {
        for (size_t i = From; i < Statuses.size(); ++i)
            if (Statuses[i].Code == Code)
                return &Statuses[i];
        return nullptr;
    }

    static TBytes Image(int N) { return {ConfigTxBuffer + frmHeaderSize, ConfigTxBuffer + N - 1}; }
    static TBytes Bytes(const uint8_t* P, size_t N) { return {P, P + N}; }
    static TBytes Request(uint8_t Block)
    {
        BuildCmdFrame(Block);
        return Bytes(CmdFrame, ReadRequestSize);
    }

    // A model and its configuration as the window holds them before a write.
    void HoldModel(uint8_t Code, bool Gsm)
    {
        CurrentDevice = CreateDevice(Code);
        const TBytes Data = panelsim::FactoryImage(Code, Gsm);
        std::copy(Data.begin(), Data.end(), ConfigTxBuffer + frmHeaderSize);
    }

private:
    size_t Finals() const
    {
        size_t N = 0;
        for (const TStatus& S : Statuses)
            N += IsFinalLinkStatus(S.Code) ? 1 : 0;
        return N;
    }
};
