#pragma once

#include <QByteArray>
#include <vector>

#include "cli/cli_context.h"

struct UnopenedEntry;

// Before a command that reads entries runs on an encrypted diary: takes
// --passphrase-file FILE out of args (wherever it stands before "--"),
// unlocks the diary's key with the passphrase given or typed, and hands it
// to the store. Gives -1 to go on (also for a plain diary, and for the
// commands that need no passphrase), or the exit status when it cannot.
int UnlockEncryptedDiary(CliContext& context, const QByteArray& command, CommandArgs& args);

// Tells, a line each, the encrypted entries that could not be opened and
// the files of the other form the store did not list; whether there were any.
bool ReportUnopened(CliContext& context, const std::vector<UnopenedEntry>& unopened);
