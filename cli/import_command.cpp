// import: entries of another diary program, each written as a new entry
// file named from its own date and time, never replacing anything.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/import_clock.h"
#include "cli/import_plan.h"
#include "cli/picture_check.h"
#include "cli/terminal.h"
#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/store/entry_pictures.h"
#include "diary/store/entry_store.h"

namespace {

// Takes back the entries this import wrote, when a later one failed.
int RemoveWritten(int dirfd, const QList<QByteArray>& names) {
    int removed = 0;
    for (const QByteArray& name : names) {
        if (unlinkat(dirfd, name.constData(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

// Two imports into one diary take turns, so that the second sees what the
// first wrote: an flock on the diary folder itself, which the system lets
// go of however the holder ends. Where the folder cannot be locked (some
// network file systems) the import says so and goes on alone.
void LockDiary(int dirfd, Terminal& io) {
    if (flock(dirfd, LOCK_EX | LOCK_NB) == 0) {
        return;
    }
    if (errno == EWOULDBLOCK) {
        io.Error(QStringLiteral("ほかの取り込みがこの日記を使っています。終わるのを待っています…"));
        int r = 0;
        while ((r = flock(dirfd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r == 0) {
            return;
        }
    }
    io.Error(QStringLiteral("日記フォルダーをロックできません（%1）。"
                            "ほかの取り込みを同時に動かさないでください。")
                 .arg(FileErrorReason(FileTask::WriteEntry, errno)));
}

// Writes one planned entry under its name, or the next free one up to its
// last: another program may have taken the name since the plan.
// An encrypted diary's entry is sealed first (*why tells when it cannot be).
SafeWriteResult WritePlanned(EntryStore& store, int dirfd, const ImportPlan::Entry& entry,
                             QString* why) {
    EntryNameProbe names(entry.at, entry.lastAt);
    QByteArray bytes = entry.bytes;
    if (!store.SealEntryBytes(bytes, why)) {
        SafeWriteResult refused;
        refused.error = EIO;
        return refused;
    }
    const QByteArray suffix = store.DiskSuffix();
    return WriteNewFile(
        dirfd, bytes, [&names, &suffix](int attempt) { return names.NameAt(attempt) + suffix; },
        names.Attempts(), FileMode::Private());
}

void PrintList(Terminal& io, const QString& heading, const std::vector<ImportProblem>& items,
               bool toError) {
    if (items.empty()) {
        return;
    }
    QString text = heading.arg(items.size());
    for (const ImportProblem& item : items) {
        text += QStringLiteral("\n  %1: %2").arg(item.where, item.what);
    }
    if (toError) {
        io.Error(text);
    } else {
        io.Print(text);
    }
}

}  // namespace

int RunImport(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(
        commandArgs, {{"--from", true}, {"--dry-run", false}, {"--replace-unencodable", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "import");
    }
    const QByteArray kind = args.Value("--from");
    if (kind != "rednotebook" && kind != "jrnl" && kind != "text") {
        return UsageError(
            context, QStringLiteral("--from には rednotebook、jrnl、text のどれかを書いてください"),
            "import");
    }
    if (args.Positional().size() != 1) {
        return UsageError(
            context, QStringLiteral("取り込むフォルダーかファイルを1つ書いてください"), "import");
    }
    Terminal& io = context.io;
    const QString path = PathArgument(args.Positional().front(), context.workingFolder);
    const ImportSource source = kind == "rednotebook" ? ReadRedNotebook(path)
                                : kind == "jrnl"      ? ReadJrnl(path)
                                                      : ReadTextFolder(path);
    if (!source.error.isEmpty()) {
        io.Error(source.error + QStringLiteral("\n何も取り込んでいません。"));
        return kExitFailed;
    }
    const UniqueFd diary = OpenFolder(QFile::encodeName(context.store.Folder()));
    if (!diary.Valid()) {
        io.Error(QStringLiteral("日記フォルダーを開けません（%1）。何も取り込んでいません。")
                     .arg(FileErrorReason(FileTask::WriteEntry, errno)));
        return kExitFailed;
    }
    // Held until the end, a dry run's too: the plan must see the diary as
    // the writes will find it.
    LockDiary(diary.Get(), io);
    const bool replace = args.Has("--replace-unencodable");
    const ImportPlan plan = PlanImport(context.store, context.store.ReadListing(), source, replace);

    // The report before anything is written.
    if (plan.toAdd.empty()) {
        io.Print(QStringLiteral("追加する日記: 0 件"));
    } else {
        io.Print(QStringLiteral("追加する日記: %1 件（%2 〜 %3）")
                     .arg(plan.toAdd.size())
                     .arg(ShownDay(plan.toAdd.front().at), ShownDay(plan.toAdd.back().at)));
    }
    if (plan.alreadyThere > 0) {
        io.Print(QStringLiteral("取り込み済みのため飛ばす日記: %1 件").arg(plan.alreadyThere));
    }
    if (source.emptySkipped > 0) {
        io.Print(QStringLiteral("中身が空のため飛ばす日記: %1 件").arg(source.emptySkipped));
    }
    if (plan.replaced > 0) {
        io.Print(QStringLiteral("〓 に置き換える文字: %1 文字").arg(plan.replaced));
    }
    std::vector<ImportProblem> moved;
    for (const ImportPlan::Moved& m : plan.moved) {
        moved.push_back(
            {m.where, QStringLiteral("%1 → %2").arg(ShownTime(m.from), ShownTime(m.to))});
    }
    PrintList(io,
              QStringLiteral("夏時間の始まりで時計が飛び越す時刻のため、その先へずらす日記: %1 件"),
              moved, false);
    PrintList(io,
              kind == "text" ? QStringLiteral("読み方を選んだファイル: %1 件")
                             : QStringLiteral("読み方を選んだ日記: %1 件"),
              source.notes, false);
    PrintList(io, QStringLiteral("日記ではないため読まなかったもの: %1 件"), source.leftOut, false);
    std::vector<ImportProblem> refused = source.problems;
    refused.insert(refused.end(), plan.refused.begin(), plan.refused.end());
    if (!refused.empty()) {
        PrintList(io, QStringLiteral("取り込めない日記: %1 件"), refused, true);
        QString advice = QStringLiteral("取り込めない日記があるため、何も書き込んでいません。");
        const bool unencodable =
            std::any_of(plan.refused.begin(), plan.refused.end(), [](const ImportProblem& problem) {
                return problem.what.startsWith(QStringLiteral("日記の文字コード"));
            });
        if (unencodable) {
            advice += QStringLiteral(
                "文字を直すか、--replace-unencodable を付けるとその文字を 〓 にして取り込めます。");
        }
        io.Error(advice);
        return kExitFailed;
    }
    if (args.Has("--dry-run")) {
        io.Print(QStringLiteral("調べただけで、何も書き込んでいません（--dry-run）。"));
        return kExitOk;
    }
    if (plan.toAdd.empty()) {
        io.Print(QStringLiteral("新しく取り込む日記はありません。"));
        return kExitOk;
    }

    QList<QByteArray> written;
    int picturesCopied = 0;
    for (const ImportPlan::Entry& entry : plan.toAdd) {
        QString why;
        const SafeWriteResult result = WritePlanned(context.store, diary.Get(), entry, &why);
        if (!result.Ok()) {
            const int removed = RemoveWritten(diary.Get(), written);
            const QString reason =
                !why.isEmpty() ? why
                : result.error == EEXIST
                    ? QStringLiteral("この時刻から 1 時間分の日記の名前がすべて使われています")
                    : FileErrorReason(FileTask::WriteEntry, result.error);
            io.Error(QStringLiteral("%1 の日記で止まりました: 日記を保存できませんでした。%2。")
                         .arg(ShownDay(entry.at), reason));
            if (written.isEmpty()) {
                io.Error(QStringLiteral("何も取り込んでいません。"));
            } else if (removed == written.size()) {
                io.Error(QStringLiteral("この取り込みで書いた %1 件の日記は取り除きました。"
                                        "何も取り込んでいません。")
                             .arg(written.size()));
            } else {
                io.Error(
                    QStringLiteral("この取り込みで書いた %1 件のうち %2 件を取り除けませんでした。"
                                   "もう一度取り込むと、残りだけが追加されます。")
                        .arg(written.size())
                        .arg(written.size() - removed));
            }
            return kExitFailed;
        }
        written.append(result.name);
        // The entry stands; a picture that cannot come along is told, and
        // the link in its text still names it.
        const EntryPictures pictures(context.store.Folder(), result.name);
        for (const QString& picture : entry.pictures) {
            const PictureAttach added = pictures.Attach(picture, CliPictureCheck());
            if (added.ok) {
                ++picturesCopied;
            } else {
                io.Error(QStringLiteral("%1: %2").arg(entry.where, added.error));
            }
        }
    }
    io.Print(QStringLiteral("%1 件の日記を取り込みました。").arg(written.size()));
    if (picturesCopied > 0) {
        io.Print(QStringLiteral("写真 %1 枚を日記の隣にコピーしました。").arg(picturesCopied));
    }
    return kExitOk;
}
