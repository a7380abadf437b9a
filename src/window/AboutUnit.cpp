/*
 * Reads the program's version block and lays out a dialog from its texts by hand, with no layout
 * object. ShowAbout loads the block from the program file, CreateAboutBox turns it into a box, and
 * the unique_ptr frees the box with its child controls once exec returns. The translation table
 * must be read first, since its language and code page form the path under which the texts are
 * looked up. Lines are then stacked downwards, and the size, button and separator are worked out
 * from the last one placed.
 */
#include "AboutUnit.h"

#include "MsgBox.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int Margin = 10;
constexpr int LineGap = 5;
constexpr int IconSize = 32;
constexpr int BottomRoom = 85;     // below the last line: separator and button
// Counted up from the outer height, caption included, so the gap under the button inside the
// client area is smaller by the caption's height.
constexpr int ButtonFromBottom = 60;
constexpr int MinButtonWidth = 75;
const QColor Navy(0x00, 0x00, 0x80);

// Value of a string of the block; empty when missing or empty (reported length 1 or less).
bool QueryText(const QByteArray& Block, const QString& Path, QString& Text)
{
    // The value found lies inside Block; fromUtf8 makes a copy of it, so Text may outlive the
    // block. On false Text keeps its former content.
    const void* value = nullptr;
    uint32_t len = 0;
    if (!VerQueryValue(Block.constData(), uint32_t(Block.size()), Path, value, len) || len <= 1)
        return false;
    Text = QString::fromUtf8(static_cast<const char*>(value));
    return true;
}

// The program keeps its title as the application name and leaves the display name empty, so that
// Qt adds nothing to window captions; a display name, when set, is the title.
QString ApplicationTitle()
{
    const QString display = QGuiApplication::applicationDisplayName();
    return display.isEmpty() ? QCoreApplication::applicationName() : display;
}

} // namespace

std::unique_ptr<QDialog> CreateAboutBox(const QByteArray& Block)
{
    if (Block.isEmpty())
        return nullptr;

    const void* table = nullptr;
    uint32_t tableLen = 0;
    // A block without a translation table names no string table: no box, as with no block at all.
    if (!VerQueryValue(Block.constData(), uint32_t(Block.size()), QStringLiteral("\\VarFileInfo\\Translation"), table, tableLen)
        || tableLen < 4)
        return nullptr;
    // The table begins with two little-endian 16-bit numbers, language then code page. They are
    // copied out with memcpy because the pointer into the block need not be aligned.
    uint16_t language = 0;
    uint16_t codePage = 0;
    std::memcpy(&language, table, 2);
    std::memcpy(&codePage, static_cast<const char*>(table) + 2, 2);
    language = qFromLittleEndian(language);
    codePage = qFromLittleEndian(codePage);
    // Eight upper-case hex digits, language in the high half: 0x0409 and 0x04E4 give "040904E4".
    // Without the zero padding the leading 0 would be lost and the path would not match.
    const QString key =
        QStringLiteral("%1").arg((uint32_t(language) << 16) | codePage, 8, 16, QLatin1Char('0')).toUpper();

    auto box = std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                                      | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    box->setObjectName(QStringLiteral("AboutBox"));
    // Must be set before the width is worked out, as WidthForTitle measures the title the box has
    // by then.
    box->setWindowTitle(QStringLiteral("О программе: ") + ApplicationTitle());
    box->setModal(true);

    auto* icon = new QLabel(box.get());
    icon->setObjectName(QStringLiteral("AboutIcon"));
    const QPixmap picture = QApplication::windowIcon().pixmap(IconSize, IconSize);
    icon->setPixmap(picture);
    // On a scaled screen the pixmap holds more pixels than it covers: 64 at a ratio of 2 take up
    // 32. A missing icon still keeps its 32 x 32 place, so the texts do not shift.
    const QSize iconSize = picture.isNull() ? QSize(IconSize, IconSize) : picture.deviceIndependentSize().toSize();
    icon->setGeometry(Margin, Margin, iconSize.width(), iconSize.height());
    const int x = Margin + icon->width() + Margin;

    std::vector<QLabel*> lines;
    QWidget* last = icon;
    // Adds one line under the previous one; the order of the calls is the order on screen. The
    // title is level with the icon's top instead. If the block has no product name, the next text
    // starts below the icon, at 10 + 32 + 5 = 47.
    auto place = [&](const QString& name, const QString& text, bool title) {
        auto* label = new QLabel(text, box.get());
        label->setObjectName(name);
        if (title) {
            QFont font = label->font();
            font.setPointSize(10);
            font.setBold(true);
            label->setFont(font);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, Navy);
            label->setPalette(palette);
        }
        // The font must be set by now, for the label takes its size from it and the next line's
        // place depends on that size.
        label->adjustSize();
        const int top = title ? last->y() : last->y() + last->height() + LineGap;
        label->move(x, top);
        lines.push_back(label);
        last = label;
    };

    const QString prefix = QStringLiteral("StringFileInfo\\") + key + QLatin1Char('\\');
    QString text;
    if (QueryText(Block, prefix + QStringLiteral("ProductName"), text))
        place(QStringLiteral("AboutProductName"), text, true);
    if (QueryText(Block, prefix + QStringLiteral("FileVersion"), text))
        place(QStringLiteral("AboutFileVersion"), QStringLiteral("Версия: ") + text.left(5), false);
    if (QueryText(Block, prefix + QStringLiteral("CompanyName"), text))
        place(QStringLiteral("AboutCompanyName"), QStringLiteral("Компания: ") + text, false);
    if (QueryText(Block, prefix + QStringLiteral("Author"), text))
        place(QStringLiteral("AboutAuthor"), QStringLiteral("Автор: ") + text, false);

    // The measures are of the outer window: the caption takes the top of that height.
    const int height = last->y() + last->height() + BottomRoom;
    // With the icon 32 wide the texts start at x = 52, so a label of 200 asks for 52 + 200 + 20 =
    // 272. With no texts at all the title alone sets the width.
    int width = Margin;
    for (const QLabel* label : lines)
        width = std::max(width, label->x() + label->width() + 20);
    // The window manager cuts a title wider than the box, as it would a message box's.
    width = std::max(width, WidthForTitle(*box));
    // Child controls are placed in client coordinates, which begin below the caption. An outer
    // height of 150 with a caption of 20 leaves 130 for the client area.
    const int caption = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
    const int clientHeight = height - caption;

    auto* ok = new QPushButton(QStringLiteral("Ok"), box.get());
    ok->setObjectName(QStringLiteral("AboutOk"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setDefault(true);
    const QSize hint = ok->sizeHint();
    ok->resize(std::max(hint.width(), MinButtonWidth), hint.height());
    // With the outer height of 150 the button's top is at 90, which is 40 above the bottom of a
    // client area of 130.
    ok->move(int(width / 2.0 - ok->width() / 2.0), height - ButtonFromBottom);
    QObject::connect(ok, &QPushButton::clicked, box.get(), &QDialog::accept);

    auto* separator = new QFrame(box.get());
    separator->setObjectName(QStringLiteral("AboutBevel"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Raised);
    const int bevelHeight = ok->height() + 20;
    // The line sits at the bevel's top edge.
    separator->setGeometry(0, clientHeight - bevelHeight, width, 2);
    separator->lower();

    box->setFixedSize(width, clientHeight);
    // Centred by the outer height, because move places a window by its frame.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        box->move(area.center() - QPoint(width / 2, height / 2));
    }
    return box;
}

void ShowAbout()
{
    const QString self = QCoreApplication::applicationFilePath();
    const uint32_t size = GetFileVersionInfoSize(self);
    if (size == 0)
        return;
    // The buffer has to live until CreateAboutBox returns, since the lookups point into it; the
    // finished box holds copies and no longer needs it.
    QByteArray block(qsizetype(size), '\0');
    if (!GetFileVersionInfo(self, size, block.data()))
        return;
    const std::unique_ptr<QDialog> box = CreateAboutBox(block);
    if (box)
        box->exec();
}
