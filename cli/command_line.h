#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "diary/settings/diary_location.h"

class Terminal;

// Whether the program was started with a command (list, new, --help, ...)
// rather than for its windows. Options of the window toolkit (-platform,
// -style, -session ...) start the windows.
bool CommandLineWanted(int argc, char** argv);

// Runs the command without a display; gives the exit status.
int RunCommandLine(int argc, char** argv);

// Where a command finds the diary, the settings and relative file names.
struct CommandLineSetup {
    QString programFolder;  // the diary unless --diary names another (OwnFolder)
    QString settingsPath;
    QString workingFolder;
    InstallKind installKind = InstallKind::OwnFolder;
    QString homeFolder{};  // where a packaged program's ~/Penlark is
};

// The command of args (the arguments after the program's name).
int RunCommands(const std::vector<QByteArray>& args, Terminal& io, const CommandLineSetup& setup);
