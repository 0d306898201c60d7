/*
 * Opens the introduction screen for the tests, either alone with its waits scaled to zero or as
 * part of a whole program run, where Main starts inside a real event loop and a ProgramRun records
 * what happened. Time scale, pace and wait observer are static settings of FrmIntroduction, so
 * they outlive a window and are reset around each test. Both routes end in DiscardAllWindows, so
 * that no window is left for the next test.
 */
#include "tests/intro/intro_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "shell/startup.h"
#include "shell/window_services.h"

QString StoredLog0(const SettingsStore& settings) {
    return settings.ReadSetting(kSettingLog0, kAbsent);
}

void IntroTest::SetUp() {
    ASSERT_TRUE(env_.dir.isValid());
    FrmIntroduction::SetTimeScaleForTesting(0.0);
    FrmIntroduction::SetWaitObserverForTesting({});
}

void IntroTest::TearDown() {
    FrmIntroduction::SetTimeScaleForTesting(1.0);
    FrmIntroduction::SetPaceForTesting(nullptr);
    // The observer may capture locals of the test body, which are gone by now.
    FrmIntroduction::SetWaitObserverForTesting({});
    DiscardAllWindows();
}

FrmIntroduction* IntroTest::OpenIntro(std::function<void()> onLaunch) {
    auto* intro = new FrmIntroduction(env_.services, std::move(onLaunch));
    Show(intro);
    return intro;
}

FrmIntroduction* IntroTest::OpenAnimatedIntro(std::function<void()> onLaunch) {
    FrmIntroduction* intro = OpenIntro(std::move(onLaunch));
    intro->DrawIntro();
    return intro;
}

void DiscardAllWindows() {
    // Deleting one window may destroy another in the list; its QPointer then reads null, and
    // deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows.append(w);
    }
    for (const QPointer<QWidget>& w : windows) {
        delete w.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

FrmIntroduction* FindIntro() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A closed window can stay in the top-level list until its deferred deletion runs, so
        // closed ones are passed over.
        if (auto* intro = qobject_cast<FrmIntroduction*>(w); intro && !intro->IsClosed()) {
            return intro;
        }
    }
    return nullptr;
}

void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

ProgramRun RunProgram(AppServices& services, const IntroScript& afterAnimation) {
    ProgramRun run;
    QApplication::setQuitOnLastWindowClosed(true);

    WindowFlow flow;
    flow.showMain = [&run] {
        auto* stand_in = new QWidget;
        stand_in->setAttribute(Qt::WA_DeleteOnClose);
        stand_in->setWindowTitle(QStringLiteral("Penlark"));
        stand_in->resize(400, 300);
        Show(stand_in);
        ++run.mainOpened;
        // Had the program ended when the introduction closed, this would
        // never run.
        QTimer::singleShot(50, stand_in, [&run, stand_in] {
            run.mainStillRunning = true;
            stand_in->close();
        });
    };
    flow.showIntro = [&run, &services, &flow, &afterAnimation] {
        auto* intro = new FrmIntroduction(services, flow.showMain);
        run.introOpened = true;
        Show(intro);
        // The window can be closed, and even deleted, while DrawIntro runs, so it is looked at
        // only through this pointer afterwards.
        const QPointer<FrmIntroduction> alive(intro);
        intro->DrawIntro();
        if (alive && !alive->IsClosed()) {
            run.animationFinished = true;
            if (afterAnimation) {
                // The script runs from a later turn of the event loop, after this callback has
                // returned, and is dropped if the window is destroyed first.
                QTimer::singleShot(0, alive.data(), [alive, &afterAnimation] {
                    if (alive) {
                        afterAnimation(*alive);
                    }
                });
            }
        }
    };

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&run] {
        run.timedOut = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(20000);
    // Main is queued so that it runs inside exec; a quit requested before exec starts would have
    // no effect.
    QTimer::singleShot(0, qApp, [&services, &flow] { Main(services.settings, flow); });
    QApplication::exec();
    watchdog.stop();
    // Windows still open hold callbacks that refer to flow and run, so they go before these locals
    // do.
    DiscardAllWindows();
    return run;
}
