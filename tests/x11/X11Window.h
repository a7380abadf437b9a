#pragma once
// The main window with its SMS and GPRS windows, shown and active on a real X server, its message
// boxes really shown and answered with Return; a panel simulator when a test asks for one.
#include <QApplication>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Devices.h"
#include "GlobalVars.h"
#include "GprsWindow.h"
#include "GsmBuffers.h"
#include "MsgBox.h"
#include "PanelSim.h"
#include "RunUntil.h"
#include "SmsWindow.h"
#include "UnitData.h"
#include "UnitDevProg.h"
#include "UnitMain.h"
#include "XInput.h"

class X11Window : public ::testing::Test {
protected:
    // Generous: only a failing case waits this long.
    static constexpr int WaitMs = 20000;

    std::unique_ptr<TDataModule1> Module;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<TfrmGPRS> Gprs;
    std::unique_ptr<TFrmSMS> Sms;
    std::unique_ptr<panelsim::TPanelSim> Sim;
    std::unique_ptr<TBoxAnswerer> Answerer;
    QTemporaryDir Dir;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QSettings(QStringLiteral("Korvenal"), QStringLiteral("Tessvan")).clear();
        std::memset(ConfigTxBuffer, 0, sizeof ConfigTxBuffer);
        std::memset(GsmTxBuffer, 0, sizeof GsmTxBuffer);
        CurrentDevice = nullptr;
        CurrentFileName.clear();
        MessageBoxHook = nullptr; // the boxes come up for real
        Module = std::make_unique<TDataModule1>();
        DataModule1 = Module.get();
        // As the program creates them.
        Form = std::make_unique<TForm1>();
        Gprs = std::make_unique<TfrmGPRS>(Form.get());
        Sms = std::make_unique<TFrmSMS>(Form.get());
        Form->AttachGsmWindows(Gprs.get(), Sms.get());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        ASSERT_TRUE(RunUntil([&] { return Form->isActiveWindow(); }, WaitMs)) << "the window was not activated";
        Answerer = std::make_unique<TBoxAnswerer>();
    }

    void TearDown() override
    {
        RunUntil([&] { return !TransferRunning() && !(Form && Form->UpdateRunning()); }, WaitMs);
        Answerer.reset();
        Sms.reset();
        Gprs.reset();
        Form.reset();
        DataModule1 = nullptr;
        Module.reset();
        Sim.reset();
        CurrentDevice = nullptr;
        CurrentFileName.clear();
    }

    // Brings a page of the main window to the front with a click on its tab.
    void ShowPage(QWidget* Page)
    {
        QTabBar* tabs = Form->PageMain->tabBar();
        Click(tabs, tabs->tabRect(Form->PageMain->indexOf(Page)));
        ASSERT_TRUE(RunUntil([&] { return Form->PageMain->currentWidget() == Page; }, WaitMs));
    }
};
