// The window side of the link: starting transfers and showing their statuses.
#include "UnitMain.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

#include "Devices.h"
#include "MsgBox.h"
#include "UnitDevProg.h"

// Starts transfers with the device and shows how they go. SendData raises FLinkBusy, locks the
// link controls and hands over to StartTransfer; the statuses then arrive in WMLinkStatus, which
// sets the status text, blinks the result and, when the transfer ends, lowers the flag and unlocks
// the controls. A path that ends without a final status has to undo both itself.
bool TForm1::TransferRunning() const
{
    // The leading :: picks the global function; without it this method would call itself without
    // end.
    return ::TransferRunning();
}

void TForm1::DisableLinkControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{PortNameBox, ButtonWrite, ButtonRead, bxDeviceTypeList, PageMain,
                                                      PGUpdate, btnGSMFileLoad, btnGSMFileSave, btnUpdFile, btnUpdate})
        w->setEnabled(false);
}

void TForm1::EnableLinkControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{PortNameBox, ButtonWrite, ButtonRead, bxDeviceTypeList, PageMain,
                                                      PGUpdate, btnGSMFileLoad, btnGSMFileSave, btnUpdFile})
        w->setEnabled(true);
    // Kept out of the list above because unlocking depends on a file name being present, not only
    // on the link being free.
    btnUpdate->setEnabled(!edtUpdFileName->text().isEmpty());
}

void TForm1::SendData(uint8_t Mode)
{
    // Once its final status has been handled, a worker touches nothing more (its port is
    // closed): the next transfer may start while its thread is still winding down.
    if (FLinkBusy)
        return;
    FLinkBusy = true;
    DisableLinkControls();
    // Mode 1 needs its blocks built first. When that fails no transfer starts and no final status
    // will come, so the flag and controls are restored here.
    if (Mode == 1 && !BuildBlocks(QStringLiteral("Программатор"))) {
        FLinkBusy = false;
        EnableLinkControls();
        return;
    }
    StartTransfer(Mode);
}

void TForm1::WMLinkStatus(int32_t Status, int32_t Value)
{
    const auto text = [this](const QString& T) { StatusLabel->setText(T); };
    // The flag drops before the switch, so SendData accepts a new transfer by the time a case
    // unlocks the controls. Codes outside the range never reach IsFinalLinkStatus.
    if (Status >= lsReadDone && Status <= lsVersionMismatch && IsFinalLinkStatus(Status))
        FLinkBusy = false;
    switch (Status) {
    case lsReadDone: {
        // The version of this read's configuration reply, held by the object that loaded it.
        const std::shared_ptr<TDevice> read = CurrentDevice.get();
        text(QStringLiteral("Конфигурация прочитана, версия прибора - ") +
             QString::number(read ? read->GetVersion() : 0));
        // Device types count from 1 and list rows from 0, so Value 3 selects row 2. The blocker
        // keeps the list's change signal quiet, as SetDevice is called directly below.
        if (Value >= 1 && Value <= 6) {
            const QSignalBlocker blocker(bxDeviceTypeList);
            bxDeviceTypeList->setCurrentIndex(Value - 1);
        }
        SetDevice(static_cast<uint8_t>(Value));
        RefreshControls();
        StatusBlink(clGreen, 3);
        EnableLinkControls();
        break;
    }
    case lsWriteDone:
        text(QStringLiteral("Конфигурация записана"));
        StatusBlink(clGreen, 3);
        EnableLinkControls();
        break;
    // Progress statuses change only the text; the controls stay locked until a closing status.
    case lsPortOpen:
        text(QStringLiteral("Порт открыт"));
        break;
    case lsReplyReceived:
        text(QStringLiteral("Ответ прибора получен"));
        break;
    case lsReadingGsm:
        text(QStringLiteral("Читаем настройки GSM"));
        break;
    case lsWritingGsm:
        text(QStringLiteral("Пишем настройки GSM"));
        break;
    // The controls are unlocked only after MessageBox returns.
    case lsPortError:
        MessageBox(this,
                   QStringLiteral("Невозможно открыть последовательный порт.\nВыберите другой порт и попробуйте снова"),
                   QStringLiteral("Ошибка открытия порта"), QMessageBox::Critical);
        text(QStringLiteral("Ошибка порта"));
        StatusBlink(clRed, 3);
        EnableLinkControls();
        break;
    case lsNoLink:
        text(QStringLiteral("Нет связи, проверьте соединения или тип прибора"));
        StatusBlink(clRed, 3);
        EnableLinkControls();
        break;
    case lsWriteError:
        text(QStringLiteral("Обнаружены ошибки записи, попробуйте ещё раз"));
        StatusBlink(clRed, 3);
        EnableLinkControls();
        break;
    case lsUnknownDevice:
        text(QStringLiteral("Ошибка. Неизвестное устройство"));
        StatusBlink(clRed, 3);
        EnableLinkControls();
        break;
    case lsGsmError:
        text(QStringLiteral("Ошибка при чтении или записи параметров GSM"));
        StatusBlink(clRed, 3);
        EnableLinkControls();
        break;
    case lsVersionMismatch:
        text(QStringLiteral("Версия 2 поддерживается программатором только версии 2"));
        StatusBlink(clRed, 3);
        EnableLinkControls();
        break;
    default:
        break;
    }
}
