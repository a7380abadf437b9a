// The programmer: the data module, the main window, the GPRS and SMS windows, then the
// message loop.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "GprsWindow.h"
#include "ProgramIcon.h"
#include "SafeSave.h"
#include "SmsWindow.h"
#include "UnitData.h"
#include "UnitMain.h"

int main(int argc, char* argv[])
{
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    // The platform's own buttons and dialogs speak Russian, like the rest of the window.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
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
