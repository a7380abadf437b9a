#include "AboutUnit.h"
#include "MsgBox.h"
#include "ProgramIcon.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::pair<QString, QString>>;

// Uses the same translation as the program's own block, so the strings lie under the key 041904E3.
QByteArray Block(const Strings& strings)
{
    return MakeVersionBlock(true, 0x0419, 0x04E3, strings);
}

// Returns null when the box has no label of that name, which is how the tests tell that a line was
// left out.
QLabel* Line(QDialog& box, const char* name)
{
    return box.findChild<QLabel*>(QString::fromLatin1(name));
}

// Gives the first y below the widget, one more than QRect::bottom(): y 10 and height 32 give 42,
// not 41.
int Bottom(const QWidget* w)
{
    return w->y() + w->height();
}

// The outer height the box was built for: the client height and the caption above it.
int OuterHeight(QDialog& box)
{
    // The caption height comes from the style and not from a real window frame, so the sum can be
    // had for a box that was not shown.
    return box.height() + box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
}

} // namespace

TEST(VersionBlock, OwnBlockLookUps)
{
    // The running test program stands for the program's own executable here.
    const QString self = QCoreApplication::applicationFilePath();
    const uint32_t size = GetFileVersionInfoSize(self);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(GetFileVersionInfoSize(self + ".other"), 0u);
    EXPECT_EQ(GetFileVersionInfoSize(QString()), 0u);
    QByteArray block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfo(self, size, block.data()));
    // The refused copy gets the buffer that is already filled, and the look-ups below still expect
    // the own block in it, so a refusal must leave Data untouched.
    EXPECT_FALSE(GetFileVersionInfo("/bin/sh", size, block.data()));

    const void* value = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(VerQueryValue(block.constData(), size, "\\VarFileInfo\\Translation", value, len));
    // One entry of two 16-bit words makes 4 bytes.
    ASSERT_EQ(len, 4u);
    const auto* t = static_cast<const unsigned char*>(value);
    // The words are put together byte by byte, low byte first, so neither the alignment of the
    // pointer nor the byte order of the machine matters: 0x19 and 0x04 give 0x0419.
    EXPECT_EQ(t[0] | (t[1] << 8), 0x0419);
    EXPECT_EQ(t[2] | (t[3] << 8), 0x04E3);

    ASSERT_TRUE(VerQueryValue(block.constData(), size, "StringFileInfo\\041904E3\\ProductName", value, len));
    EXPECT_EQ(QString::fromUtf8(static_cast<const char*>(value)), "Квиллмар");
    // The eight Cyrillic letters take 16 bytes in UTF-8, so a length counted in bytes would give
    // 17 here.
    EXPECT_EQ(len, 9u);  // characters with the closing zero
    // Both the names and the hex digits of the key are in lower case and must still match.
    ASSERT_TRUE(VerQueryValue(block.constData(), size, "stringfileinfo\\041904e3\\companyname", value, len));
    EXPECT_EQ(QString::fromUtf8(static_cast<const char*>(value)), "Korvenal");
    ASSERT_TRUE(VerQueryValue(block.constData(), size, "StringFileInfo\\041904E3\\FileVersion", value, len));
    const QStringList parts = QString::fromUtf8(static_cast<const char*>(value)).split('.');
    ASSERT_EQ(parts.size(), 4);
    // The version changes with the build, so the test asks for four unsigned numbers and no fixed
    // values. An empty part fails too, because toUInt reports it as no number.
    for (const QString& p : parts) {
        bool ok = false;
        p.toUInt(&ok);
        EXPECT_TRUE(ok) << p.toStdString();
    }
    // Value and len still hold the FileVersion result at this point, so a miss has to clear both
    // of them.
    EXPECT_FALSE(VerQueryValue(block.constData(), size, "StringFileInfo\\041904E3\\Author", value, len));
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(value, nullptr);
}

TEST(VersionBlock, DamagedBlocksFindNothing)
{
    const QByteArray block = OwnVersionBlock();
    const void* value = nullptr;
    uint32_t len = 0;
    // Every cut of the block is read within its bounds.
    for (int cut = 0; cut < block.size(); ++cut) {
        // A cut shorter than the block gives a copy of its own, so the bounds checked below are
        // those of the cut piece. Whether the value is found may depend on the cut, so the result
        // is not tested, just the pointer.
        const QByteArray part = block.left(cut);
        VerQueryValue(part.constData(), uint32_t(part.size()), "StringFileInfo\\041904E3\\ProductVersion", value, len);
        if (value != nullptr) {
            const auto* p = static_cast<const char*>(value);
            EXPECT_GE(p, part.constData());
            EXPECT_LT(p, part.constData() + part.size());
        }
    }
    EXPECT_FALSE(VerQueryValue(nullptr, 0, "\\VarFileInfo\\Translation", value, len));
    QByteArray wrong = block;
    // The write detaches this copy from the block it shares, and one wrong byte at the start is
    // enough for the look-up to fail.
    wrong[0] = 'X';
    EXPECT_FALSE(VerQueryValue(wrong.constData(), uint32_t(wrong.size()), "\\VarFileInfo\\Translation", value, len));
}

TEST(AboutBox, OwnBlockShowsThreeLines)
{
    const auto box = CreateAboutBox(OwnVersionBlock());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "О программе: Квиллмар");

    const QLabel* icon = Line(*box, "AboutIcon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pos(), QPoint(10, 10));
    const int x = 10 + icon->width() + 10;

    QLabel* product = Line(*box, "AboutProductName");
    QLabel* version = Line(*box, "AboutFileVersion");
    QLabel* company = Line(*box, "AboutCompanyName");
    ASSERT_TRUE(product && version && company);
    EXPECT_EQ(Line(*box, "AboutAuthor"), nullptr);

    EXPECT_EQ(product->text(), "Квиллмар");
    EXPECT_TRUE(product->font().bold());
    EXPECT_EQ(product->font().pointSize(), 10);
    EXPECT_EQ(product->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    const QByteArray block = OwnVersionBlock();
    const void* value = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(VerQueryValue(block.constData(), uint32_t(block.size()), "StringFileInfo\\041904E3\\FileVersion", value, len));
    EXPECT_EQ(version->text(), "Версия: " + QString::fromUtf8(static_cast<const char*>(value)).left(5));
    EXPECT_EQ(company->text(), "Компания: Korvenal");
    EXPECT_FALSE(version->font().bold());

    EXPECT_EQ(product->pos(), QPoint(x, icon->y()));
    EXPECT_EQ(version->pos(), QPoint(x, Bottom(product) + 5));
    EXPECT_EQ(company->pos(), QPoint(x, Bottom(version) + 5));

    int widest = 0;
    for (const QLabel* l : {product, version, company})
        widest = std::max(widest, l->x() + l->width());
    EXPECT_EQ(box->width(), std::max(widest + 20, WidthForTitle(*box)));
    EXPECT_EQ(OuterHeight(*box), Bottom(company) + 85);

    const QPushButton* ok = box->findChild<QPushButton*>("AboutOk");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), "Ok");
    EXPECT_EQ(ok->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(ok->x(), int(box->width() / 2.0 - ok->width() / 2.0));
    EXPECT_EQ(ok->y(), OuterHeight(*box) - 60);
    EXPECT_LE(Bottom(ok), box->height());

    const QFrame* bevel = box->findChild<QFrame*>("AboutBevel");
    ASSERT_TRUE(bevel);
    EXPECT_EQ(bevel->y(), box->height() - (ok->height() + 20));
    EXPECT_EQ(bevel->width(), box->width());
    EXPECT_GT(ok->y(), bevel->y());
}

TEST(AboutBox, ShowsTheApplicationsIconSizedToIt)
{
    // The test program sets the application's icon as the program does.
    const QIcon own = QApplication::windowIcon();
    ASSERT_FALSE(own.isNull());
    // QIcon has no comparison of its own, so both icons are drawn at one size and the images
    // compared.
    EXPECT_EQ(own.pixmap(32, 32).toImage(), ProgramIcon().pixmap(32, 32).toImage());

    const auto box = CreateAboutBox(OwnVersionBlock());
    ASSERT_TRUE(box);
    const QLabel* icon = Line(*box, "AboutIcon");
    ASSERT_TRUE(icon);
    const QPixmap shown = icon->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.toImage(), own.pixmap(32, 32).toImage());
    // The label takes the size in device-independent pixels, so a pixmap with twice the pixels on
    // a dense screen does not double it.
    EXPECT_EQ(icon->geometry(), QRect(QPoint(10, 10), shown.deviceIndependentSize().toSize()));
}

TEST(ProgramIconTest, DrawnAtTheUsualSizes)
{
    const QIcon icon = ProgramIcon();
    for (int size : {16, 32, 48}) {
        const QImage image = icon.pixmap(size, size).toImage();
        // An assertion and not an expectation, because the pixel reads below need coordinates
        // inside the image.
        ASSERT_EQ(image.size(), QSize(size, size));
        // A panel on a clear ground: the corners are clear, the middle is painted.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST(AboutBox, CaptionTakesTheTitleOfTheMoment)
{
    const QString title = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Другой"));
    const auto box = CreateAboutBox(OwnVersionBlock());
    // The name is put back before the first assertion that can leave the test, so a failure here
    // does not spoil the caption checks of other tests.
    QCoreApplication::setApplicationName(title);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "О программе: Другой");
    // The name is read anew for each box: the one built earlier keeps its caption, the new one has
    // the restored name.
    EXPECT_EQ(CreateAboutBox(OwnVersionBlock())->windowTitle(), "О программе: Квиллмар");
}

TEST(AboutBox, VersionCutAfterFiveCharacters)
{
    struct Case { QString version; QString shown; };
    const Case cases[] = {
        {"10.2.3.4", "Версия: 10.2."}, {"1.0.0.0", "Версия: 1.0.0"}, {"2.1", "Версия: 2.1"}, {"7", "Версия: 7"},
    };
    for (const auto& c : cases) {
        const auto box = CreateAboutBox(Block({{"ProductName", "Квиллмар"}, {"FileVersion", c.version}}));
        ASSERT_TRUE(box);
        ASSERT_TRUE(Line(*box, "AboutFileVersion"));
        EXPECT_EQ(Line(*box, "AboutFileVersion")->text(), c.shown);
        EXPECT_EQ(Line(*box, "AboutCompanyName"), nullptr);
    }
}

TEST(AboutBox, MissingLinesTakeNoRoom)
{
    const auto box = CreateAboutBox(Block({{"ProductName", ""}, {"FileVersion", "1.2.3.4"}, {"Author", "Иванов И.И."}}));
    ASSERT_TRUE(box);
    const QLabel* icon = Line(*box, "AboutIcon");
    EXPECT_EQ(Line(*box, "AboutProductName"), nullptr);
    const QLabel* version = Line(*box, "AboutFileVersion");
    const QLabel* author = Line(*box, "AboutAuthor");
    ASSERT_TRUE(version && author);
    EXPECT_EQ(version->y(), Bottom(icon) + 5);
    EXPECT_EQ(author->y(), Bottom(version) + 5);
    EXPECT_EQ(author->text(), "Автор: Иванов И.И.");
    EXPECT_EQ(OuterHeight(*box), Bottom(author) + 85);
    EXPECT_EQ(box->width(), std::max(std::max(version->x() + version->width(), author->x() + author->width()) + 20,
                                     WidthForTitle(*box)));
}

TEST(AboutBox, WidthFollowsTheLongestLine)
{
    const QString longName = QStringLiteral("Общество с ограниченной ответственностью «Корвенал»");
    const auto narrow = CreateAboutBox(Block({{"ProductName", "Квиллмар"}, {"CompanyName", "K"}}));
    const auto wide = CreateAboutBox(Block({{"ProductName", "Квиллмар"}, {"CompanyName", longName}}));
    ASSERT_TRUE(narrow && wide);
    const QLabel* company = Line(*wide, "AboutCompanyName");
    // The long company line is the widest here, so the box width follows from this label alone.
    EXPECT_EQ(wide->width(), company->x() + company->width() + 20);
    EXPECT_GT(wide->width(), narrow->width());
    for (QDialog* box : {narrow.get(), wide.get()}) {
        const QPushButton* ok = box->findChild<QPushButton*>("AboutOk");
        EXPECT_EQ(ok->x(), int(box->width() / 2.0 - ok->width() / 2.0));
    }
}

TEST(AboutBox, NoLinesLeavesTheIconAlone)
{
    const auto box = CreateAboutBox(Block({}));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->findChildren<QLabel*>().size(), 1);  // the icon
    EXPECT_EQ(box->width(), std::max(10, WidthForTitle(*box)));
    EXPECT_EQ(OuterHeight(*box), Bottom(Line(*box, "AboutIcon")) + 85);
}

TEST(AboutBox, OtherTranslationAddressesItsOwnStrings)
{
    // The key 040904B0 has to be derived from the block's own translation entry; a fixed Russian
    // key would find no product name here.
    const auto box = CreateAboutBox(MakeVersionBlock(true, 0x0409, 0x04B0, {{"ProductName", "Quillmar"}}));
    ASSERT_TRUE(box);
    ASSERT_TRUE(Line(*box, "AboutProductName"));
    EXPECT_EQ(Line(*box, "AboutProductName")->text(), "Quillmar");
}

TEST(AboutBox, NoBlockOrNoTranslationShowsNothing)
{
    EXPECT_EQ(CreateAboutBox(QByteArray()), nullptr);
    // The string is in the block, but without a translation entry there is no key to look it up
    // by, so no box is made at all.
    EXPECT_EQ(CreateAboutBox(MakeVersionBlock(false, 0x0419, 0x04E3, {{"ProductName", "Квиллмар"}})), nullptr);
}

TEST(AboutBox, ShowAboutIsModalAndReleasedOnClose)
{
    for (bool viaButton : {true, false}) {
        QPointer<QDialog> shown;
        QString title;
        // Queued before ShowAbout, this runs inside the dialog's own event loop. The captured
        // locals outlive it, because ShowAbout returns before they go out of scope.
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            title = shown->windowTitle();
            if (viaButton)
                shown->findChild<QPushButton*>("AboutOk")->click();
            else
                shown->close();
        });
        // Should the box never open, a second timer ends the wait so that the test fails instead of hanging.
        QTimer guard;
        // The guard is local to the pass, so its destruction cancels the 5 seconds when the box
        // closes in time.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        guard.start(5000);
        ShowAbout();
        // The title also proves that the box was seen: without it, the null pointer checked next
        // could just mean that no box had opened.
        EXPECT_EQ(title, "О программе: Квиллмар");
        EXPECT_TRUE(shown.isNull()) << "the box outlived its showing";
    }
}
