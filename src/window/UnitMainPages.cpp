// The window's controls and their layout: shell and the seven pages.
#include "UnitMain.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ComboboxEvent.h"
#include "ContentsLengthBox.h"

namespace {

// Creates the window's widgets, names them and places them in layouts; no signal is connected
// here. CreateShell builds the frame, menus and empty page widgets, then calls one builder per
// page, and each builder installs its layout on a page widget that must already exist. Small
// helpers at the top give controls their object names, tags, item lists and sizes. Rows of similar
// controls are kept in member arrays whose index matches the number in the object name, so the
// arrays, names and tags have to change together.
template <class W, class... A> W* Make(const char* Name, A&&... Args)
{
    // With no parent among the arguments the widget has no owner yet; it gets one when a layout in
    // use, a tab widget or the window takes it in.
    W* w = new W(std::forward<A>(Args)...);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

// Joins a prefix and a row number: Numbered("FShlfType", 3) gives "FShlfType3".
QString Numbered(const char* Prefix, int N)
{
    return QString::fromLatin1(Prefix) + QString::number(N);
}

// Stores the number as a dynamic property, so code that holds only the QObject can read it back
// with property("Tag").
void SetTag(QObject* Object, int Tag)
{
    Object->setProperty("Tag", Tag);
}

// Keeps a loop row's columns in place while some of its controls are hidden.
void KeepPlace(QWidget* W)
{
    // sizePolicy() returns a copy, so the changed policy has to be set again to take effect.
    QSizePolicy p = W->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    W->setSizePolicy(p);
}

// A negative Tag means that no property is set. Zero is a real tag, used by the first expander
// box, which is why the test is >= 0.
QCheckBox* Check(const char* Name, const QString& Caption, int Tag = -1)
{
    auto* b = Make<QCheckBox>(Name, Caption);
    if (Tag >= 0)
        SetTag(b, Tag);
    return b;
}

TListBox* List(const char* Name, const QStringList& Items)
{
    auto* b = Make<TListBox>(Name);
    b->addItems(Items);
    // Filling an empty combo box selects its first item; -1 clears that, so the box shows no
    // choice until a value is set.
    b->setCurrentIndex(-1);
    // Sized to its items by QComboBox's default policy: the items never change, and that policy,
    // unlike AdjustToContents, leaves the popup list to be built when it is first opened.
    return b;
}

QLabel* Label(const char* Name, const QString& Text)
{
    return Make<QLabel>(Name, Text);
}

// One static list, built on the first call and returned by reference to all the relay boxes. A
// mode is known by its position, for example "2 минуты" is index 2, so reordering the entries
// changes what a stored index means.
const QStringList& ReleModes()
{
    static const QStringList l = {QStringLiteral("Отключено"), QStringLiteral("3 секунды"),
                                  QStringLiteral("2 минуты"), QStringLiteral("До сброса"),
                                  QStringLiteral("Прерывисто 2 минуты"),
                                  QStringLiteral("Прерывисто до сброса")};
    return l;
}

// Part n sits at index n - 1: "1" is index 0 and "8" is index 7.
QStringList PartNames()
{
    QStringList l;
    for (int i = 1; i <= 8; ++i)
        l << QString::number(i);
    return l;
}

// Gives ten entries in which the index equals the part number: 0 is off, 1 to 8 are the parts and
// 9 stands for all parts armed.
QStringList LampModes()
{
    QStringList l = {QStringLiteral("Отключено в норме")};
    for (int i = 1; i <= 8; ++i)
        l << QStringLiteral("Горит если взят раздел %1").arg(i);
    l << QStringLiteral("Горит если все разделы взяты");
    return l;
}

// Same numbering as LampModes but without the closing entry for all parts, so the last index is 8.
QStringList LedModes()
{
    QStringList l = {QStringLiteral("Отключен в норме")};
    for (int i = 1; i <= 8; ++i)
        l << QStringLiteral("Горит если взят раздел %1").arg(i);
    return l;
}

// Returns an empty box; its items have to be added later. The minimum of 15 characters gives it a
// usable width while it is still empty. The name is a QString because callers compose it with
// Numbered.
QComboBox* TypeBox(const QString& Name, int Tag)
{
    auto* b = new TContentsLengthBox;
    b->setObjectName(Name);
    SetTag(b, Tag);
    b->setMinimumContentsLength(15);
    // Setting an icon size builds the popup list at once: set it only where the style's differs.
    if (b->iconSize() != QSize(16, 16))
        b->setIconSize(QSize(16, 16));
    return b;
}

// Also returned without adding items here. It is wider than a type box, at 17 characters, and its
// popup may show up to 20 rows before it scrolls.
TComboboxEvent* EventBox(const QString& Name, int Tag)
{
    auto* b = new TComboboxEvent;
    b->setObjectName(Name);
    SetTag(b, Tag);
    b->setMinimumContentsLength(17);
    b->setMaxVisibleItems(20);
    return b;
}

// An up-down control with its read-only edit.
QSpinBox* UpDown(const char* Name, const char* EditName, int Min, int Max, QLineEdit*& Edit)
{
    auto* ud = Make<QSpinBox>(Name);
    ud->setRange(Min, Max);
    ud->setValue(Min);
    // QSpinBox creates its own line edit; this finds it and hands it out through the reference.
    // The spin box keeps ownership, so the pointer must not be used after the spin box is gone.
    Edit = ud->findChild<QLineEdit*>();
    Edit->setObjectName(QString::fromLatin1(EditName));
    // Only the inner edit is read-only, which blocks typing while the arrows still step the value
    // within Min and Max.
    Edit->setReadOnly(true);
    ud->setFixedWidth(60);
    return ud;
}

QLabel* Header(const QString& Text)
{
    // The font is copied, made bold and set again, because a label's font cannot be changed in
    // place.
    auto* l = new QLabel(Text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// Order matters: the seven page widgets are created before the page builders at the end run, since
// each builder passes its page to a layout constructor.
void TForm1::CreateShell()
{
    setObjectName(QStringLiteral("Form1"));
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("ClientArea"));
    // The main window takes ownership of the central widget, and with it of everything laid out
    // inside.
    setCentralWidget(central);

    lblDeviceType = Label("lblDeviceType", QStringLiteral("Тип прибора"));
    // The list is left empty here; the 30-character minimum fixes a width that does not depend on
    // its items.
    bxDeviceTypeList = Make<TContentsLengthBox>("bxDeviceTypeList");
    bxDeviceTypeList->setEditable(false);
    bxDeviceTypeList->setMinimumContentsLength(30);

    BtnClose = Make<QPushButton>("BtnClose", QStringLiteral("Выход"));
    lblPort = Label("lblPort", QStringLiteral("Порт"));
    PortNameBox = Make<TListBox>("PortNameBox");
    PortNameBox->setEditable(true);
    // The box is editable, and without this policy pressing Enter would add the typed text to the
    // list.
    PortNameBox->setInsertPolicy(QComboBox::NoInsert);
    // The typed text is the port name: no completion may change it, and Enter or leaving the box
    // matches a listed name only letter for letter.
    PortNameBox->setCompleter(nullptr);
    // Offers COM1 to COM16 as ready choices; a port with another name can still be typed.
    for (int i = 1; i <= 16; ++i)
        PortNameBox->addItem(QStringLiteral("COM%1").arg(i));
    ButtonRead = Make<QPushButton>("ButtonRead", QStringLiteral("Прочитать"));
    ButtonWrite = Make<QPushButton>("ButtonWrite", QStringLiteral("Записать"));

    PageMain = Make<QTabWidget>("PageMain");
    PageShlf = Make<QWidget>("PageShlf");
    PGPeriph = Make<QWidget>("PGPeriph");
    PGZT3 = Make<QWidget>("PGZT3");
    PG_ZK1 = Make<QWidget>("PG_ZK1");
    PG_TX = Make<QWidget>("PG_TX");
    PGCNC = Make<QWidget>("PGCNC");
    PGUpdate = Make<QWidget>("PGUpdate");
    // The order of these calls sets the tab indexes, from 0 for PageShlf to 6 for PGUpdate.
    PageMain->addTab(PageShlf, QStringLiteral("Шлейфы"));
    PageMain->addTab(PGPeriph, QStringLiteral("Периферия"));
    PageMain->addTab(PGZT3, QStringLiteral("ЗТ-3"));
    PageMain->addTab(PG_ZK1, QStringLiteral("ЗК-1"));
    PageMain->addTab(PG_TX, QStringLiteral("Передача"));
    PageMain->addTab(PGCNC, QStringLiteral("Концентратор"));
    PageMain->addTab(PGUpdate, QStringLiteral("Прошивка"));

    auto* top = new QHBoxLayout;
    top->addWidget(lblDeviceType);
    top->addWidget(bxDeviceTypeList, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(BtnClose);
    right->addSpacing(16);
    right->addWidget(lblPort);
    right->addWidget(PortNameBox);
    right->addSpacing(16);
    right->addWidget(ButtonRead);
    right->addWidget(ButtonWrite);
    right->addStretch(1);
    BtnClose->setMinimumWidth(100);

    // Building the grid on the central widget installs it there. The device row spans both
    // columns, the pages lie below it on the left and the buttons on the right; the two stretches
    // give spare room to the pages.
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addLayout(top, 0, 0, 1, 2);
    grid->addWidget(PageMain, 1, 0);
    grid->addLayout(right, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    StatusBar = Make<QStatusBar>("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    // Makes the bar fill itself with its own palette's background, so a change of that colour
    // becomes visible behind the label.
    StatusBar->setAutoFillBackground(true);
    StatusLabel = Label("StatusLabel", QString());
    StatusBar->addWidget(StatusLabel, 1);
    setStatusBar(StatusBar);

    // No layout adopts a timer, so the window is given as its parent and deletes it. Only the 400
    // ms interval is set here; the timer is not started.
    IndTimer = Make<QTimer>("IndTimer", this);
    IndTimer->setInterval(400);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    // The menu creates and owns its actions, so they bypass Make and get their object names
    // separately.
    MenuFileOpen = file->addAction(QStringLiteral("&Открыть..."));
    MenuFileOpen->setObjectName(QStringLiteral("FileOpen"));
    MenuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MenuFileSave = file->addAction(QStringLiteral("&Сохранить"));
    MenuFileSave->setObjectName(QStringLiteral("FileSave"));
    MenuFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    MenuFileSaveAs = file->addAction(QStringLiteral("Сохранить &как..."));
    MenuFileSaveAs->setObjectName(QStringLiteral("FileSaveAs"));
    file->addSeparator();
    MenuClose = file->addAction(QStringLiteral("Выход"));
    MenuClose->setObjectName(QStringLiteral("MenuClose"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Помощь"));
    MenuHelpAbout = help->addAction(QStringLiteral("О программе..."));
    MenuHelpAbout->setObjectName(QStringLiteral("MenuHelpAbout"));

    // The builders are independent of one another, but all need the page widgets created above.
    CreatePageShlf();
    CreatePGPeriph();
    CreatePGZT3();
    CreatePG_ZK1();
    CreatePG_TX();
    CreatePGCNC();
    CreatePGUpdate();
}

// Lays out eight numbered rows, each with type, part, event code, two delays and two check boxes,
// and below them the dependence group for part 1.
void TForm1::CreatePageShlf()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    // The first three headings span both header rows. The delay heading takes only the upper one,
    // across columns 4 and 5, leaving the lower for its two captions.
    grid->addWidget(Header(QStringLiteral("Тип шлейфа")), 0, 1, 2, 1, Qt::AlignBottom);
    grid->addWidget(Header(QStringLiteral("Раздел")), 0, 2, 2, 1, Qt::AlignBottom);
    grid->addWidget(Header(QStringLiteral("Код события")), 0, 3, 2, 1, Qt::AlignBottom);
    grid->addWidget(Header(QStringLiteral("Задержка, сек")), 0, 4, 1, 2, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Вход")), 1, 4, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Выход")), 1, 5, Qt::AlignHCenter);
    for (int n = 1; n <= 8; ++n) {
        // Header rows 0 and 1 come first, so row 1 of the table lands in grid row 2 and row 8 in
        // grid row 9.
        const int row = n + 1;
        auto* num = new QLabel(QString::number(n));
        num->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(num, row, 0);

        // The arrays are filled from index 1 to match the visible numbers; element 0 is not set
        // here.
        FShlfType[n] = TypeBox(Numbered("FShlfType", n), n);
        grid->addWidget(FShlfType[n], row, 1);

        // Make needs a plain character name, so it gets an empty one and the numbered name is set
        // on the next line.
        bxShlfPart[n] = Make<QComboBox>("");
        bxShlfPart[n]->setObjectName(Numbered("bxShlfPart", n));
        SetTag(bxShlfPart[n], n);
        bxShlfPart[n]->addItems(PartNames());
        bxShlfPart[n]->setCurrentIndex(-1);
        grid->addWidget(bxShlfPart[n], row, 2);

        cbbEvZT4Ev[n] = EventBox(Numbered("cbbEvZT4Ev", n), n);
        grid->addWidget(cbbEvZT4Ev[n], row, 3);

        // The first pass makes edtDelayIn in column 4, the second edtDelayOut in column 5. Both
        // carry the same tag n, so only the object name or the array tells them apart.
        for (int exit = 0; exit < 2; ++exit) {
            auto* e = new TExitEdit;
            e->setObjectName(Numbered(exit ? "edtDelayOut" : "edtDelayIn", n));
            SetTag(e, n);
            e->setFixedWidth(48);
            e->setAlignment(Qt::AlignRight);
            // A hidden delay edit keeps its cell, so the columns do not shift when it disappears.
            KeepPlace(e);
            grid->addWidget(e, row, exit ? 5 : 4);
            (exit ? edtDelayOut : edtDelayIn)[n] = e;
        }

        chkShlfRearm[n] = Check("", QString(), n);
        chkShlfRearm[n]->setObjectName(Numbered("chkShlfRearm", n));
        chkShlfRearm[n]->setToolTip(QStringLiteral("Автоматическое восстановление шлейфа"));
        KeepPlace(chkShlfRearm[n]);
        grid->addWidget(chkShlfRearm[n], row, 6);

        chkF_Req[n] = Check("", QString(), n);
        chkF_Req[n]->setObjectName(Numbered("chkF_Req", n));
        chkF_Req[n]->setToolTip(QStringLiteral("Перезапрос пожарного шлейфа"));
        KeepPlace(chkF_Req[n]);
        grid->addWidget(chkF_Req[n], row, 7);
    }
    // Column 8 holds nothing and takes all spare width, which keeps the real columns packed to the
    // left.
    grid->setColumnStretch(8, 1);

    grpPartDep = Make<QGroupBox>("grpPartDep", QStringLiteral("Зависимость охраны раздела 1"));
    auto* deps = new QHBoxLayout(grpPartDep);
    // Starts at 2 because the group describes what part 1 depends on, and it cannot depend on
    // itself. chkPartDep[1] is therefore not created here.
    for (int k = 2; k <= 8; ++k) {
        chkPartDep[k] = Check("", QString::number(k), k);
        chkPartDep[k]->setObjectName(Numbered("chkPartDep", k));
        // The boxes start disabled and need to be enabled by later code.
        chkPartDep[k]->setEnabled(false);
        deps->addWidget(chkPartDep[k]);
    }
    deps->addStretch(1);

    auto* page = new QVBoxLayout(PageShlf);
    page->addLayout(grid);
    page->addSpacing(8);
    page->addWidget(grpPartDep);
    page->addStretch(1);
}

void TForm1::CreatePGPeriph()
{
    grpOpControl = Make<QGroupBox>("grpOpControl", QStringLiteral("Контроль цепей оповещения:"));
    auto* ops = new QVBoxLayout(grpOpControl);
    // Only indexes 1, 2, 6 and 7 are created, each with its index as tag. A loop over chkExpBox
    // must pick out these four, as the one below does.
    chkExpBox[1] = Check("chkExpBox1", QStringLiteral("Реле \"пожар\""), 1);
    chkExpBox[2] = Check("chkExpBox2", QStringLiteral("Реле \"управление\""), 2);
    chkExpBox[6] = Check("chkExpBox6", QStringLiteral("Звуковой оповещатель"), 6);
    chkExpBox[7] = Check("chkExpBox7", QStringLiteral("Световой оповещатель"), 7);
    for (int k : {1, 2, 6, 7})
        ops->addWidget(chkExpBox[k]);
    // Hidden without KeepPlace, so the boxes under it move up and leave no gap.
    chkExpBox[2]->hide();

    grpRele1 = Make<QGroupBox>("grpRele1", QStringLiteral("Режим работы реле"));
    auto* rele = new QGridLayout(grpRele1);
    bxReleAlarm = List("bxReleAlarm", ReleModes());
    bxReleFire = List("bxReleFire", ReleModes());
    bxReleControl = List("bxReleControl", ReleModes());
    // Kept in a member, unlike the two labels beside it, so it can be shown or hidden along with
    // bxReleControl. The others can be reached only by object name.
    lblReleControl = Label("lblReleControl", QStringLiteral("\"Управление\""));
    rele->addWidget(Label("lblReleAlarm", QStringLiteral("\"Тревога\"")), 0, 0);
    rele->addWidget(bxReleAlarm, 0, 1);
    rele->addWidget(Label("lblReleFire", QStringLiteral("\"Пожар\"")), 1, 0);
    rele->addWidget(bxReleFire, 1, 1);
    rele->addWidget(lblReleControl, 2, 0);
    rele->addWidget(bxReleControl, 2, 1);
    // Label and box are hidden as a pair; neither keeps its place, so the third row of the relay
    // group closes up.
    lblReleControl->hide();
    bxReleControl->hide();

    chkUseBuzzer = Check("chkUseBuzzer", QStringLiteral("Использовать внутренний зуммер"));
    chkGuardSnd = Check("chkGuardSnd", QStringLiteral("Сигналы взятия\\снятия сиреной"));

    bxSysPartID = List("bxSysPartID", PartNames());
    bxSysPartID->setToolTip(QStringLiteral("Номер раздела для передачи системных событий (тампера, БП)"));
    // Minutes from 1 to 10. The last argument is an output: UpDown stores the spin box's inner
    // edit in edtSndWrkTime.
    udSndWrkTime = UpDown("udSndWrkTime", "edtSndWrkTime", 1, 10, edtSndWrkTime);
    bxLampMode = List("bxLampMode", LampModes());
    lblbxTMLedMode = Label("lblbxTMLedMode", QStringLiteral("Светодиод считывателя"));
    bxTMLedMode = List("bxTMLedMode", LedModes());

    // Captions go in column 0 and controls in column 1, aligned left so they keep their own width;
    // the empty column 2 takes the rest.
    auto* sys = new QGridLayout;
    sys->addWidget(Label("lblSysPartID", QStringLiteral("Раздел для внутренних событий")), 0, 0);
    sys->addWidget(bxSysPartID, 0, 1, Qt::AlignLeft);
    sys->addWidget(Label("lblSndWrkTime", QStringLiteral("Время работы звукового оповещателя, мин ")), 1, 0);
    sys->addWidget(udSndWrkTime, 1, 1, Qt::AlignLeft);
    sys->addWidget(Label("lblLampMode", QStringLiteral("Режим работы лампы:")), 2, 0);
    sys->addWidget(bxLampMode, 2, 1, Qt::AlignLeft);
    sys->addWidget(lblbxTMLedMode, 3, 0);
    sys->addWidget(bxTMLedMode, 3, 1, Qt::AlignLeft);
    sys->setColumnStretch(2, 1);

    grpFire2 = Make<QGroupBox>("grpFire2", QStringLiteral("Двухпороговые шлейфы"));
    auto* fire2 = new QVBoxLayout(grpFire2);
    chkTXCID118 = Check("chkTXCID118", QStringLiteral("Передавать события на ПЦН"));
    chkAttSirenON = Check("chkAttSirenON", QStringLiteral("включить сирену"));
    fire2->addWidget(Label("lblAttention", QStringLiteral("При сработке \"Внимание\"")));
    fire2->addWidget(chkTXCID118);
    fire2->addWidget(chkAttSirenON);

    // The rows are built as loose layouts first. Adding them to the page layout is what makes
    // their widgets children of PGPeriph.
    auto* upper = new QHBoxLayout;
    upper->addWidget(grpOpControl);
    upper->addWidget(grpRele1);
    upper->addStretch(1);

    auto* flags = new QVBoxLayout;
    flags->addWidget(chkUseBuzzer);
    flags->addWidget(chkGuardSnd);
    flags->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(flags);
    middle->addSpacing(12);
    middle->addWidget(grpFire2);
    middle->addStretch(1);

    auto* page = new QVBoxLayout(PGPeriph);
    page->addLayout(upper);
    page->addSpacing(6);
    page->addLayout(middle);
    page->addSpacing(6);
    page->addLayout(sys);
    page->addStretch(1);
}

// Five rows under a single header row, so here n is also the grid row, without the extra offset
// used in CreatePageShlf.
void TForm1::CreatePGZT3()
{
    auto* grid = new QGridLayout;
    grid->addWidget(Header(QStringLiteral("Тип шлейфа")), 0, 1);
    grid->addWidget(Header(QStringLiteral("Код события")), 0, 2);
    for (int n = 1; n <= 5; ++n) {
        auto* num = new QLabel(QString::number(n));
        num->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(num, n, 0);
        bxFShlfType[n] = TypeBox(Numbered("bxFShlfType", n), n);
        grid->addWidget(bxFShlfType[n], n, 1);
        cbbEvZT3Ev[n] = EventBox(Numbered("cbbEvZT3Ev", n), n);
        grid->addWidget(cbbEvZT3Ev[n], n, 2);
    }
    grid->setColumnStretch(3, 1);
    auto* page = new QVBoxLayout(PGZT3);
    page->addLayout(grid);
    page->addStretch(1);
}

// Two numbered rows like those of CreatePGZT3, with the relay group and two flags underneath.
void TForm1::CreatePG_ZK1()
{
    auto* grid = new QGridLayout;
    grid->addWidget(Header(QStringLiteral("Тип шлейфа")), 0, 1);
    grid->addWidget(Header(QStringLiteral("Код события")), 0, 2);
    for (int n = 1; n <= 2; ++n) {
        grid->addWidget(new QLabel(QStringLiteral("ШС%1:").arg(n)), n, 0);
        cbbZK1Tactic[n] = TypeBox(Numbered("cbbZK1Tactic", n), n);
        grid->addWidget(cbbZK1Tactic[n], n, 1);
        cbbEvZK1_[n] = EventBox(Numbered("cbbEvZK1_", n), n);
        grid->addWidget(cbbEvZK1_[n], n, 2);
    }
    grid->setColumnStretch(3, 1);

    grpZK1_rele = Make<QGroupBox>("grpZK1_rele", QStringLiteral("Режим работы реле"));
    auto* rele = new QGridLayout(grpZK1_rele);
    // These boxes share the ReleModes texts with the other pages but are separate controls, each
    // with its own selection.
    bxZK1ReleAlarm = List("bxZK1ReleAlarm", ReleModes());
    bxZK1ReleFire = List("bxZK1ReleFire", ReleModes());
    rele->addWidget(Label("lblZK1ReleAlarm", QStringLiteral("\"Тревога\"")), 0, 0);
    rele->addWidget(bxZK1ReleAlarm, 0, 1);
    rele->addWidget(Label("lblZK1ReleFire", QStringLiteral("\"Пожар\"")), 1, 0);
    rele->addWidget(bxZK1ReleFire, 1, 1);

    chkZK1ReleContr = Check("chkZK1ReleContr", QStringLiteral("Контроль цепи реле \"пожар\""));
    chkZK1BuzzerOn = Check("chkZK1BuzzerOn", QStringLiteral("Использовать внутренний зуммер"));

    auto* lower = new QHBoxLayout;
    lower->addWidget(grpZK1_rele);
    auto* flags = new QVBoxLayout;
    flags->addWidget(chkZK1ReleContr);
    flags->addWidget(chkZK1BuzzerOn);
    flags->addStretch(1);
    lower->addLayout(flags);
    lower->addStretch(1);

    auto* page = new QVBoxLayout(PG_ZK1);
    page->addLayout(grid);
    page->addSpacing(10);
    page->addLayout(lower);
    page->addStretch(1);
}

// Creates all controls first, hides the ones that depend on the settings, then lays out
// everything, so hidden controls already have their positions when shown.
void TForm1::CreatePG_TX()
{
    lbl1 = Label("lbl1", QStringLiteral("Вид передачи:"));
    bxRTX_Type = Make<TContentsLengthBox>("bxRTX_Type");
    bxRTX_Type->setMinimumContentsLength(14);
    lblNetID = Label("lblNetID", QStringLiteral("Сетевой\nномер"));
    // The range is 1 to 7, and edtBusID receives the inner edit.
    udBusID = UpDown("udBusID", "edtBusID", 1, 7, edtBusID);
    chkCNC_TxVT = Check("chkCNC_TxVT", QStringLiteral("720VT подключен"));
    chkCNC_TxGSM = Check("chkCNC_TxGSM", QStringLiteral("GSM-KELO подключен"));
    chkGSM_CIDTX = Check("chkGSM_CIDTX", QStringLiteral("Передавать события по GSM"));
    chkGSM_ControlEnbl = Check("chkGSM_ControlEnbl", QStringLiteral("Разрешить управление по SMS"));
    lbl7 = Label("lbl7", QStringLiteral("Номер прибора:"));
    medtDevNumber = Make<TExitEdit>("medtDevNumber");
    // Each 9 demands a digit and _ marks an empty place, so the edit counts its input as
    // acceptable only when all four digits are there: "12" is not enough, "0012" is.
    medtDevNumber->setInputMask(QStringLiteral("9999;_"));
    medtDevNumber->setFixedWidth(60);
    lbl11 = Label("lbl11", QStringLiteral("Направления доставки: (можно менять порядок перетаскиванием)"));
    grdG1 = Make<QTableWidget>("grdG1", 6, 6);
    grdG1->horizontalHeader()->hide();
    grdG1->verticalHeader()->hide();
    grdG1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither scroll bar can appear, so the table must be tall enough to show all its rows.
    grdG1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdG1->verticalHeader()->setDefaultSectionSize(22);
    // Six rows of 22 pixels plus 4 for the frame give 136. Changing the row count or row height
    // means changing this too.
    grdG1->setFixedHeight(6 * 22 + 4);
    // The three boxes are children of the viewport and belong to no layout, so they can lie over
    // the cells. Their position and size must be set by whoever shows them.
    bxGrTryCnt = Make<TListBox>("bxGrTryCnt", grdG1->viewport());
    bxGrSIM = Make<TListBox>("bxGrSIM", grdG1->viewport());
    bxGrType = Make<TListBox>("bxGrType", grdG1->viewport());
    btnGSMFileSave = Make<QToolButton>("btnGSMFileSave");
    btnGSMFileSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnGSMFileSave->setToolTip(QStringLiteral("Сохранить настройки направлений в файл"));
    btnGSMFileLoad = Make<QToolButton>("btnGSMFileLoad");
    btnGSMFileLoad->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    btnGSMFileLoad->setToolTip(QStringLiteral(
        "Открыть настройки направлений,\nЗаменить текущие.\nМожно использовать настройку конфигурации "
        "любого из приборов,\nгде заданы направления GSM"));
    chkSMS_On = Check("chkSMS_On", QStringLiteral("Передавать SMS"));
    btnSMS_Show = Make<QPushButton>("btnSMS_Show", QStringLiteral("Изменить..."));
    chkUseGPRScfg = Check("chkUseGPRScfg", QStringLiteral("Использовать конфигурацию GPRS"));
    btnGPRS = Make<QPushButton>("btnGPRS", QStringLiteral("Изменить..."));

    // Hidden in the form until a refresh or handler decides.
    for (QWidget* w : std::initializer_list<QWidget*>{
             medtDevNumber, lbl7, lbl11, grdG1, btnGSMFileSave, btnGSMFileLoad, chkSMS_On, btnSMS_Show,
             chkUseGPRScfg, btnGPRS, lblNetID, udBusID, bxGrTryCnt, bxGrSIM, bxGrType, chkGSM_CIDTX,
             chkGSM_ControlEnbl})
        w->hide();

    auto* type = new QGridLayout;
    type->addWidget(lbl1, 0, 0);
    type->addWidget(bxRTX_Type, 1, 0);
    type->addWidget(lblNetID, 2, 0);
    type->addWidget(udBusID, 3, 0, Qt::AlignLeft);
    auto* checks = new QVBoxLayout;
    checks->setSpacing(2);
    checks->addWidget(chkCNC_TxVT);
    checks->addWidget(chkCNC_TxGSM);
    checks->addWidget(chkGSM_ControlEnbl);
    checks->addWidget(chkGSM_CIDTX);
    // The check boxes fill column 1 beside all four rows of column 0, aligned to the top so they
    // do not spread out.
    type->addLayout(checks, 0, 1, 4, 1, Qt::AlignTop);
    type->setColumnStretch(2, 1);
    type->setHorizontalSpacing(24);
    type->setVerticalSpacing(2);

    auto* devnum = new QHBoxLayout;
    devnum->addWidget(lbl7);
    devnum->addWidget(medtDevNumber);
    devnum->addStretch(1);

    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(grdG1);
    auto* files = new QVBoxLayout;
    files->addWidget(btnGSMFileSave);
    files->addWidget(btnGSMFileLoad);
    files->addStretch(1);
    gridRow->addLayout(files);
    gridRow->addStretch(1);

    auto* sw = new QGridLayout;
    sw->addWidget(chkSMS_On, 0, 0);
    sw->addWidget(btnSMS_Show, 0, 1);
    sw->addWidget(chkUseGPRScfg, 1, 0);
    sw->addWidget(btnGPRS, 1, 1);
    sw->setColumnStretch(2, 1);
    // These controls hold their space while hidden, so the page does not jump when they come and
    // go. lblNetID and udBusID are not listed, so their rows collapse.
    for (QWidget* w : std::initializer_list<QWidget*>{chkGSM_ControlEnbl, chkGSM_CIDTX, btnSMS_Show,
                                                      btnGPRS, lbl7, medtDevNumber, lbl11, grdG1,
                                                      btnGSMFileSave, btnGSMFileLoad, chkSMS_On,
                                                      chkUseGPRScfg})
        KeepPlace(w);

    auto* page = new QVBoxLayout(PG_TX);
    page->addLayout(type);
    page->addSpacing(8);
    page->addLayout(devnum);
    page->addWidget(lbl11);
    page->addLayout(gridRow);
    page->addLayout(sw);
    page->addStretch(1);
}

// Lays out the expander switches, then the БВИ group, then the relay modes and two flags.
void TForm1::CreatePGCNC()
{
    grp2 = Make<QGroupBox>("grp2", QStringLiteral("Включить расширители"));
    auto* exp = new QHBoxLayout(grp2);
    // Unlike the other numbered rows this one counts from 0: k = 0 is captioned "1", k = 6 is "7",
    // and k = 7 is the box labelled БВИ. Names and tags follow k, not the caption.
    for (int k = 0; k <= 7; ++k) {
        chkExp[k] = Check("", k < 7 ? QString::number(k + 1) : QStringLiteral("БВИ"), k);
        chkExp[k]->setObjectName(Numbered("chkExp", k));
        exp->addWidget(chkExp[k]);
    }
    exp->addStretch(1);

    grpBVI = Make<QGroupBox>("grpBVI", QStringLiteral("БВИ"));
    auto* bvi = new QVBoxLayout(grpBVI);
    chkBVIAlarmSilent = Check("chkBVIAlarmSilent", QStringLiteral("Вкл. звук при тихой тревоге на расширителях"));
    chkBVIAlarmDuress =
        Check("chkBVIAlarmDuress", QStringLiteral("Вкл. звук при \"принуждении\" на расширителях"));
    chkResetSNSByBVI = Check("chkResetSNSByBVI", QStringLiteral("Сброс концентратора с БВИ (версия > 2)"));
    chkResetSNSByBVI->setToolTip(QStringLiteral(
        "При нажатии кнопки сброса на БВИ\nсбрасывать тревоги на концентраторе\nРаботает на концентраторе с версии 2"));
    chkBVIEnableReset = Check("chkBVIEnableReset", QStringLiteral("Разрешить сброс расширителей кнопками"));
    bvi->addWidget(chkBVIAlarmSilent);
    bvi->addWidget(chkBVIAlarmDuress);
    bvi->addWidget(chkResetSNSByBVI);
    bvi->addWidget(chkBVIEnableReset);
    // Takes no space while hidden, as only the group as a whole is given KeepPlace below.
    chkBVIEnableReset->hide();
    KeepPlace(grpBVI);

    grpCNCRele = Make<QGroupBox>("grpCNCRele", QStringLiteral("Режим работы реле"));
    auto* rele = new QGridLayout(grpCNCRele);
    // Column 0 holds the captions and column 1 the boxes, both of which start with no mode
    // selected.
    bxCNCReleAlarm = List("bxCNCReleAlarm", ReleModes());
    bxCNCReleFire = List("bxCNCReleFire", ReleModes());
    rele->addWidget(Label("lblCNCReleAlarm", QStringLiteral("\"Тревога\"")), 0, 0);
    rele->addWidget(bxCNCReleAlarm, 0, 1);
    rele->addWidget(Label("lblCNCReleFire", QStringLiteral("\"Пожар\"")), 1, 0);
    rele->addWidget(bxCNCReleFire, 1, 1);

    chkCncFireReleCntr = Check("chkCncFireReleCntr", QStringLiteral("Контроль цепи реле \"пожар\""));
    chkCncBuzzOn = Check("chkCncBuzzOn", QStringLiteral("Использовать внутренний зуммер"));

    auto* lower = new QHBoxLayout;
    lower->addWidget(grpCNCRele);
    auto* flags = new QVBoxLayout;
    flags->addWidget(chkCncFireReleCntr);
    flags->addWidget(chkCncBuzzOn);
    flags->addStretch(1);
    lower->addLayout(flags);
    lower->addStretch(1);

    auto* page = new QVBoxLayout(PGCNC);
    page->addWidget(grp2);
    page->addWidget(grpBVI);
    page->addLayout(lower);
    page->addStretch(1);
}

void TForm1::CreatePGUpdate()
{
    lbl16 = Label("lbl16", QStringLiteral("Для обновления прошивки:\n   - установите джампер J1, \n"
                                          "   - включите питание прибора\n"));
    edtUpdFileName = Make<QLineEdit>("edtUpdFileName");
    // Nothing can be typed here, so the name changes only through code. EnableLinkControls relies
    // on this text to decide whether btnUpdate may be used.
    edtUpdFileName->setReadOnly(true);
    btnUpdFile = Make<QPushButton>("btnUpdFile", QStringLiteral("Выбрать файл"));
    btnUpdate = Make<QPushButton>("btnUpdate", QStringLiteral("Обновить прошивку"));
    // Matches the empty file name at start: there is nothing to send until a file is chosen.
    btnUpdate->setEnabled(false);
    pbUpdate = Make<QProgressBar>("pbUpdate");
    // Progress is given in percent. The bar stays hidden, taking no space, until it is shown.
    pbUpdate->setRange(0, 100);
    pbUpdate->hide();

    auto* file = new QHBoxLayout;
    file->addWidget(edtUpdFileName, 1);
    file->addWidget(btnUpdFile);
    auto* page = new QVBoxLayout(PGUpdate);
    page->addWidget(lbl16);
    page->addLayout(file);
    // Left alignment keeps the button at its natural width instead of stretching it across the
    // page.
    page->addWidget(btnUpdate, 0, Qt::AlignLeft);
    page->addWidget(pbUpdate);
    page->addStretch(1);
}
