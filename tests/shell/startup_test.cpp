/*
 * Tests of program start-up: which window opens first, when the event loop ends, and which folder
 * serves as the diary. The window tests hand the real Main a WindowFlow whose callbacks build
 * plain DrawingSurface windows and count them, so a test can see which callback ran and act on the
 * resulting window. Some call Main directly and look at once; others run it inside a live event
 * loop, close windows from timers and check the loop's exit code. Open windows are shared by the
 * whole process, so each window test begins by making sure none is left over.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "diary/settings/settings_store.h"
#include "shell/drawing_surface.h"
#include "shell/startup.h"
#include "shell/window_services.h"

namespace {

// Stand-ins for the two windows start-up opens.
struct FakeWindows {
    // A QPointer turns null when its window is destroyed, so tests can tell a deleted window from
    // one that is merely hidden.
    QPointer<DrawingSurface> intro;
    QPointer<DrawingSurface> main;
    int introsCreated = 0;
    int mainsCreated = 0;
    std::function<void()> whileIntroRuns;  // the animation's waits
    WindowFlow flow;

    FakeWindows() {
        // Both callbacks capture this, so a FakeWindows must stay where it was built; tests pass
        // it by reference.
        flow.showMain = [this] {
            ++mainsCreated;
            main = new DrawingSurface;
            SetupWindow(main, {QStringLiteral("Penlark"),
                               WindowBorder::Sizable,
                               StartPosition::SystemDefault,
                               true,
                               {600, 464}});
            Show(main);
        };
        flow.showIntro = [this] {
            ++introsCreated;
            intro = new DrawingSurface;
            SetupWindow(intro, {QStringLiteral("Welcome to Penlark!"),
                                WindowBorder::FixedSingle,
                                StartPosition::ScreenCentre,
                                true,
                                {312, 213}});
            Show(intro);
            // Runs before showIntro returns, so Main is still on the call stack while the hook
            // handles events.
            if (whileIntroRuns) {
                whileIntroRuns();
            }
        };
    }
    // Windows already destroyed read as null here, and deleting null does nothing.
    ~FakeWindows() {
        delete intro.data();
        delete main.data();
    }
};

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Deletions posted earlier wait for an event loop; delivering them now clears windows an
        // earlier test left pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(AnyWindowOpen());
    }

    // Runs the application's event loop as the program does, with Main
    // started from inside it; gives exec's result, or -1 if the loop had to
    // be ended after `limitMs`.
    int RunProgram(FakeWindows& windows, const std::function<void()>& afterStart,
                   int limitMs = 5000) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        limit.start(limitMs);
        // A zero timer fires only once exec is running. The captured references stay valid because
        // exec blocks until the loop ends.
        QTimer::singleShot(0, [&] {
            Main(settings_, windows.flow);
            if (afterStart) {
                afterStart();
            }
        });
        return QApplication::exec();
    }

    // Must be declared before settings_, whose initializer asks it for a path.
    QTemporaryDir dir_;
    SettingsStore settings_{dir_.filePath(QStringLiteral("penlark/at.ini"))};
};

TEST_F(StartupTest, NoSettingsShowsTheIntroductionAndNotTheMainWindow) {
    FakeWindows windows;
    Main(settings_, windows.flow);
    ASSERT_EQ(windows.introsCreated, 1);
    EXPECT_EQ(windows.mainsCreated, 0);
    EXPECT_TRUE(windows.intro->isVisible());
    EXPECT_TRUE(windows.main.isNull());
}

TEST_F(StartupTest, Log0DecidesWhichWindowOpens) {
    struct Case {
        const char* log0;
        bool intro;
    };
    // Only the exact text "N" brings the introduction: lower case, a trailing space and an empty
    // value all lead to the main window.
    for (const Case& c : {Case{"N", true}, Case{"DONE.", false}, Case{"n", false},
                          Case{"N ", false}, Case{"", false}}) {
        SCOPED_TRACE(c.log0);
        ASSERT_TRUE(settings_.WriteSetting(kSettingLog0, QString::fromUtf8(c.log0)));
        // A new object each round resets the counters and deletes the previous round's windows.
        FakeWindows windows;
        Main(settings_, windows.flow);
        EXPECT_EQ(windows.introsCreated, c.intro ? 1 : 0);
        EXPECT_EQ(windows.mainsCreated, c.intro ? 0 : 1);
        // Shown at once, without waiting for the event loop.
        EXPECT_TRUE(c.intro ? windows.intro->isVisible() : windows.main->isVisible());
    }
}

TEST_F(StartupTest, ClosingTheLastWindowEndsTheEventLoop) {
    ASSERT_TRUE(settings_.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    FakeWindows windows;
    const int rc = RunProgram(windows, [&] {
        QTimer::singleShot(30, [&] { windows.main->close(); });  // its close box
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(windows.mainsCreated, 1);
}

TEST_F(StartupTest, LaunchFromTheIntroductionKeepsTheProgramRunning) {
    // The launch button closes the introduction and then shows the main
    // window; for that moment no window is open. Events may be handled in
    // between (as a wait would).
    for (int eventsBetween : {0, 3}) {
        SCOPED_TRACE(eventsBetween);
        FakeWindows windows;
        bool mainStayed = false;
        const int rc = RunProgram(windows, [&] {
            QTimer::singleShot(30, [&] {
                CloseWindow(windows.intro);
                for (int i = 0; i < eventsBetween; ++i) {
                    ProcessEvents();
                }
                windows.flow.showMain();
                // If the gap between the windows had ended the loop, this timer would not fire
                // before exec returned, and mainStayed would still be false.
                QTimer::singleShot(100, [&] {
                    mainStayed = windows.main && windows.main->isVisible();
                    windows.main->close();
                });
            });
        });
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(mainStayed);
        EXPECT_EQ(windows.mainsCreated, 1);
        // The loop has ended, so the pending deletion is delivered by hand; a null pointer then
        // shows the introduction was destroyed, not just hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(windows.intro.isNull());
    }
}

TEST_F(StartupTest, QuitFromTheIntroductionEndsTheProgram) {
    FakeWindows windows;
    const int rc =
        RunProgram(windows, [&] { QTimer::singleShot(30, [&] { CloseWindow(windows.intro); }); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(windows.mainsCreated, 0);
}

TEST_F(StartupTest, ClosingTheIntroductionDuringItsAnimationEndsTheProgram) {
    FakeWindows windows;
    bool animationSawClose = false;
    windows.whileIntroRuns = [&] {
        // Fires from within ProcessEvents below, about 50 ms into a wait of at most 300 ms.
        QTimer::singleShot(50, [&] { windows.intro->close(); });
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300) {
            ProcessEvents();
            if (windows.intro.isNull() || !windows.intro->isVisible()) {
                animationSawClose = true;
                return;
            }
        }
    };
    const int rc = RunProgram(windows, nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(animationSawClose);
    EXPECT_EQ(windows.mainsCreated, 0);
}

// The diary is known before the application object exists, and it is the
// folder the application object names.
TEST(DiaryFolder, IsTheFolderThatHoldsTheProgram) {
    // Without this check, two empty paths would pass as equal.
    EXPECT_FALSE(DiaryFolder().isEmpty());
    EXPECT_EQ(DiaryFolder(), QCoreApplication::applicationDirPath());
}

// "--diary DIR" opens the windows on DIR (relative to the working folder)
// and leaves the toolkit the rest of the arguments; without it the program's
// folder is the diary.
TEST(WindowsDiary, TakesTheDiaryArgumentsOutOfTheToolkitsOnes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("my diary")));
    const QString before = QDir::currentPath();
    // The relative names below resolve against this folder, which holds "my diary" but no
    // "nowhere".
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case {
        std::vector<const char*> args;
        QString folder;
        std::vector<std::string> left;
        bool error;
    };
    const std::vector<Case> cases = {
        {{}, DiaryFolder(), {}, false},
        {{"--diary", "my diary"}, dir.filePath(QStringLiteral("my diary")), {}, false},
        {{"-platform", "offscreen", "--diary=my diary"},
         dir.filePath(QStringLiteral("my diary")),
         {"-platform", "offscreen"},
         false},
        {{"--diary", "nowhere"}, QString(), {}, true},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("penlark")};
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
        }
        argv.push_back(nullptr);
        // The closing null is not counted. For "--diary", "my diary" the vector has four entries
        // and argc is 3; afterwards argc must be 1 and argv[1] null.
        int argc = int(argv.size()) - 1;
        const DiaryLocation location = WindowsDiary(argc, argv.data());
        EXPECT_EQ(location.folder, c.folder);
        EXPECT_EQ(!location.error.isEmpty(), c.error) << location.error.toStdString();
        std::vector<std::string> left;
        for (int i = 1; i < argc; ++i) {
            left.emplace_back(argv[i]);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(argv[argc], nullptr);
    }
    // Restored before dir is destroyed, so the working folder is not one being removed.
    QDir::setCurrent(before);
}

}  // namespace
