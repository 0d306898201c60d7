/*
 * Attaches picture files to one diary entry and prints the paths of those an entry has. RunAttach
 * resolves its first argument through FindEntry, then passes each later one to EntryPictures with
 * the picture check held here. ShowPictures expects a name that is already resolved. The check
 * sits in one slot shared by the whole process, so SetCliPictureCheck must run before RunAttach
 * for a picture to be accepted.
 */
#include <QFile>
#include <QStringList>

#include "cli/arguments.h"
#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/find_entry.h"
#include "cli/picture_check.h"
#include "cli/terminal.h"
#include "diary/store/entry_pictures.h"
#include "diary/store/entry_store.h"
#include "diary/store/picture_seal.h"

namespace {

// The static is built on the first call, so setting and reading the check don't depend on the
// order in which globals are initialised.
PictureCheck& HeldCheck() {
    static PictureCheck check;
    return check;
}

}  // namespace

void SetCliPictureCheck(PictureCheck check) {
    HeldCheck() = std::move(check);
}

const PictureCheck& CliPictureCheck() {
    return HeldCheck();
}

int RunAttach(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "attach");
    }
    if (args.Positional().size() < 2) {
        return UsageError(
            context, QStringLiteral("日記を1つと、添える写真のファイルを1つ以上指定してください"),
            "attach");
    }
    const QByteArray given = args.Positional().front();
    QString error;
    const QString name = FindEntry(context.store.ReadListing(), TextArgument(context, given),
                                   ShownArgument(context, given), error);
    if (name.isEmpty()) {
        context.io.Error(error);
        return kExitFailed;
    }
    EntryPictures pictures(context.store.Folder(), context.store.DiskName(name));
    // Sealed with the diary's public key: no passphrase asked.
    pictures.SealWith(StorePictureSeal(context.store));
    // A refused file doesn't stop the ones after it. With three files and the second refused, two
    // are attached and one error is printed, yet the command returns kExitFailed.
    int failed = 0;
    for (size_t i = 1; i < args.Positional().size(); ++i) {
        const QString source = PathArgument(args.Positional()[i], context.workingFolder);
        const PictureAttach added = pictures.Attach(source, CliPictureCheck());
        if (!added.ok) {
            context.io.Error(added.error);
            ++failed;
            continue;
        }
        context.io.Print(
            QStringLiteral("写真を添えました: %1")
                .arg(pictures.FolderPath() + u'/' + QFile::decodeName(added.fileName)));
    }
    return failed == 0 ? kExitOk : kExitFailed;
}

int ShowPictures(CliContext& context, const QString& name) {
    const EntryPictures pictures(context.store.Folder(), context.store.DiskName(name));
    for (const EntryPicture& picture : pictures.List()) {
        if (!context.io.OutputOk()) {
            break;
        }
        context.io.Print(picture.path);
    }
    return kExitOk;
}
