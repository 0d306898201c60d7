#pragma once

#include <QByteArray>
#include <QString>

#include "cli/cli_context.h"

class Arguments;
class EntryStore;
class OpenPgpContext;

// Where the diary's key file is kept.
QString KeyPath(const CliContext& context);
// The diary's key file (in the folder open as dirfd) loaded and unlocked
// with the passphrase the user gives; false, with the reason told, when it
// cannot be.
bool OpenDiaryKey(CliContext& context, int dirfd, const Arguments& args, OpenPgpContext* key);

// On an encrypted diary, makes the store write new entries encrypted to the
// diary's public key (no passphrase is needed for that). Gives why it
// cannot (the key file missing or damaged), or empty.
QString SealNewEntriesOfEncryptedDiary(EntryStore& store);
