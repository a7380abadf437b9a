// The programmer: the data module, then the main window, then the message loop.
#include <QApplication>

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
        form.show();
        rc = QApplication::exec();
    }
    DataModule1 = nullptr;
    return rc;
}
