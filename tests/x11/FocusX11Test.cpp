// Where the focus is after the main window's message boxes, the GPRS window's first focus, the About
// box's title and a status the window fails to handle, on a real X server driven with xdotool as a
// user drives it: keys and clicks come from the server, the boxes are really shown and answered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "AboutUnit.h"
#include "Devices.h"
#include "GlobalVars.h"
#include "GprsWindow.h"
#include "GsmBuffers.h"
#include "MsgBox.h"
#include "MyConst.h"
#include "PanelSim.h"
#include "RunUntil.h"
#include "SmsWindow.h"
#include "UnitData.h"
#include "UnitDevProg.h"
#include "UnitMain.h"
#include "X11Window.h"
#include "XFrame.h"

using panelsim::TBytes;

namespace {

// Block 2 with device number 1, the GPRS flag as given, and row 1 on (phone "+7001").
TBytes Destinations(bool Gprs)
{
    TBytes data = {0x00, 0x01, static_cast<uint8_t>(Gprs ? 1 : 0), 0x00, 0x06, 0x20, '+', '7', '0', '0', '1'};
    for (int r = 2; r <= 5; ++r)
        data.push_back(0x00);
    return panelsim::BlockFrame(blkGsmDestinations, data);
}

} // namespace

class FocusX11 : public X11Window {
protected:
    // A model-5 panel with the GSM communicator on the port list.
    void Panel(bool Gprs = false)
    {
        if (!Sim) {
            Sim = std::make_unique<panelsim::TPanelSim>(devPPK5);
            Sim->SetImage(panelsim::FactoryImage(devPPK5, true));
        }
        Sim->SetBlock(blkGsmDestinations, Destinations(Gprs));
        SetPort(QString::fromStdString(Sim->SlavePath()));
    }

    void SetPort(const QString& Text)
    {
        Form->PortNameBox->setEditText(Text);
        Form->PortNameBoxChange();
    }

    void WaitIdle()
    {
        ASSERT_TRUE(RunUntil(
            [&] {
                return !TransferRunning() && !Form->UpdateRunning() && Form->ButtonRead->isEnabled() &&
                       !QApplication::activeModalWidget();
            },
            WaitMs))
            << "the action did not end";
    }

    void ReadPanel()
    {
        Click(Form->ButtonRead);
        WaitIdle();
        ASSERT_EQ(Form->StatusText().left(22), QStringLiteral("Конфигурация прочитана"));
        ASSERT_EQ(CurrentDevice->DevType, devPPK5);
    }

    // Waits until the main window is active again after a box, as the manager (or Qt on a bare
    // server) makes it, and a moment more for a late activation.
    void WaitBack()
    {
        ASSERT_TRUE(RunUntil([&] { return Form->isActiveWindow() && QApplication::focusWidget(); }, WaitMs))
            << "the window was not active again";
        QTest::qWait(500);
    }
};

// A box shown while the link controls are disabled leaves the focus on the button that started the
// action, enabled again: an arrow key then changes nothing.
TEST_F(FocusX11, AfterABoxThatEndsAnActionTheFocusIsOnTheButtonThatStartedIt)
{
    const QString firmware = Dir.filePath(QStringLiteral("fw.enc"));
    {
        QFile f(firmware);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0003AABBCC");
    }
    enum TAction { ReadNoPort, UploadRefused, UploadDone, WriteTooLong };
    struct TCase {
        const char* Name;
        TAction Action;
        QString Box;
    } const cases[] = {
        {"port not found on Read", ReadNoPort,
         QStringLiteral("Невозможно открыть последовательный порт.\nВыберите другой порт и попробуйте снова")},
        {"upload answered with a checksum error", UploadRefused, QStringLiteral("Ошибка контрольной суммы")},
        {"upload done", UploadDone, QStringLiteral("Прошивка прибора обновлена")},
        {"destinations too long on Write", WriteTooLong,
         QStringLiteral("Направления GSM не помещаются в блок настроек.\nСократите телефоны или адреса и попробуйте снова")},
    };
    Panel();
    ReadPanel();
    if (HasFatalFailure())
        return;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Answerer = std::make_unique<TBoxAnswerer>();
        const int model = Form->bxDeviceTypeList->currentIndex();
        ASSERT_EQ(model, devPPK5 - 1);
        const TBytes image(ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer);
        QPushButton* button = nullptr;
        switch (c.Action) {
        case ReadNoPort:
            SetPort(QStringLiteral("/dev/ttyNoSuchPort"));
            button = Form->ButtonRead;
            break;
        case UploadRefused:
        case UploadDone:
            Panel();
            Sim->SetLoaderMode(true, c.Action == UploadRefused ? std::vector<TBytes>{{0x22}} : std::vector<TBytes>{});
            Form->edtUpdFileName->setText(firmware);
            Form->btnUpdate->setEnabled(true);
            ShowPage(Form->PGUpdate);
            button = Form->btnUpdate;
            break;
        case WriteTooLong: {
            Panel();
            Sim->SetLoaderMode(false);
            ShowPage(Form->PG_TX);
            const QString host(30, QLatin1Char('h'));
            for (int r = 1; r <= 5; ++r) {
                const QString cells[] = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Vantlink"), host};
                for (int col = 0; col < 4; ++col)
                    Form->grdG1->item(r, col + 2)->setText(cells[col]);
            }
            button = Form->ButtonWrite;
            break;
        }
        }
        Click(button);
        ASSERT_TRUE(RunUntil([&] { return !Answerer->Seen.empty(); }, WaitMs)) << "no box";
        WaitIdle();
        WaitBack();
        ASSERT_EQ(Answerer->Seen, std::vector<QString>{c.Box});
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), button)
            << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");

        Keys({QStringLiteral("Down")});
        QTest::qWait(300);
        EXPECT_EQ(Form->bxDeviceTypeList->currentIndex(), model) << "the model list took the key";
        ASSERT_TRUE(CurrentDevice);
        EXPECT_EQ(CurrentDevice->DevType, devPPK5);
        EXPECT_EQ(TBytes(ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer), image);
        if (HasFatalFailure())
            return;
    }
}

// The GPRS window takes what is typed at once into its first field, each time it opens; Space
// there neither saves nor closes it.
TEST_F(FocusX11, TheGprsWindowOpensWithTheFocusInItsFirstField)
{
    Panel(true);
    ReadPanel();
    if (HasFatalFailure())
        return;
    ShowPage(Form->PG_TX);
    ASSERT_TRUE(Form->btnGPRS->isVisible());
    auto* apn1 = Gprs->findChild<QLineEdit*>(QStringLiteral("edtAPN1"));
    ASSERT_TRUE(apn1);
    auto* save = Gprs->findChild<QPushButton*>(QStringLiteral("btnSaveExit"));
    ASSERT_TRUE(save);
    for (const char* typed : {"one", "two"}) {
        SCOPED_TRACE(typed);
        // The window runs its own event loop: what the user does in it is done from a timer.
        bool done = false, openAfterSpace = false;
        QString focused, text;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (done || !Gprs->isVisible() || !Gprs->isActiveWindow() || !QApplication::focusWidget())
                return;
            done = true;
            user.stop();
            focused = QApplication::focusWidget()->objectName();
            Keys({QStringLiteral("ctrl+a")});
            Typed(QString::fromLatin1(typed));
            Keys({QStringLiteral("space")});
            QTest::qWait(200);
            openAfterSpace = Gprs->isVisible();
            text = apn1->text();
            if (Gprs->isVisible())
                Click(save);
        });
        user.start();
        Click(Form->btnGPRS);
        ASSERT_TRUE(RunUntil([&] { return done && !Gprs->isVisible(); }, WaitMs)) << "the window did not come up and go";
        EXPECT_EQ(focused, QStringLiteral("edtAPN1"));
        EXPECT_TRUE(openAfterSpace) << "Space closed the window";
        EXPECT_EQ(text, QString::fromLatin1(typed));
    }
    EXPECT_TRUE(Answerer->Seen.empty());
}

// The manager draws the About box's whole title, as wide as in a window that has room for it.
TEST_F(FocusX11, TheAboutBoxShowsItsWholeTitle)
{
    if (!xframe::WindowManagerRuns())
        GTEST_SKIP() << "no window manager draws a title on the bare server";
    const QString title = QStringLiteral("О программе: Квиллмар");
    const int full = xframe::FullTitleInkWidth(title);
    ASSERT_GT(full, 0);
    int shown = -1;
    bool answered = false;
    QTimer::singleShot(0, Form.get(), [&] {
        QDialog* box = nullptr;
        if (RunUntil([&] { return (box = qobject_cast<QDialog*>(QApplication::activeModalWidget())); }, WaitMs)) {
            EXPECT_EQ(box->windowTitle(), title);
            xframe::WaitShown(box);
            shown = xframe::SettledTitleInkWidth(box);
            box->findChild<QPushButton*>(QStringLiteral("AboutOk"))->click();
            answered = true;
        }
    });
    Form->MenuHelpAbout->trigger();
    ASSERT_TRUE(answered) << "the box did not come up";
    EXPECT_EQ(shown, full) << "the title is cut";
}

// A status the window fails to handle ends the transfer as a failed one: one message that says so,
// the link controls back, the model, pages and image as they were; the next read works.
TEST_F(FocusX11, AStatusTheWindowFailsToHandleEndsTheTransferAsAFailedOne)
{
    ASSERT_EQ(CurrentDevice->DevType, devPPKP);
    Panel(true);
    const TBytes image(ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer);
    const TBytes gsm(GsmTxBuffer, GsmTxBuffer + sizeof GsmTxBuffer);
    bool failed = false;
    const auto refresh = Form->GsmWindows.GprsRefreshControls;
    Form->GsmWindows.GprsRefreshControls = [&] {
        failed = true;
        throw std::runtime_error("GPRS settings not shown");
    };
    Click(Form->ButtonRead);
    WaitIdle();
    ASSERT_TRUE(failed) << "the read did not reach the GPRS settings";
    WaitBack();
    ASSERT_EQ(Answerer->Seen.size(), 1u);
    EXPECT_TRUE(Answerer->Seen[0].contains(QStringLiteral("GPRS settings not shown"))) << Answerer->Seen[0].toStdString();
    EXPECT_FALSE(Answerer->Seen[0].contains(QStringLiteral("порт"))) << Answerer->Seen[0].toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{Form->PortNameBox, Form->ButtonRead, Form->ButtonWrite,
                                                      Form->bxDeviceTypeList, Form->PageMain})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(Form->StatusText().startsWith(QStringLiteral("Конфигурация прочитана"))) << Form->StatusText().toStdString();
    ASSERT_TRUE(CurrentDevice);
    EXPECT_EQ(CurrentDevice->DevType, devPPKP);
    EXPECT_EQ(Form->bxDeviceTypeList->currentIndex(), devPPKP - 1);
    EXPECT_TRUE(Form->PageMain->isTabVisible(Form->PageMain->indexOf(Form->PageShlf)));
    EXPECT_FALSE(Form->PageMain->isTabVisible(Form->PageMain->indexOf(Form->PGZT3)));
    EXPECT_EQ(TBytes(ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer), image);
    EXPECT_EQ(TBytes(GsmTxBuffer, GsmTxBuffer + sizeof GsmTxBuffer), gsm);
    EXPECT_EQ(QApplication::focusWidget(), Form->ButtonRead);

    Form->GsmWindows.GprsRefreshControls = refresh;
    Answerer->Seen.clear();
    ReadPanel();
    EXPECT_TRUE(Answerer->Seen.empty());
    EXPECT_TRUE(Form->PageMain->isTabVisible(Form->PageMain->indexOf(Form->PGZT3)));
}
