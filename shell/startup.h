#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "diary/settings/diary_location.h"

class EntryStore;
class SettingsStore;

// How start-up reaches the windows it opens; the program wires the real
// windows, tests wire their own.
struct WindowFlow {
    std::function<void()> showMain;   // creates frmMain and shows it without waiting
    std::function<void()> showIntro;  // creates frmIntroduction, shows it and runs DrawIntro
};

// Reads log0 and opens the introduction screen (log0 == "N") or the main
// window.
void Main(const SettingsStore& settings, const WindowFlow& flow);

// The folder that holds the program, which is the diary: the same folder as
// QCoreApplication::applicationDirPath(), found without the application
// object so that it is known from the first line of main(). Empty when the
// system does not tell (no /proc).
QString DiaryFolder();

// The diary the windows open: the folder that "--diary DIR" or
// "--diary=DIR" names (relative to the working folder), which is taken out of
// argv, or else the diary of this kind of install (DefaultDiaryLocation, with
// DiaryFolder() as the program's folder). An empty folder without an error:
// the system did not tell the program's folder.
DiaryLocation WindowsDiary(int& argc, char** argv);

// The diary in folder, with its listing index in the user's cache and its
// first scan already under way on a thread of its own.
std::unique_ptr<EntryStore> OpenDiary(const QString& folder);
