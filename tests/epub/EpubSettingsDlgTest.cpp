/*
 * GUI tests for CEpubSettingsDlg: the font box must visibly paint its drop-down arrow, and Escape
 * must reject the dialog wherever the keyboard focus is inside it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "common/controls/ThemeButton.h"
#include "engines/epub/EpubSettingsDlg.h"

using lks::epub::CEpubSettingsDlg;

namespace {

CEpubSettingsDlg::Values SomeValues()
{
    CEpubSettingsDlg::Values v;
    v.strFamily = QStringLiteral("Serif");
    return v;
}

// Pixels in the box's right-hand button, inside its frame, clearly darker than its lines.
int DarkPixelsInDropDown(QComboBox* box)
{
    // grab() renders the combo box into a pixmap, so the test checks what was really painted.
    const QImage img = box->grab().toImage();
    int dark = 0;
    // The scan covers a strip 13 pixels wide ending 3 pixels from the right edge and skips 3 rows
    // at the top and bottom. For a box 100 pixels wide, that is x from 84 to 96.
    for (int y = 3; y < img.height() - 3; ++y)
        for (int x = img.width() - 16; x < img.width() - 3; ++x)
            if (qGray(img.pixel(x, y)) < 150)
                ++dark;
    return dark;
}

}  // namespace

TEST(EpubSettingsDlgTest, FontBoxShowsItsDropDownArrow)
{
    CEpubSettingsDlg dialog({QStringLiteral("Serif"), QStringLiteral("Sans")}, SomeValues());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Nothing in the drop-down button told the user the box opens a list.
    EXPECT_GT(DarkPixelsInDropDown(dialog.FontBox()), 4);
}

TEST(EpubSettingsDlgTest, EscCancelsWhereverTheFocusIs)
{
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        QWidget* (*focus)(CEpubSettingsDlg&);
    };
    const Case cases[] = {
        {"font box", [](CEpubSettingsDlg& d) -> QWidget* { return d.FontBox(); }},
        {"larger button", [](CEpubSettingsDlg& d) -> QWidget* { return d.LargerButton(); }},
        {"colour button", [](CEpubSettingsDlg& d) -> QWidget* { return d.ColourButton(2); }},
        {"OK button", [](CEpubSettingsDlg& d) -> QWidget* { return d.OkButton(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, because Escape hides the previous one.
        CEpubSettingsDlg dialog({QStringLiteral("Serif")}, SomeValues());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QWidget* target = c.focus(dialog);
        target->setFocus();
        // The spies are attached after the focus is set, so they record only the Escape key press.
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_EQ(accepted.count(), 0);
        EXPECT_FALSE(dialog.isVisible());
    }
}
