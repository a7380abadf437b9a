#pragma once
// The SMS list window: the grid is the working copy of block 4.
#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <string_view>

#include "FormSMS.h"

class QComboBox;
class QModelIndex;
class QPainter;
class QPushButton;
class QStyleOptionViewItem;
class QTableWidget;

// The sample phone a cell receives when its row is switched on; the destination grid uses the same text.
inline constexpr std::string_view SamplePhone = "+7(912)345-67-89";

class TFrmSMS : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSMS(QWidget* Parent = nullptr);

    // Grid columns.
    static constexpr int colNum = 0, colPark = 1, colType = 2, colPart = 3, colPhone = 4;
    static constexpr int RowHeight = 24;
    static constexpr int GridWidth = 490;

    void SetDefaults();       // empties the list: byte 4 of SmsTxBuffer := 0
    void RefreshControls();   // block to grid
    void UpdateTX_Buffer();   // grid to block, and SmsListValid
    bool CheckGridOK();       // the partition check; shows the warning itself
    int ShowModal();          // modal, centred over the owner

    // The rows as the grid holds them.
    TSmsRows Rows() const;

    // Shows a message box; the owner or a test may replace it.
    std::function<void(const QString& Text, const QString& Caption, QMessageBox::Icon Icon)> ShowMessage;

    // Handlers; public so that the grid's helpers can reach them.
    bool grdSMSSelectCell(int Col, int Row);
    bool grdSMSDrawCell(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
    bool grdSMSKeyPress(QChar Key, const QString& CellText) const;
    void bxSMSTypeCloseUp();
    void bxPartNumCloseUp();
    void bxSMSTypeKeyDown(int Key);
    void btnSaveExitClick();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void FormCreate();
    void OpenBox(QComboBox* Box, int Col, int Row, int Item);
    void SMS_SelectCell(int Row, int Col);
    void KeepCurrentCellSelectable();
    QString Cell(int Row, int Col) const;
    void SetCell(int Row, int Col, const QString& Text);

    QPushButton* btnSaveExit;
    QTableWidget* grdSMS;
    QComboBox* bxSMSType;
    QComboBox* bxPartNum;
    bool FInCloseUp = false;
};
