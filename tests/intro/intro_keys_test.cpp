/*
 * Checks keys, focus, the default button and the storing of the setting on a single introduction
 * window, without running the program's event loop. The tests call DrawIntro directly, send input,
 * and count launches in the callback given to the window. Leaving the screen may delete it, so
 * later checks go through a QPointer, and tests that loop discard their windows before the locals
 * these refer to go out of scope.
 */
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "shell/window_services.h"
#include "tests/intro/intro_fixture.h"

namespace {

// The control that holds the focus when the key is sent.
enum class Focus { Cont, Cancel, Check };
// Launch means the callback ran once, Quit that the window closed without calling it.
enum class Leaves { Launch, Quit };

QWidget* FocusTarget(FrmIntroduction* intro, Focus focus) {
    switch (focus) {
        case Focus::Cont:
            return intro->CmdCont();
        case Focus::Cancel:
            return intro->CmdCancel();
        case Focus::Check:
            return intro->ChkShowAgain();
    }
    // Each enumerator returns above; this line is reached only by a value outside the enum.
    return nullptr;
}

using IntroKeys = IntroTest;

// Once the buttons show, Enter launches and Escape quits, except that a
// focused "終了する" takes Enter itself.
TEST_F(IntroKeys, EnterAndEscapeActOnceTheButtonsShow) {
    struct Case {
        const char* name;
        Focus focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Set in three of the four quitting rows as well, to show that quitting stores nothing
        // even with the box unticked.
        bool untick;
        Leaves expected;
    };
    const Case cases[] = {
        {"Enter on 起動する", Focus::Cont, Qt::Key_Return, Qt::NoModifier, false, Leaves::Launch},
        {"Enter unticked", Focus::Cont, Qt::Key_Return, Qt::NoModifier, true, Leaves::Launch},
        {"keypad Enter", Focus::Cont, Qt::Key_Enter, Qt::KeypadModifier, false, Leaves::Launch},
        {"Enter on the check box", Focus::Check, Qt::Key_Return, Qt::NoModifier, true,
         Leaves::Launch},
        {"Enter on 終了する", Focus::Cancel, Qt::Key_Return, Qt::NoModifier, true, Leaves::Quit},
        {"Escape on 起動する", Focus::Cont, Qt::Key_Escape, Qt::NoModifier, true, Leaves::Quit},
        {"Escape on 終了する", Focus::Cancel, Qt::Key_Escape, Qt::NoModifier, false, Leaves::Quit},
        {"Escape on the check box", Focus::Check, Qt::Key_Escape, Qt::NoModifier, true,
         Leaves::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDiary services;
        int launched = 0;
        auto* intro = new FrmIntroduction(services.services, [&launched] { ++launched; });
        Show(intro);
        intro->DrawIntro();
        const QPointer<FrmIntroduction> alive(intro);
        if (c.untick) {
            intro->ChkShowAgain()->setChecked(false);
        }
        FocusTarget(intro, c.focus)->setFocus(Qt::OtherFocusReason);
        // The key goes to the window, and the focus widget decides who receives it, so a focus
        // that did not move would test the wrong row.
        ASSERT_EQ(intro->focusWidget(), FocusTarget(intro, c.focus));

        PressKey(intro, c.key, c.modifiers);

        // Leaving may delete the window at once or leave it closed until a deferred deletion; both
        // are accepted.
        EXPECT_TRUE(!alive || alive->IsClosed());
        EXPECT_TRUE(!alive || !alive->isVisible());
        EXPECT_EQ(launched, c.expected == Leaves::Launch ? 1 : 0);
        // Storing needs both conditions: "Enter unticked" gives "DONE.", while Enter on the
        // focused "終了する", also unticked, leaves the setting absent.
        const bool stores = c.expected == Leaves::Launch && c.untick;
        EXPECT_EQ(StoredLog0(services.settings), stores ? QStringLiteral("DONE.") : kAbsent);
        // The window refers to services and launched, which end with this pass of the loop.
        DiscardAllWindows();
    }
}

// During the animation the buttons are hidden and Enter and Escape do
// nothing: the animation goes on to its end and nothing is stored.
TEST_F(IntroKeys, EnterAndEscapeDoNothingDuringTheAnimation) {
    int launched = 0;
    FrmIntroduction* intro = OpenIntro([&launched] { ++launched; });
    const QPointer<FrmIntroduction> alive(intro);
    int waits = 0;
    FrmIntroduction::SetWaitObserverForTesting([&waits, intro](int index, double) {
        ++waits;
        // Tries the keys at an early and at a late wait, the fourth and the seventeenth of
        // eighteen.
        if (index == 3 || index == 16) {
            PressKey(intro, Qt::Key_Return);
            PressKey(intro, Qt::Key_Enter, Qt::KeypadModifier);
            PressKey(intro, Qt::Key_Escape);
        }
    });
    intro->DrawIntro();

    ASSERT_TRUE(alive);
    // The observer sees indexes 0 to 17, so a smaller count would mean that a key cut the
    // animation short.
    EXPECT_EQ(waits, 18);
    EXPECT_FALSE(intro->IsClosed());
    EXPECT_TRUE(intro->isVisible());
    EXPECT_TRUE(intro->CmdCont()->isVisible());
    EXPECT_EQ(launched, 0);
    EXPECT_EQ(StoredLog0(env_.settings), kAbsent);

    // Afterwards the keys act.
    PressKey(intro, Qt::Key_Escape);
    EXPECT_TRUE(!alive || alive->IsClosed());
    EXPECT_EQ(launched, 0);
}

TEST_F(IntroKeys, TabVisitsContCancelThenTheCheckBox) {
    FrmIntroduction* intro = OpenAnimatedIntro();
    ASSERT_EQ(intro->focusWidget(), intro->CmdCont());
    // The last entry is the starting button again, so the loop also checks that the order wraps
    // round.
    const QWidget* forward[] = {intro->CmdCancel(), intro->ChkShowAgain(), intro->CmdCont()};
    for (const QWidget* next : forward) {
        PressKey(intro, Qt::Key_Tab);
        EXPECT_EQ(intro->focusWidget(), next) << next->objectName().toStdString();
    }
    const QWidget* backward[] = {intro->ChkShowAgain(), intro->CmdCancel(), intro->CmdCont()};
    for (const QWidget* next : backward) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab.
        PressKey(intro, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(intro->focusWidget(), next) << next->objectName().toStdString();
    }
}

// The button that answers Enter wears the default frame.
TEST_F(IntroKeys, DefaultFrameFollowsTheFocusedButton) {
    FrmIntroduction* intro = OpenAnimatedIntro();
    EXPECT_TRUE(intro->CmdCont()->isDefault());
    EXPECT_FALSE(intro->CmdCancel()->isDefault());

    intro->CmdCancel()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(intro->CmdCont()->isDefault());
    EXPECT_TRUE(intro->CmdCancel()->isDefault());

    // A check box cannot be a default button, so the frame returns to CmdCont, which also answers
    // Enter from here.
    intro->ChkShowAgain()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(intro->CmdCont()->isDefault());
    EXPECT_FALSE(intro->CmdCancel()->isDefault());
}

TEST_F(IntroKeys, LaunchStoresBeforeTheMainWindowOpensAndOnlyOnce) {
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        TempDiary services;
        int launched = 0;
        QString storedAtLaunch;
        bool introGoneAtLaunch = false;
        // Declared before the callback, which captures it by reference, and assigned once the
        // window exists.
        QPointer<FrmIntroduction> alive;
        auto* intro = new FrmIntroduction(services.services, [&] {
            ++launched;
            // Read inside the callback, so it shows what was stored at the moment of launch; the
            // check after the click could not tell whether storing came first.
            storedAtLaunch = StoredLog0(services.settings);
            introGoneAtLaunch = !alive || (alive->IsClosed() && !alive->isVisible());
        });
        alive = intro;
        Show(intro);
        intro->DrawIntro();
        if (!ticked) {
            QTest::mouseClick(intro->ChkShowAgain(), Qt::LeftButton);  // a real click unticks it
            ASSERT_FALSE(intro->ChkShowAgain()->isChecked());
        }
        QTest::mouseClick(intro->CmdCont(), Qt::LeftButton);
        // The first click may already have deleted the window; if it has not, the second click
        // must not launch again.
        if (alive) {
            alive->CmdCont()->click();  // a second press before the window is gone
        }

        EXPECT_EQ(launched, 1);
        EXPECT_TRUE(introGoneAtLaunch);
        EXPECT_EQ(storedAtLaunch, ticked ? kAbsent : QStringLiteral("DONE."));
        EXPECT_EQ(StoredLog0(services.settings), ticked ? kAbsent : QStringLiteral("DONE."));
        DiscardAllWindows();
    }
}

// A setting that cannot be stored is reported; the main window opens all
// the same.
TEST_F(IntroKeys, SettingThatCannotBeStoredIsReported) {
    // The settings file would have to live under a regular file.
    const QString blocker = env_.dir.filePath(QStringLiteral("not-a-folder"));
    {
        // Opening for writing creates the file, and the end of this block closes it, leaving a
        // regular file where a folder would be needed.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // No folder can be created beneath a regular file, so this path cannot be written, whatever
    // rights the user has.
    SettingsStore settings(blocker + QStringLiteral("/penlark/at.ini"));
    // The diary store is the normal one; only the settings are made to fail.
    AppServices services{env_.store, settings};
    int launched = 0;
    auto* intro = new FrmIntroduction(services, [&launched] { ++launched; });
    Show(intro);
    intro->DrawIntro();
    intro->ChkShowAgain()->setChecked(false);
    // Queued before the click, because the message is answered while the click is being handled.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);

    intro->CmdCont()->click();

    // Must stop the test when it fails, since front() on an empty list is undefined.
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    const ShownMessage& shown = MessageBoxSeam::Shown().front();
    EXPECT_EQ(
        shown.text,
        QStringLiteral("設定を保存できませんでした。次回の起動時にもこの画面が表示されます。"));
    EXPECT_EQ(shown.icon, MsgIcon::Warning);
    EXPECT_EQ(shown.buttons, MsgButtons::Ok);
    EXPECT_EQ(launched, 1);
    // Nothing was stored, which agrees with the message that the screen will show again at the
    // next start.
    EXPECT_EQ(StoredLog0(settings), kAbsent);
}

}  // namespace
