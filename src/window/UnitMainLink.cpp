// The window side of the link: starting transfers and showing their statuses.
#include "UnitMain.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "Devices.h"
#include "GlobalVars.h"
#include "GsmBuffers.h"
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

namespace {

std::array<QWidget*, 10> LinkControlsOf(const TForm1& F)
{
    return {F.PortNameBox, F.ButtonWrite, F.ButtonRead, F.bxDeviceTypeList, F.PageMain,
            F.PGUpdate,    F.btnGSMFileLoad, F.btnGSMFileSave, F.btnUpdFile, F.btnUpdate};
}

bool IsFinal(int32_t Status)
{
    return Status >= lsReadDone && Status <= lsVersionMismatch && IsFinalLinkStatus(Status);
}

} // namespace

void TForm1::DisableLinkControls()
{
    const std::array<QWidget*, 10> controls = LinkControlsOf(*this);
    // A focused control that is disabled hands the focus to whichever control Qt finds, and a
    // window activated again after a message box to its first one, the model list, where an arrow
    // key loads another model's defaults. The window keeps it meanwhile, where no key changes anything.
    QWidget* focused = focusWidget();
    if (focused && std::any_of(controls.begin(), controls.end(),
                               [focused](QWidget* w) { return w == focused || w->isAncestorOf(focused); })) {
        FLinkFocus = focused;
        centralWidget()->setFocus(Qt::OtherFocusReason);
    }
    for (QWidget* w : controls)
        w->setEnabled(false);
}

void TForm1::EnableLinkControls()
{
    for (QWidget* w : LinkControlsOf(*this))
        w->setEnabled(true);
    btnUpdate->setEnabled(!edtUpdFileName->text().isEmpty());
    // Back to the control that started the action, unless the focus has been moved meanwhile. One
    // that cannot take it now (on a page the read has hidden, an upload with no file) leaves it
    // with the window: a window without a focus control would give it to its first, the model list.
    const QPointer<QWidget> back = std::exchange(FLinkFocus, nullptr);
    const QWidget* now = focusWidget();
    if (back && (!now || now == centralWidget())) {
        QWidget* to = back->isEnabled() && back->isVisible() ? back.data() : centralWidget();
        to->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::SendData(uint8_t Mode)
{
    // Once its final status has been handled, a worker touches nothing more (its port is
    // closed): the next transfer may start while its thread is still winding down.
    if (FLinkBusy)
        return;
    FLinkBusy = true;
    DisableLinkControls();
    if (Mode == 1 && !BuildBlocks(QStringLiteral("Программатор"))) {
        FLinkBusy = false;
        EnableLinkControls();
        return;
    }
    FLinkSnapshot = TLinkSnapshot{CurrentDevice.get(),
                                  bxDeviceTypeList->currentIndex(),
                                  {ConfigTxBuffer, ConfigTxBuffer + sizeof ConfigTxBuffer},
                                  {GsmTxBuffer, GsmTxBuffer + sizeof GsmTxBuffer},
                                  {SmsTxBuffer, SmsTxBuffer + sizeof SmsTxBuffer},
                                  {GprsTxBuffer, GprsTxBuffer + sizeof GprsTxBuffer},
                                  GsmTxLength};
    FLinkFailed = false;
    StartTransfer(Mode);
}

void TForm1::LinkStatus(int32_t Status, int32_t Value)
{
    try {
        if (FLinkFailed) {
            if (IsFinal(Status))
                EndFailedTransfer(false);
            return;
        }
        WMLinkStatus(Status, Value);
        if (IsFinal(Status))
            FLinkSnapshot.reset();
    } catch (const std::exception& E) {
        LinkStatusFailed(Status, QString::fromLocal8Bit(E.what()));
    } catch (...) {
        LinkStatusFailed(Status, QStringLiteral("неизвестная ошибка"));
    }
}

void TForm1::LinkStatusFailed(int32_t Status, const QString& What)
{
    FLinkFailed = true;
    MessageBox(this, QStringLiteral("Результат обмена с прибором не показан из-за ошибки программы, обмен прерван:\n") + What,
               QStringLiteral("Программатор"), QMessageBox::Critical);
    // Before its final status the transfer runs on; that status ends it.
    if (IsFinal(Status))
        EndFailedTransfer(Status == lsReadDone);
}

void TForm1::EndFailedTransfer(bool ShowAgain)
{
    FLinkFailed = false;
    FLinkBusy = false;
    if (const std::optional<TLinkSnapshot> was = std::exchange(FLinkSnapshot, std::nullopt)) {
        std::copy(was->Config.begin(), was->Config.end(), ConfigTxBuffer);
        std::copy(was->Gsm.begin(), was->Gsm.end(), GsmTxBuffer);
        std::copy(was->Sms.begin(), was->Sms.end(), SmsTxBuffer);
        std::copy(was->Gprs.begin(), was->Gprs.end(), GprsTxBuffer);
        GsmTxLength = was->GsmLength;
        CurrentDevice = was->Device;
        // The pages were being switched to the read's model when it failed.
        if (ShowAgain && was->Device) {
            try {
                {
                    const QSignalBlocker blocker(bxDeviceTypeList);
                    bxDeviceTypeList->setCurrentIndex(was->ModelIndex);
                }
                SetDevice(was->Device->DevType);
                CurrentDevice = was->Device;
                RefreshControls();
            } catch (...) {
                // Told already: the same fault again while showing the old configuration.
            }
        }
    }
    StatusLabel->setText(QStringLiteral("Обмен прерван"));
    StatusBlink(clRed, 3);
    EnableLinkControls();
}

void TForm1::WMLinkStatus(int32_t Status, int32_t Value)
{
    const auto text = [this](const QString& T) { StatusLabel->setText(T); };
    if (IsFinal(Status))
        FLinkBusy = false;
    switch (Status) {
    case lsReadDone: {
        // The version of this read's configuration reply, held by the object that loaded it.
        const std::shared_ptr<TDevice> read = CurrentDevice.get();
        text(QStringLiteral("Конфигурация прочитана, версия прибора - ") +
             QString::number(read ? read->GetVersion() : 0));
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
