#pragma once
// The configurator's main window: shell, model pages and their rules, status display.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "FileDialog.h"
#include "QTMGSM.h"

class QAction;
class QGroupBox;
class QLabel;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class TComboboxEvent;
class TDevice;
class TFirmwareUpload;
class TFrmSMS;
class TQtLinkStatusReceiver;
class TThreadBuff;
class TfrmGPRS;

// A list box that reports its popup closing (OnCloseUp) and the focus leaving it (OnExit).
// closeUp comes once the entry picked in the popup is the box's current entry; windowLeft
// when the focus goes to another window (a message box, another program).
class TListBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;
    void showPopup() override;
signals:
    void dropDown();
    void closeUp();
    void exited();
    void windowLeft();

protected:
    void focusOutEvent(QFocusEvent* Event) override;

private:
    bool FDropped = false; // the popup has been shown once, so it exists
};

// An edit that reports the focus leaving it (OnExit).
class TExitEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void exited();

protected:
    void focusOutEvent(QFocusEvent* Event) override;
};

// Binds a check box's click handler; SetCheckedSilently runs it when it unticks a ticked box.
void BindClick(QCheckBox* Box, std::function<void()> Handler);
// Ticks without running the click handler; unticking a ticked box runs it.
void SetCheckedSilently(QCheckBox* Box, bool Value);

// Placeholder of a host/port cell switched to an IP protocol (the phone one, SamplePhone, is the SMS window's).
inline constexpr std::string_view SampleHostPort = "127.0.0.1:24333";

// Blinks the status bar of the main window: Count ticks of 400 ms. Colours are 0x00BBGGRR.
void StatusBlink(int32_t Color, int32_t Count);

inline constexpr int32_t clGreen = 0x008000;
inline constexpr int32_t clRed = 0x0000FF;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* Parent = nullptr);
    ~TForm1() override;

    // ---- Shell ----
    void FormCreate();
    void ButtonReadClick();
    void ButtonWriteClick();
    void BtnCloseClick();
    void MenuCloseClick();
    void MenuHelpAboutClick();
    void PortNameBoxChange();
    void PortNameBoxDropDown();
    void bxDeviceTypeListChange();
    void StatusBlink(int32_t Color, int32_t Count);
    void IndTimerTimer();
    QString StatusText() const;
    // Colour of the status bar as 0x00BBGGRR.
    int32_t StatusColor() const;

    // ---- Model pages ----
    void SetDevice(uint8_t Code);
    void RefreshControls();
    void RefreshPPK();
    void RefreshCNC();
    void RefreshZT3();
    void RefreshZK1();

    // ---- Loop pages ----
    void TypeChange(QComboBox* Sender);
    void ShlfPartChange(QComboBox* Sender);
    void cbbEventChange(TComboboxEvent* Sender);
    void fldDelayInChange(QLineEdit* Sender);
    void fldDelayOutChange(QLineEdit* Sender);
    int CheckEditMinMax(QLineEdit* Edit, int Min, int Max, int Default);
    void PageShlfExit();
    void PartsLogic();
    void PartDepsLogic();
    void ShlfRearmWrite();
    void ZT3TypeChange(QComboBox* Sender);
    void ZK1TypeChange(QComboBox* Sender);

    // ---- Periphery and concentrator ----
    void PKK_OPsCntrlToggle(QCheckBox* Sender);
    void chkCncFireReleCntrClick(QCheckBox* Sender);
    void bxSysPartIDCloseUp();
    void chkGuardSndClick();
    void chkUseBuzzerClick(QCheckBox* Sender);
    void bxReleAlarmCloseUp(QComboBox* Sender);
    void bxReleFireCloseUp(QComboBox* Sender);
    void bxReleControlCloseUp();
    void bxCNCReleAlarmCloseUp(QComboBox* Sender);
    void bxCNCReleFireCloseUp(QComboBox* Sender);
    void bxLampModeExit();
    void bxTMLedModeCloseUp();
    void edtSndWrkTimeChange();
    void edtBusIDChange();
    void chkTXCID118Click();
    void chkAttSirenONClick();
    void ExpToggle(QCheckBox* Sender);
    void chkBVIAlarmSilentClick();
    void chkBVIAlarmDuressClick();
    void chkResetSNSByBVIClick();
    void chkBVIEnableResetClick();

    // ---- Transmission page: the controls the model pages show and hide ----
    void TX_ControlsShow();
    void GSM_ControlsShow(bool Show);
    void GSM_Init();
    void GSM_Refresh();
    // Builds the blocks a write or save sends; false, with no GSM block built, when block 2
    // cannot hold the destinations of the grid.
    bool UpdateAllTXBuffers();
    void bxRTX_TypeCloseUp();
    void chkCNC_TxVTClick();
    void chkCNC_TxGSMClick();
    void chkGSM_ControlEnblClick();
    void chkGSM_CIDTXClick();
    void medtDevNumberExit();
    // Takes the number the device number field shows, stored only when typed (a panel's number
    // above 9999 shows cut); false, with a message and the focus back in the field, while it
    // holds fewer than four digits. Every road that uses or leaves the field goes through it.
    bool DevNumberComplete();
    // Run before a command reads or replaces the page: the cell being typed goes into the grid.
    // Storing: the command keeps the device number (all but Open), so a number typed is stored
    // and must be complete, whether or not its field has been left.
    bool EndEditing(bool Storing);
    void chkSMS_OnClick();
    void btnSMS_ShowClick();
    void chkUseGPRScfgClick();
    void btnGPRSClick();

    // The SMS and GPRS windows as this page uses them; an operation left unset is skipped.
    struct TGsmWindowOps {
        std::function<void()> SmsRefreshControls, SmsShowModal, SmsUpdateTX_Buffer;
        std::function<void()> GprsSetDefaults, GprsRefreshControls, GprsShowModal, GprsUpdateTX_Buffer;
    };
    TGsmWindowOps GsmWindows;
    // Gives the page the two windows (the program creates them after this window) and the
    // SMS window this window's message boxes. A window destroyed later is skipped.
    void AttachGsmWindows(TfrmGPRS* Gprs, TFrmSMS* Sms);

    // ---- Destination grid editor (UnitMainGrid.cpp) ----
    // Whether cell (Col, Row) may become current; opens the cell's box.
    bool grdG1SelectCell(int Col, int Row);
    void bxGrTryCntCloseUp();
    void bxGrSIMCloseUp();
    void bxGrTypeCloseUp();
    void bxGrTryCntKeyDown(int Key);
    void bxGrSIMKeyDown(int Key);
    void bxGrTypeKeyDown(int Key);
    // Key filter of the phone/host column; CellText is the current cell as being typed. False: dropped.
    bool grdG1KeyPress(QChar Key, const QString& CellText) const;
    // Draws the number column and the header row centred; false: the grid draws the cell itself.
    bool grdG1DrawCell(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
    void GSM_SelectCell(QTableWidget* Grid, int Row, int Col);
    // Takes the text of the phone/host cell being typed into the grid and closes its editor.
    void grdG1CommitEdit();
    // Moves destination row From to position To (1..5), as dragging its number does.
    void grdG1MoveRow(int From, int To);
    // The box whose list drops when the mouse button comes up, taken once.
    TListBox* TakeGridPopupPending() { return std::exchange(FGridPopupPending, nullptr); }

    // ---- Link ----
    void SendData(uint8_t Mode);
    void WMLinkStatus(int32_t Status, int32_t Value);
    void DisableLinkControls();
    void EnableLinkControls();
    // A transfer's worker still exists.
    bool TransferRunning() const;

    // ---- Firmware page (UnitMainUpdate.cpp) ----
    void btnUpdFileClick();
    void btnUpdClick();
    // An upload is under way (its click handler has not returned).
    bool UpdateRunning() const;
    std::unique_ptr<TFileDialog> dlgOpenUpdFileOpen;
    // The upload: its own port at 115200 baud, its time-out timer.
    TFirmwareUpload* FirmwareUpload = nullptr;

    // ---- Configuration and GSM-destination files ----
    void FileOpenClick();
    void FileSaveClick();
    void FileSaveAsClick();
    void btnGSMFileSaveClick();
    void SaveThroughDialog(void (*Save)(const std::filesystem::path&));
    void btnGSMFileLoadClick();

    // ---- Controls (object names as the form gives them) ----
    QLabel* lblDeviceType;
    QComboBox* bxDeviceTypeList;
    QPushButton* BtnClose;
    QLabel* lblPort;
    TListBox* PortNameBox;
    QPushButton* ButtonRead;
    QPushButton* ButtonWrite;
    QStatusBar* StatusBar;
    QLabel* StatusLabel;
    QTimer* IndTimer;
    QAction* MenuFileOpen;
    QAction* MenuFileSave;
    QAction* MenuFileSaveAs;
    QAction* MenuClose;
    QAction* MenuHelpAbout;
    std::unique_ptr<TFileDialog> OpenDialog1;
    std::unique_ptr<TFileDialog> SaveDialog1;

    QTabWidget* PageMain;
    QWidget* PageShlf;
    QWidget* PGPeriph;
    QWidget* PGZT3;
    QWidget* PG_ZK1;
    QWidget* PG_TX;
    QWidget* PGCNC;
    QWidget* PGUpdate;

    // Loop page, index = loop number (0 unused).
    std::array<QComboBox*, 9> FShlfType{};
    std::array<QComboBox*, 9> bxShlfPart{};
    std::array<TComboboxEvent*, 9> cbbEvZT4Ev{};
    std::array<TExitEdit*, 9> edtDelayIn{};
    std::array<TExitEdit*, 9> edtDelayOut{};
    std::array<QCheckBox*, 9> chkShlfRearm{};
    std::array<QCheckBox*, 9> chkF_Req{};
    QGroupBox* grpPartDep;
    std::array<QCheckBox*, 9> chkPartDep{}; // 2..8

    // Periphery.
    QGroupBox* grpOpControl;
    std::array<QCheckBox*, 8> chkExpBox{}; // 1, 2, 6, 7
    QGroupBox* grpRele1;
    TListBox* bxReleAlarm;
    TListBox* bxReleFire;
    QLabel* lblReleControl;
    TListBox* bxReleControl;
    QCheckBox* chkUseBuzzer;
    QCheckBox* chkGuardSnd;
    TListBox* bxSysPartID;
    QSpinBox* udSndWrkTime;
    QLineEdit* edtSndWrkTime;
    TListBox* bxLampMode;
    QLabel* lblbxTMLedMode;
    TListBox* bxTMLedMode;
    QGroupBox* grpFire2;
    QCheckBox* chkTXCID118;
    QCheckBox* chkAttSirenON;

    // Five-loop page, index = loop number.
    std::array<QComboBox*, 6> bxFShlfType{};
    std::array<TComboboxEvent*, 6> cbbEvZT3Ev{};

    // Fire communicator page, index = input number.
    std::array<QComboBox*, 3> cbbZK1Tactic{};
    std::array<TComboboxEvent*, 3> cbbEvZK1_{};
    QGroupBox* grpZK1_rele;
    TListBox* bxZK1ReleAlarm;
    TListBox* bxZK1ReleFire;
    QCheckBox* chkZK1ReleContr;
    QCheckBox* chkZK1BuzzerOn;

    // Transmission page.
    QLabel* lbl1;
    QComboBox* bxRTX_Type;
    QLabel* lblNetID;
    QSpinBox* udBusID;
    QLineEdit* edtBusID;
    QCheckBox* chkCNC_TxVT;
    QCheckBox* chkCNC_TxGSM;
    QCheckBox* chkGSM_CIDTX;
    QCheckBox* chkGSM_ControlEnbl;
    QLabel* lbl7;
    TExitEdit* medtDevNumber;
    QLabel* lbl11;
    QTableWidget* grdG1;
    TListBox* bxGrTryCnt;
    TListBox* bxGrSIM;
    TListBox* bxGrType;
    QToolButton* btnGSMFileSave;
    QToolButton* btnGSMFileLoad;
    QCheckBox* chkSMS_On;
    QPushButton* btnSMS_Show;
    QCheckBox* chkUseGPRScfg;
    QPushButton* btnGPRS;

    // Concentrator page.
    QGroupBox* grp2;
    std::array<QCheckBox*, 8> chkExp{};
    QGroupBox* grpBVI;
    QCheckBox* chkBVIAlarmSilent;
    QCheckBox* chkBVIAlarmDuress;
    QCheckBox* chkResetSNSByBVI;
    QCheckBox* chkBVIEnableReset;
    QGroupBox* grpCNCRele;
    TListBox* bxCNCReleAlarm;
    TListBox* bxCNCReleFire;
    QCheckBox* chkCncFireReleCntr;
    QCheckBox* chkCncBuzzOn;

    // Firmware page.
    QLabel* lbl16;
    QLineEdit* edtUpdFileName;
    QPushButton* btnUpdFile;
    QPushButton* btnUpdate;
    QProgressBar* pbUpdate;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateShell();
    void CreatePageShlf();
    void CreatePGPeriph();
    void CreatePGZT3();
    void CreatePG_ZK1();
    void CreatePG_TX();
    void CreatePGCNC();
    void CreatePGUpdate();
    void CreateUpdateCommands();
    void ConnectHandlers();
    void FormClose();
    void SetShowPage(QWidget* Page, bool Show);
    void GsmStep(bool Gsm, bool ControlEnbl, bool CIDTX);
    void GsmReset();
    void OnFocusChanged(QWidget* Old, QWidget* Now);
    void CloseWhenIdle();
    // The five destination rows as the grid shows them.
    TGsmRows GsmGridRows() const;
    // Binds the destination grid's editor: cell choice, boxes, key filter, drawing, row moving.
    void GSM_GridSetup();
    void OpenGridBox(TListBox* Box, int Col, int Row);
    // The row a grid box was last opened over; 0 before it has been.
    int GridBoxRow(const TListBox* Box) const;
    std::map<const TListBox*, int> FGridBoxRows;
    // Builds block 3 from the GPRS texts.
    void GprsUpdateTX();
    QPointer<TListBox> FGridPopupPending; // a box whose list drops when the mouse button comes up


    std::unique_ptr<TQtLinkStatusReceiver> FReceiver;
    // WMLinkStatus; a failure in it ends the transfer as a failed one.
    void LinkStatus(int32_t Status, int32_t Value);
    void LinkStatusFailed(int32_t Status, const QString& What);
    void EndFailedTransfer(bool ShowAgain);
    // The model and the blocks a transfer may replace, as they stood when it started.
    struct TLinkSnapshot {
        std::shared_ptr<TDevice> Device;
        int ModelIndex = -1;
        std::vector<uint8_t> Config, Gsm, Sms, Gprs;
        uint8_t GsmLength = 0;
    };
    std::optional<TLinkSnapshot> FLinkSnapshot;
    // The window failed to handle a status of the transfer running: the rest of it changes nothing.
    bool FLinkFailed = false;
    // Where the focus was when the link controls were disabled; it goes back there after.
    QPointer<QWidget> FLinkFocus;
    QTimer* FCloseTimer = nullptr;
    bool FCloseWhenIdle = false;
    // A transfer started by SendData whose final status has not been handled yet.
    bool FLinkBusy = false;

    // File commands (UnitMainFiles.cpp).
    void CreateFileCommands();
    enum class TFileCommand { Open, Save, SaveAs, GsmSave, GsmLoad };
    void RunFileCommand(TFileCommand Command);
    void RunFileCommandNow(TFileCommand Command);
    void RunHeldFileCommands();
    void ShowFileInCaption(const QString& FileName);
    // False, with the warning, when block 2 cannot hold the destinations of the grid.
    bool GsmDestinationsFit();
    void GsmDestinationsDoNotFit(const QString& Caption);
    // Tells how many destinations of a file just loaded were left out.
    void DestinationsLeftOut(int Count);
    // UpdateAllTXBuffers, with the warning when block 2 cannot hold the destinations.
    bool BuildBlocks(const QString& Caption = QStringLiteral("Запись на диск"));
    // Binds the device number field: leaving it, Tab and presses elsewhere, and Escape.
    void DevNumberSetup();
    // The field's four digits into block 2.
    void StoreDevNumber();
    std::vector<TFileCommand> FHeldFileCommands;
    QTimer* FFileCommandTimer = nullptr;
};

// The one main window, set by its constructor.
extern TForm1* Form1;
// Full path of the current configuration file; empty until a file is opened or saved.
extern QString CurrentFileName;
// Runs a handler; an exception that escapes it is reported in a message box rather than
// passed into the event loop.
void RunGuarded(const std::function<void()>& Handler);
