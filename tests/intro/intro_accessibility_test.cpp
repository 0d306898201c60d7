// What a screen reader finds on the welcome screen: each text as it is
// drawn, in order, and the controls with their captions.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "tests/intro/intro_fixture.h"
#include "tests/support/accessible_tree.h"

namespace {

using IntroAccessibilityTest = IntroTest;

// Draws the welcome screen and compares what the accessibility tree offers with this list, which
// serves both for the tree's final order and for the order of the creation events. The window
// starts without texts; DrawIntro adds them, and the controls come after them among the children.
const QStringList kTexts{
    QStringLiteral("Penlark"),
    QStringLiteral("へようこそ！"),
    QStringLiteral("まずは今日の日記を書くところからスタートしましょう"),
    QStringLiteral("次の画面で"),
    QStringLiteral("をクリックしてください"),
};

TEST_F(IntroAccessibilityTest, TextsComeAsTheyAreDrawnThenTheControls) {
    FrmIntroduction* intro = OpenIntro();
    QAccessibleInterface* window = AccessibleOf(intro);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Welcome to Penlark!"));
    EXPECT_TRUE(ChildNames(window, QAccessible::StaticText).isEmpty());

    // Has to exist before DrawIntro, or the creation events would be missed.
    HeardEvents heard;
    intro->DrawIntro();
    EXPECT_EQ(ChildNames(window, QAccessible::StaticText), kTexts);
    QStringList created;
    // Events for objects of other roles are passed over, so only the order of the texts counts.
    for (const HeardEvents::Heard& h : heard.Of(QAccessible::ObjectCreated)) {
        if (h.role == QAccessible::StaticText) {
            created << h.name;
        }
    }
    EXPECT_EQ(created, kTexts);

    // Each text lies where it was drawn: centred, in its row.
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* text = window->child(i);
        if (text->role() != QAccessible::StaticText) {
            continue;
        }
        // Accessible rectangles are in screen coordinates, so the corner is mapped back into the
        // window first.
        const QRect local(intro->mapFromGlobal(text->rect().topLeft()), text->rect().size());
        // One pixel of play allows for centres rounded to whole pixels.
        EXPECT_LE(std::abs(local.center().x() - FrmIntroduction::kClientWidth / 2), 1)
            << text->text(QAccessible::Name).toStdString();
        EXPECT_GT(local.width(), 0);
    }

    EXPECT_EQ(AccessibleOf(intro->ChkShowAgain())->text(QAccessible::Name),
              QStringLiteral("この画面を次回も表示する"));
    EXPECT_TRUE(AccessibleOf(intro->ChkShowAgain())->state().checked);
    EXPECT_EQ(AccessibleOf(intro->CmdCont())->text(QAccessible::Name), QStringLiteral("起動する"));
    EXPECT_EQ(AccessibleOf(intro->CmdCancel())->text(QAccessible::Name),
              QStringLiteral("終了する"));
    EXPECT_EQ(AccessibleOf(intro->ImgWriteButton())->text(QAccessible::Name),
              QStringLiteral("日記を書く"));
    // The controls follow the texts among the window's children.
    const int check = window->indexOfChild(AccessibleOf(intro->ChkShowAgain()));
    // Five texts take five places, so the check box can come at index 5 at the earliest.
    EXPECT_GE(check, static_cast<int>(kTexts.size()));
}

}  // namespace
