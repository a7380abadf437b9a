/*
 * Compares TContentsLengthBox with a plain QComboBox that uses Qt's minimum-contents-length
 * policy: given the same settings and items, both must report the same size hints. A second test
 * checks that the drop-down list is not created until it is opened, and that it then works with
 * all its items.
 */
#include "ContentsLengthBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

TEST(ContentsLengthBox, SizedAsQComboBoxSizesTheMinimumContentsLengthPolicy)
{
    struct Case {
        int length;
        int icon;
        bool itemIcons, bold, placeholder, editable;
    };
    // The cases vary one or more of length, icon size, item icons, font, placeholder and edit
    // mode, including a length of 0.
    const Case cases[] = {
        {15, 16, true, false, false, false}, {17, 16, false, false, false, false},
        {30, 16, false, false, false, false}, {14, 24, false, true, false, false},
        {0, 16, false, false, false, false}, {3, 16, false, false, true, false},
        {12, 32, true, false, false, true},
    };
    QPixmap image(16, 16);
    image.fill(Qt::red);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        QComboBox qt;
        // The policy is set on the reference box alone; the tested box has to reach the same sizes
        // without being told.
        qt.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        TContentsLengthBox box;
        // One loop sets up both boxes, so a difference in the hints cannot come from a difference
        // in the setup.
        for (QComboBox* b : {&qt, static_cast<QComboBox*>(&box)}) {
            b->setEditable(c.editable);
            b->setMinimumContentsLength(c.length);
            b->setIconSize(QSize(c.icon, c.icon));
            if (c.bold) {
                QFont f = b->font();
                f.setBold(true);
                b->setFont(f);
            }
            if (c.placeholder)
                b->setPlaceholderText(QStringLiteral("Выберите вид передачи"));
            // Items far wider than the contents length change nothing.
            for (int i = 0; i < 3; ++i)
                if (c.itemIcons)
                    b->addItem(QIcon(image), QStringLiteral("Пожарн.2-х порог. и ещё длинный текст %1").arg(i));
                else
                    b->addItem(QStringLiteral("ОБХ.ЗОН ДОСТ - 577 и ещё длинный текст %1").arg(i));
        }
        EXPECT_EQ(box.sizeHint(), qt.sizeHint());
        EXPECT_EQ(box.minimumSizeHint(), qt.minimumSizeHint());
    }
}

TEST(ContentsLengthBox, ListBuiltWhenFirstOpenedAndComplete)
{
    TContentsLengthBox box;
    box.setMinimumContentsLength(15);
    for (int i = 0; i < 40; ++i)
        box.addItem(QString::number(i));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(box.findChildren<QAbstractItemView*>().isEmpty()) << "the list was built before it was opened";
    box.showPopup();
    // view() creates the list if there is none, so it may be called just after the check above
    // that no list exists.
    QAbstractItemView* view = box.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 2000));
    EXPECT_EQ(view->model()->rowCount(), 40);
    // The first item added became the current one, so one step down and Return select index 1.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 2000));
    EXPECT_EQ(box.currentIndex(), 1);
}
