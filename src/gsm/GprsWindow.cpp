#include "GprsWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "DialogFrame.h"
#include "WheelFocus.h"

namespace {

// A string_view need not end in a zero byte, so the length is passed along.
QString Q(std::string_view S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

QLineEdit* MakeEdit(const char* Name, QWidget* Parent)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    // QLineEdit cuts both typed text and setText to this length.
    e->setMaxLength(gprsMaxText);
    e->setMinimumWidth(190);
    return e;
}

// One SIM card's group: each label above its edit, the preset label beside its box.
QGroupBox* SimGroup(const QString& Title, const char* Name, QLineEdit* APN, QLineEdit* User, QLineEdit* Pass,
                    QComboBox* Oper, QWidget* Parent)
{
    auto* g = new QGroupBox(Title, Parent);
    g->setObjectName(QString::fromLatin1(Name));
    // Adding the edits and the box to this layout makes them children of the group, so Qt deletes
    // them together with the window.
    auto* v = new QVBoxLayout(g);
    const std::pair<const char*, QLineEdit*> rows[] = {{"APN", APN}, {"Пользователь", User}, {"Пароль", Pass}};
    for (const auto& [text, edit] : rows) {
        auto* l = new QLabel(QString::fromUtf8(text), g);
        l->setBuddy(edit);
        v->addWidget(l);
        v->addWidget(edit);
    }
    auto* h = new QHBoxLayout;
    auto* l = new QLabel(QStringLiteral("Шаблон"), g);
    l->setBuddy(Oper);
    h->addWidget(l);
    h->addWidget(Oper, 1);
    v->addSpacing(4);
    v->addLayout(h);
    return g;
}

void ApplyPreset(const QComboBox* Box, QLineEdit* APN, QLineEdit* User, QLineEdit* Pass)
{
    const int i = Box->currentIndex();
    // Index -1 means that no preset is chosen; the edits then keep their texts.
    if (i < 0 || i >= static_cast<int>(Operators.size()))
        return;
    const TOperators& op = Operators[static_cast<size_t>(i)];
    // All three edits are replaced, so a field that is empty in the preset clears what was typed
    // there.
    APN->setText(Q(op.APN));
    User->setText(Q(op.User));
    Pass->setText(Q(op.Password));
}

void SelectPreset0(QComboBox* Box)
{
    // Keeps the selection silent; the caller copies the preset into the edits itself.
    const QSignalBlocker blocker(Box);
    Box->setCurrentIndex(0);
}

} // namespace

TfrmGPRS::TfrmGPRS(QWidget* Parent) : QDialog(Parent)
{
    // Must come first: the member pointers have no value until the widgets are created, and the
    // calls below use the edits.
    FormCreate();
    KeepWheelWithFocus(this);
    // Texts a file put in before the window existed are not lost.
    SetGprsTexts(GprsFields().GprsTexts());
    // Registered only after the texts are taken over. The other way round, GprsFields() would
    // already be this window and the empty edits would be copied onto themselves.
    SetGprsFields(this);
}

TfrmGPRS::~TfrmGPRS()
{
    // Another holder may have registered since; it must not be removed. If this window is still
    // the holder, its registration may not outlive it.
    if (&GprsFields() == this)
        SetGprsFields(nullptr);
}

void TfrmGPRS::FormCreate()
{
    setObjectName(QStringLiteral("frmGPRS"));
    setWindowTitle(QStringLiteral("Параметры GPRS"));
    UseDialogFrame(this);

    btnSaveExit = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSaveExit->setObjectName(QStringLiteral("btnSaveExit"));
    btnSaveExit->setAutoDefault(false);
    connect(btnSaveExit, &QPushButton::clicked, this, &TfrmGPRS::btnSaveExitClick);

    edtAPN1 = MakeEdit("edtAPN1", this);
    edtUser1 = MakeEdit("edtUser1", this);
    edtPass1 = MakeEdit("edtPass1", this);
    edtAPN2 = MakeEdit("edtAPN2", this);
    edtUser2 = MakeEdit("edtUser2", this);
    edtPass2 = MakeEdit("edtPass2", this);
    edtPass1->setEchoMode(QLineEdit::Password);
    edtPass2->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {edtAPN1, edtUser1, edtPass1, edtAPN2, edtUser2, edtPass2})
        e->installEventFilter(this);

    bxOper1 = new QComboBox(this);
    bxOper1->setObjectName(QStringLiteral("bxOper1"));
    bxOper2 = new QComboBox(this);
    bxOper2->setObjectName(QStringLiteral("bxOper2"));
    for (QComboBox* b : {bxOper1, bxOper2}) {
        const QSignalBlocker blocker(b);
        for (const TOperators& op : Operators)
            b->addItem(Q(op.Name));
        b->setCurrentIndex(-1);
    }
    connect(bxOper1, &QComboBox::activated, this, &TfrmGPRS::bxOper1Change);
    connect(bxOper2, &QComboBox::activated, this, &TfrmGPRS::bxOper2Change);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(btnSaveExit);
    auto* groups = new QHBoxLayout;
    groups->addWidget(SimGroup(QStringLiteral("SIM-карта №1"), "gbSIM1", edtAPN1, edtUser1, edtPass1, bxOper1, this));
    groups->addWidget(SimGroup(QStringLiteral("SIM-карта №2"), "gbSIM2", edtAPN2, edtUser2, edtPass2, bxOper2, this));
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(groups);
    main->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(edtAPN1, edtUser1);
    setTabOrder(edtUser1, edtPass1);
    setTabOrder(edtPass1, bxOper1);
    setTabOrder(bxOper1, edtAPN2);
    setTabOrder(edtAPN2, edtUser2);
    setTabOrder(edtUser2, edtPass2);
    setTabOrder(edtPass2, bxOper2);
    setTabOrder(bxOper2, btnSaveExit);
}

void TfrmGPRS::SetDefaults()
{
    SelectPreset0(bxOper1);
    // Called by hand, since selecting a preset from code does not run the handler.
    bxOper1Change();
    SelectPreset0(bxOper2);
    bxOper2Change();
}

void TfrmGPRS::RefreshControls()
{
    const std::optional<TGprsTexts> t = GPRS_ReadBlock();
    // Without a readable block the window falls back to preset 0. Otherwise only the edits change,
    // and the preset boxes keep their last selection.
    if (!t) {
        SetDefaults();
        return;
    }
    SetGprsTexts(*t);
}

void TfrmGPRS::UpdateTX_Buffer()
{
    GPRS_UpdateTX_Buffer(GprsTexts());
}

int TfrmGPRS::ShowModal()
{
    // The window is kept between showings: without this it would open on the control last used,
    // "Сохранить" after a save, where a Space saves and closes.
    edtAPN1->setFocus(Qt::OtherFocusReason);
    return exec();
}

TGprsTexts TfrmGPRS::GprsTexts() const
{
    // The values are matched by position, so their order must follow the members of TGprsTexts.
    return {edtAPN1->text().toStdString(), edtUser1->text().toStdString(), edtPass1->text().toStdString(),
            edtAPN2->text().toStdString(), edtUser2->text().toStdString(), edtPass2->text().toStdString()};
}

void TfrmGPRS::SetGprsTexts(const TGprsTexts& Texts)
{
    const TGprsTexts t = GPRS_Limit(Texts);
    edtAPN1->setText(QString::fromStdString(t.APN1));
    edtUser1->setText(QString::fromStdString(t.User1));
    edtPass1->setText(QString::fromStdString(t.Pass1));
    edtAPN2->setText(QString::fromStdString(t.APN2));
    edtUser2->setText(QString::fromStdString(t.User2));
    edtPass2->setText(QString::fromStdString(t.Pass2));
}

void TfrmGPRS::btnSaveExitClick()
{
    // The block is written before the dialog ends, so it is up to date when ShowModal returns.
    UpdateTX_Buffer();
    accept();
}

void TfrmGPRS::bxOper1Change()
{
    ApplyPreset(bxOper1, edtAPN1, edtUser1, edtPass1);
}

void TfrmGPRS::bxOper2Change()
{
    ApplyPreset(bxOper2, edtAPN2, edtUser2, edtPass2);
}

bool TfrmGPRS::edtAPN1KeyPress(char32_t Key)
{
    return IsGPRSChar(Key);
}

bool TfrmGPRS::eventFilter(QObject* Watched, QEvent* Event)
{
    // FormCreate installs this filter on the six edits, so Watched needs no test.
    if (Event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(Event);
        // Delete types no character, and Tab moves the focus.
        const int key = k->key();
        // These keys can carry a control character as their text, so they are recognised by key
        // code. Keys with no text at all, such as the arrows, skip the loop and pass. One refused
        // character discards the whole key press.
        if (key != Qt::Key_Delete && key != Qt::Key_Tab && key != Qt::Key_Backtab)
            for (char32_t c : k->text().toUcs4())
                if (!edtAPN1KeyPress(c))
                    return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// No title-bar buttons: only "Сохранить" closes the window.
void TfrmGPRS::keyPressEvent(QKeyEvent* Event)
{
    // QDialog would answer Escape with reject() and close without saving.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfrmGPRS::closeEvent(QCloseEvent* Event)
{
    // A spontaneous event comes from the window system, for example Alt+F4, and is refused; a
    // close() from the program goes through.
    if (Event->spontaneous())
        Event->ignore();
    else
        QDialog::closeEvent(Event);
}
