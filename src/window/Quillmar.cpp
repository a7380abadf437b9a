// The programmer: the data module, the main window, the GPRS and SMS windows, then the
// message loop.
#include <QApplication>

#include "GprsWindow.h"
#include "SmsWindow.h"
#include "UnitData.h"
#include "UnitMain.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TDataModule1 module;
    DataModule1 = &module;
    int rc = 0;
    {
        TForm1 form;
        // Created after the main window, hidden; they live until the program ends.
        TfrmGPRS frmGPRS(&form);
        TFrmSMS FrmSMS(&form);
        form.AttachGsmWindows(&frmGPRS, &FrmSMS);
        form.show();
        rc = QApplication::exec();
    }
    DataModule1 = nullptr;
    return rc;
}
