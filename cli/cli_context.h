#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class EntryStore;
class SettingsStore;
class Terminal;

// Exit statuses of a command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command could not do its work
inline constexpr int kExitUsage = 2;   // the command line was not understood

// What a command works on.
struct CliContext {
    EntryStore& store;
    SettingsStore& settings;
    Terminal& io;
    // Where relative file names given on the command line are taken from.
    QString workingFolder;
};

using CommandArgs = std::vector<QByteArray>;

int RunList(CliContext& context, const CommandArgs& args);
int RunShow(CliContext& context, const CommandArgs& args);
int RunNew(CliContext& context, const CommandArgs& args);
int RunSearch(CliContext& context, const CommandArgs& args);
int RunExport(CliContext& context, const CommandArgs& args);
int RunImport(CliContext& context, const CommandArgs& args);
int RunStats(CliContext& context, const CommandArgs& args);
int RunTags(CliContext& context, const CommandArgs& args);
int RunHistory(CliContext& context, const CommandArgs& args);
int RunRestore(CliContext& context, const CommandArgs& args);
int RunDelete(CliContext& context, const CommandArgs& args);
int RunEdit(CliContext& context, const CommandArgs& args);
int RunOnThisDay(CliContext& context, const CommandArgs& args);
int RunConflicts(CliContext& context, const CommandArgs& args);
int RunResolve(CliContext& context, const CommandArgs& args);
int RunEncrypt(CliContext& context, const CommandArgs& args);
int RunDecrypt(CliContext& context, const CommandArgs& args);
int RunKey(CliContext& context, const CommandArgs& args);
int RunAttach(CliContext& context, const CommandArgs& args);
// The full paths of the entry's pictures, one a line (show --pictures).
int ShowPictures(CliContext& context, const QString& name);

// Tells the user what was not understood, and where to read more.
int UsageError(CliContext& context, const QString& what, const char* command);
