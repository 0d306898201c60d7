#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QRgb>
#include <QString>
#include <functional>

#include "diary/settings/settings_store.h"
#include "intro/frm_introduction.h"
#include "shell/app_services.h"
#include "tests/support/temp_diary.h"

// What ReadSetting gives for a key that was never written.
inline const QString kAbsent = TempDiary::kAbsent;
QString StoredLog0(const SettingsStore& settings);

// Waits take no time and nobody watches them; afterwards the real pace is
// back and every window a test left open is gone.
class IntroTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the screen and shows it, as start-up does, without animating.
    FrmIntroduction* OpenIntro(std::function<void()> onLaunch = {});
    // OpenIntro, then the whole animation.
    FrmIntroduction* OpenAnimatedIntro(std::function<void()> onLaunch = {});

    TempDiary env_;
};

// Deletes every top-level window and every pending deferred deletion.
void DiscardAllWindows();

// Runs the program as its main() does: start-up through Main inside a real
// event loop (quit on last window closed), with a stand-in main window that
// closes itself shortly after it is shown.
struct ProgramRun {
    bool introOpened = false;
    bool animationFinished = false;  // DrawIntro ran to its end
    int mainOpened = 0;
    bool mainStillRunning = false;  // the event loop still ran with the main window up
    bool timedOut = false;
};
// Called from the event loop once the animation has finished.
using IntroScript = std::function<void(FrmIntroduction& intro)>;
ProgramRun RunProgram(AppServices& services, const IntroScript& afterAnimation = {});

// The introduction screen currently open, or nullptr.
FrmIntroduction* FindIntro();

// Sends a key press and release through the window system, so that it
// reaches the window's focus widget as a real key would.
void PressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

inline bool IsBlue(QRgb c) {
    return (c & 0xffffff) == (FrmIntroduction::kBlue & 0xffffff);
}
