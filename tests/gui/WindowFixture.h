#pragma once
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QGroupBox>
#include <QLabel>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <QSerialPortInfo>

#include "CommPort.h"
#include "ComboboxEvent.h"
#include "Devices.h"
#include "GlobalVars.h"
#include "GsmBuffers.h"
#include "MsgBox.h"
#include "PanelSim.h"
#include "RunUntil.h"
#include "SetupUnit.h"
#include "UnitData.h"
#include "UnitDevProg.h"
#include "UnitMain.h"

using panelsim::TBytes;

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QSettings Settings()
{
    return QSettings(QStringLiteral("Korvenal"), QStringLiteral("Tessvan"));
}

// Image bytes 4 .. N-2 of the current model.
inline TBytes Image()
{
    const int n = CurrentDevice ? CurrentDevice->GetTX_Size() : 0;
    return n > 5 ? TBytes(ConfigTxBuffer + 4, ConfigTxBuffer + n - 1) : TBytes{};
}

// The real main window, created as the program creates it, on fresh settings.
class WindowTest : public ::testing::Test {
protected:
    std::unique_ptr<TDataModule1> Module;
    std::unique_ptr<TForm1> Form;
    std::vector<TMessageRequest> Messages;
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    std::function<void(const TMessageRequest&)> OnMessage;

    void SetUp() override
    {
        ClearSettings();
        std::memset(ConfigTxBuffer, 0, sizeof ConfigTxBuffer);
        std::memset(GsmTxBuffer, 0, sizeof GsmTxBuffer);
        std::memset(GprsTxBuffer, 0, sizeof GprsTxBuffer);
        std::memset(SmsTxBuffer, 0, sizeof SmsTxBuffer);
        CurrentDevice = nullptr;
        MessageBoxHook = [this](const TMessageRequest& R) {
            Messages.push_back(R);
            if (OnMessage)
                OnMessage(R);
            return Answer;
        };
        Module = std::make_unique<TDataModule1>();
        DataModule1 = Module.get();
    }

    void TearDown() override
    {
        RunUntil([] { return !TransferRunning(); }, 20000);
        Form.reset();
        DataModule1 = nullptr;
        Module.reset();
        MessageBoxHook = nullptr;
        CurrentDevice = nullptr;
    }

    static void ClearSettings()
    {
        QSettings s = Settings();
        s.clear();
        s.sync();
    }

    TForm1& Open()
    {
        Form = std::make_unique<TForm1>();
        Form->show();
        QApplication::setActiveWindow(Form.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        return *Form;
    }

    // Picks a model in the model list, as the user does.
    void PickModel(uint8_t Code) { Choose(Form->bxDeviceTypeList, Code - 1); }

    // A user's choice in a list: the selection changes, then the change handler runs.
    static void Choose(QComboBox* Box, int Index)
    {
        Box->setCurrentIndex(Index);
        emit Box->activated(Index);
    }
    // A choice in a list box whose handler acts when the list closes up: the list is opened,
    // the entry reached with the arrow keys and taken with Enter, as the user does.
    static void ChooseAndClose(TListBox* Box, int Index)
    {
        Box->showPopup();
        QAbstractItemView* view = Box->view();
        ASSERT_TRUE(RunUntil([&] { return view->isVisible(); }, 2000)) << "the list did not open";
        int row = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
        for (; row < Index; ++row)
            QTest::keyClick(view, Qt::Key_Down);
        for (; row > Index; --row)
            QTest::keyClick(view, Qt::Key_Up);
        ASSERT_EQ(view->currentIndex().row(), Index);
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(RunUntil([&] { return !view->isVisible(); }, 2000)) << "the list did not close";
        QApplication::processEvents();
    }
    // The list opened and closed with Esc, without a new choice.
    static void OpenAndClose(TListBox* Box)
    {
        Box->showPopup();
        QAbstractItemView* view = Box->view();
        ASSERT_TRUE(RunUntil([&] { return view->isVisible(); }, 2000)) << "the list did not open";
        QTest::keyClick(view, Qt::Key_Escape);
        ASSERT_TRUE(RunUntil([&] { return !view->isVisible(); }, 2000)) << "the list did not close";
        QApplication::processEvents();
    }
    template <class W> W* Find(const QString& Name) const
    {
        W* w = Form->findChild<W*>(Name);
        EXPECT_NE(w, nullptr) << Name.toStdString();
        return w;
    }

    // Shown as far as its page is concerned (the page itself may be a hidden tab).
    static bool Shown(const QWidget* W) { return !W->isHidden(); }

    std::vector<QString> VisibleTabs() const
    {
        std::vector<QString> names;
        for (int i = 0; i < Form->PageMain->count(); ++i)
            if (Form->PageMain->isTabVisible(i))
                names.push_back(Form->PageMain->widget(i)->objectName());
        return names;
    }

    // Puts image bytes from offset 4 on, as a panel read would, then refreshes.
    void LoadImage(const TBytes& Data)
    {
        std::copy(Data.begin(), Data.end(), ConfigTxBuffer + 4);
        Form->RefreshControls();
    }
};
