// Builds the real main window, fills each model's pages as a user would and saves a
// picture of every page shown: WindowShots <folder>.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ComboboxEvent.h"
#include "ProgramIcon.h"
#include "UnitData.h"
#include "UnitMain.h"

namespace {

// Walks one main window through six entries of its model list and writes a PNG for each page on
// show, named after model and page. List choices go through Choose, which sets the index and then
// emits activated itself, because Qt sends that signal only for user input and a handler on it
// would not run otherwise. SaveAllPages takes the visible tabs, then main changes further controls
// and saves extra views of PG_TX from the same form.
void Choose(QComboBox* Box, int Index)
{
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

void Save(TForm1& Form, const QString& Folder, const QString& Name)
{
    // Lets pending layout and paint work finish first, so the picture shows the state after the
    // last choice.
    QApplication::processEvents();
    Form.grab().save(QDir(Folder).filePath(Name + QStringLiteral(".png")));
}

void SaveAllPages(TForm1& Form, const QString& Folder, const QString& Model)
{
    for (int i = 0; i < Form.PageMain->count(); ++i) {
        if (!Form.PageMain->isTabVisible(i))
            continue;
        Form.PageMain->setCurrentIndex(i);
        Save(Form, Folder, Model + QLatin1Char('-') + Form.PageMain->widget(i)->objectName());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    TDataModule1 module;
    // The global pointer is set before the form is built, and the inner block destroys the form
    // before the pointer is cleared and the module goes.
    DataModule1 = &module;
    int rc = 0;
    {
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        for (int model = 0; model < 6; ++model) {
            Choose(form.bxDeviceTypeList, model);
            // The list index counts from 0 and the names from 1, so index 3 gives "model4".
            const QString name = QStringLiteral("model%1").arg(model + 1);
            switch (model + 1) {
            case 1:
            case 2:
            case 4:
                // A door loop shows its delays, a fire loop its re-request box.
                Choose(form.FShlfType[3], 7);
                Choose(form.FShlfType[6], model + 1 == 4 ? 8 : 3);
                SaveAllPages(form, folder, name);
                Choose(form.bxRTX_Type, 2);
                form.PageMain->setCurrentWidget(form.PG_TX);
                Save(form, folder, name + QStringLiteral("-PG_TX-gsm"));
                // Model 1 gets no rs485 picture; models 2 and 4 do.
                if (model + 1 != 1) {
                    Choose(form.bxRTX_Type, 3);
                    Save(form, folder, name + QStringLiteral("-PG_TX-rs485"));
                }
                break;
            case 3:
                form.chkExp[7]->click();
                SaveAllPages(form, folder, name);
                form.chkCNC_TxGSM->click();
                form.PageMain->setCurrentWidget(form.PG_TX);
                Save(form, folder, name + QStringLiteral("-PG_TX-gsm"));
                break;
            case 5:
                SaveAllPages(form, folder, name);
                Choose(form.bxRTX_Type, 2);
                form.chkCNC_TxGSM->click();
                form.PageMain->setCurrentWidget(form.PG_TX);
                Save(form, folder, name + QStringLiteral("-PG_TX-gsm"));
                break;
            default:
                SaveAllPages(form, folder, name);
                break;
            }
        }
    }
    DataModule1 = nullptr;
    return rc;
}
