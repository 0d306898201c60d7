/*
 * Runs the program from start-up to exit for different ways of leaving the introduction screen,
 * then starts it again on the same settings to see whether the screen returns. A script passed to
 * RunProgram acts on the window once the animation has finished; to act during the animation, a
 * test uses the wait observer instead. Results are read from the ProgramRun and from the stored
 * Log0 setting.
 */
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "tests/intro/intro_fixture.h"

namespace {

using IntroFlow = IntroTest;

// The ways out of the introduction screen, each run as the whole program
// with a real event loop, then the next start.
TEST_F(IntroFlow, EachWayToLeaveStoresAndOpensWhatItShould) {
    // One way to leave and its expected outcome. Only launching with the box unticked stores
    // "DONE.", and only then does the next start skip the introduction; the unticked quitting rows
    // show that unticking alone stores nothing.
    struct Case {
        const char* name;
        IntroScript leave;
        bool opensMain;
        QString stored;
        bool nextStartShowsIntro;
    };
    const Case cases[] = {
        {"起動する, ticked", [](FrmIntroduction& intro) { intro.CmdCont()->click(); }, true,
         kAbsent, true},
        {"起動する, unticked",
         [](FrmIntroduction& intro) {
             // The box starts ticked, so one click unticks it.
             QTest::mouseClick(intro.ChkShowAgain(), Qt::LeftButton);
             QTest::mouseClick(intro.CmdCont(), Qt::LeftButton);
         },
         true, QStringLiteral("DONE."), false},
        {"終了する, unticked",
         [](FrmIntroduction& intro) {
             intro.ChkShowAgain()->setChecked(false);
             QTest::mouseClick(intro.CmdCancel(), Qt::LeftButton);
         },
         false, kAbsent, true},
        {"Escape, unticked",
         [](FrmIntroduction& intro) {
             intro.ChkShowAgain()->setChecked(false);
             PressKey(&intro, Qt::Key_Escape);
         },
         false, kAbsent, true},
        {"Enter", [](FrmIntroduction& intro) { PressKey(&intro, Qt::Key_Return); }, true, kAbsent,
         true},
        {"close box after the animation, unticked",
         [](FrmIntroduction& intro) {
             intro.ChkShowAgain()->setChecked(false);
             intro.windowHandle()->close();
         },
         false, kAbsent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case: a "DONE." left by the second case would keep the
        // introduction from opening in the third.
        TempDiary services;
        const ProgramRun run = RunProgram(services.services, c.leave);
        EXPECT_FALSE(run.timedOut);  // the program ended by itself
        EXPECT_TRUE(run.introOpened);
        EXPECT_TRUE(run.animationFinished);
        EXPECT_EQ(run.mainOpened, c.opensMain ? 1 : 0);
        // From the introduction to the main window the program keeps running.
        EXPECT_EQ(run.mainStillRunning, c.opensMain);
        EXPECT_EQ(StoredLog0(services.settings), c.stored);

        // The next start.
        const ProgramRun next = RunProgram(
            services.services, [](FrmIntroduction& intro) { intro.CmdCancel()->click(); });
        // The second run uses the same settings. If the introduction shows, the script cancels it
        // and no main window opens; if it is skipped, the script never runs and the main window
        // opens once.
        EXPECT_FALSE(next.timedOut);
        EXPECT_EQ(next.introOpened, c.nextStartShowsIntro);
        EXPECT_EQ(next.mainOpened, c.nextStartShowsIntro ? 0 : 1);
    }
}

TEST_F(IntroFlow, CloseBoxDuringTheAnimationEndsTheProgram) {
    int waits = 0;
    FrmIntroduction::SetWaitObserverForTesting([&waits](int index, double) {
        ++waits;
        if (index == 10) {
            FrmIntroduction* intro = FindIntro();
            // Inside a lambda this assertion leaves only the lambda, not the test, but it still
            // keeps the null pointer from being used.
            ASSERT_NE(intro, nullptr);
            intro->windowHandle()->close();
        }
    });
    // This script must not run. If it does, the cancel click ends the program at once, so the
    // failure does not also wait for the watchdog.
    const ProgramRun run = RunProgram(env_.services, [](FrmIntroduction& intro) {
        ADD_FAILURE() << "the animation went on after the close";
        intro.CmdCancel()->click();
    });

    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.introOpened);
    EXPECT_FALSE(run.animationFinished);
    // Indexes 0 to 10 make eleven calls; a twelfth would mean that the animation went on after the
    // close.
    EXPECT_EQ(waits, 11);
    EXPECT_EQ(run.mainOpened, 0);
    EXPECT_EQ(StoredLog0(env_.settings), kAbsent);

    // So the introduction comes again at the next start.
    FrmIntroduction::SetWaitObserverForTesting({});
    // With the observer removed, this animation reaches its end and the script can cancel.
    const ProgramRun next =
        RunProgram(env_.services, [](FrmIntroduction& intro) { intro.CmdCancel()->click(); });
    EXPECT_TRUE(next.introOpened);
    EXPECT_EQ(next.mainOpened, 0);
}

}  // namespace
