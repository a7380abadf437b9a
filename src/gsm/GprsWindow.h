#pragma once
// The GPRS settings window: its six edits are the working copy of block 3.
#include <QDialog>

#include "FormGprs.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmGPRS : public QDialog, public IGprsFields {
    Q_OBJECT
public:
    // Takes over the texts of the current holder and registers itself as the holder.
    explicit TfrmGPRS(QWidget* Parent = nullptr);
    ~TfrmGPRS() override;

    void SetDefaults();       // both SIM cards on preset 0
    void RefreshControls();   // block to edits
    void UpdateTX_Buffer();   // edits to block
    int ShowModal();          // modal, centred over the owner

    TGprsTexts GprsTexts() const override;
    void SetGprsTexts(const TGprsTexts& Texts) override;

    // Handlers.
    void btnSaveExitClick();
    void bxOper1Change();
    void bxOper2Change();
    static bool edtAPN1KeyPress(char32_t Key);  // false: the key is discarded

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormCreate();

    QPushButton* btnSaveExit;
    QLineEdit* edtAPN1;
    QLineEdit* edtUser1;
    QLineEdit* edtPass1;
    QComboBox* bxOper1;
    QLineEdit* edtAPN2;
    QLineEdit* edtUser2;
    QLineEdit* edtPass2;
    QComboBox* bxOper2;
};
