// The command line on an encrypted diary: its key unlocked once for the
// command, and the entries that did not open told.
#include "cli/encrypted_read.h"

#include <QFile>
#include <algorithm>
#include <memory>

#include "cli/arguments.h"
#include "cli/crypto_commands.h"
#include "cli/terminal.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/folder_stream.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"

namespace {

// What needs no passphrase: writing a new entry or attaching a picture
// takes the public key only, and the key's own commands ask for it
// themselves.
bool NeedsNoKey(const QByteArray& command) {
    return command == "new" || command == "attach" || command == "encrypt" ||
           command == "decrypt" || command == "key";
}

}  // namespace

// A return of -1 means go on, and anything else is the exit status. args is replaced only at the
// very end, once the key is unlocked, so every failure leaves it as it was.
int UnlockEncryptedDiary(CliContext& context, const QByteArray& command, CommandArgs& args) {
    if (!context.store.Encrypted() || NeedsNoKey(command)) {
        return -1;
    }
    // Looks for --plain only before "--", as what follows that is no option. When it is not found,
    // both searches give the same position, and the export is refused before any passphrase is
    // asked for.
    if (command == "export" && std::find(args.begin(), std::find(args.begin(), args.end(), "--"),
                                         "--plain") == std::find(args.begin(), args.end(), "--")) {
        context.io.Error(
            QStringLiteral("penlark export: この日記は暗号化されています。書き出したファイルは"
                           "暗号化されず、誰でも読めます。それでよければ --plain を付けて"
                           "ください。何も書き出していません。"));
        return kExitFailed;
    }
    CommandArgs keyArgs;
    CommandArgs rest;
    bool ended = false;
    // Splits args in one pass, keeping the order. From "--passphrase-file p x", the first two go
    // to keyArgs and "x" to rest. The "--" itself and all after it go to rest, so the command
    // still sees where its options end.
    for (size_t i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        ended = ended || arg == "--";
        // The check for a following argument keeps ++i within args; an option standing last
        // without its value stays in rest.
        if (!ended && arg == "--passphrase-file" && i + 1 < args.size()) {
            keyArgs.push_back(arg);
            keyArgs.push_back(args[++i]);
        } else if (!ended && arg.startsWith("--passphrase-file=")) {
            keyArgs.push_back(arg);
        } else {
            rest.push_back(arg);
        }
    }
    const Arguments keyOptions(keyArgs, {{"--passphrase-file", true}});
    if (!keyOptions.Error().isEmpty()) {
        return UsageError(context, keyOptions.Error(), command.constData());
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(context.store.Folder()));
    auto key = std::make_shared<OpenPgpContext>();
    if (!dir.Valid() || !OpenDiaryKey(context, dir.Get(), keyOptions, key.get())) {
        return kExitFailed;
    }
    // The store takes over the shared key, so it outlives this function and the command's reads
    // need no second passphrase.
    context.store.UseDiaryKey(std::move(key));
    args = std::move(rest);
    return -1;
}

bool ReportUnopened(CliContext& context, const std::vector<UnopenedEntry>& unopened) {
    bool any = false;
    for (const QString& file : context.store.StrayEntries()) {
        context.io.Error(context.store.StrayEntryNotice(file));
        any = true;
    }
    for (const UnopenedEntry& entry : unopened) {
        OpenedEntry opened;
        opened.error = entry.error;
        // An unopened entry without a crypto error is one that was too large, so the flag is
        // derived from the missing error for OpenFailure to word the reason.
        opened.tooLarge = entry.error == CryptoError::None;
        context.io.Error(context.store.OpenFailure(entry.name, opened));
        any = true;
    }
    return any;
}
