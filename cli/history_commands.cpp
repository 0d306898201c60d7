// history, restore, delete and edit: the commands of the entries' history,
// and the changes that keep a version as the windows' do.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cerrno>
#include <cstdlib>

#include "cli/arguments.h"
#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/entry_text.h"
#include "cli/find_entry.h"
#include "cli/terminal.h"
#include "diary/files/entry_file.h"
#include "diary/files/posix_write.h"
#include "diary/files/unique_fd.h"
#include "diary/history/entry_history.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_edit.h"
#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"
#include "diary/text/entry_name.h"

namespace {

// The entry given on the command line: one in the folder, as show finds
// it, or, where deleted ones are wanted, an entry of the history by its
// file name (with or without ".drf").
struct GivenEntry {
    QString name;
    // Set when the name was found in the history and not in the folder; the commands word their
    // messages by it.
    bool deleted = false;
};

// Tries the folder first and the history second, the latter only with orDeleted. An empty name in
// the result means nothing was found, and error then holds the reason FindEntry gave.
GivenEntry FindGivenEntry(CliContext& context, const QByteArray& given, bool orDeleted,
                          QString& error) {
    QString wanted = TextArgument(context, given);
    const QString shown = ShownArgument(context, given);
    // In an encrypted diary "20030514210709.drf.gpg" is looked up as "20030514210709.drf", the
    // form the listing is searched for.
    if (context.store.Encrypted() && wanted.endsWith(QLatin1String(".drf.gpg"))) {
        wanted.chop(4);  // the file's name, for the entry's
    }
    const QStringList listing = context.store.ReadListing();
    const QString found = FindEntry(listing, wanted, shown, error);
    if (!found.isEmpty() || !orDeleted) {
        return {found, false};
    }
    // FindEntry also comes back empty when several entries match, so the history is tried then
    // too. The text is taken as a full name first and with ".drf" added second: "20030514210709"
    // finds the versions of "20030514210709.drf". The start of a date is not enough here.
    for (const QString& name : {wanted, wanted + QStringLiteral(".drf")}) {
        // A name with a slash is a path, not an entry's file name, and never reaches the history.
        if (!name.contains(u'/') &&
            !context.store.History().Versions(context.store.DiskName(name)).isEmpty()) {
            // FindEntry has already set error for the folder; the find in the history makes that
            // message void.
            error.clear();
            return {name, true};
        }
    }
    return {};
}

QString LocalTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// For JSON: the time in UTC with milliseconds and a closing "Z", so it means the same on every
// computer, unlike LocalTime, which is for people to read.
QString UtcTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The C locale writes digits without group separators, whatever the user's locale: 12345 gives
// "12345 バイト".
QString Bytes(qint64 size) {
    return QLocale::c().toString(size) + QStringLiteral(" バイト");
}

// "20030514210709.drf (2003/05/14 21:07)", or the name alone for one of
// another form.
QString EntryLabel(const QString& name) {
    const QString date = EntryDisplayDate(name);
    return date.isEmpty() ? name : QStringLiteral("%1（%2）").arg(name, date);
}

// This installation's id as the settings hold it, read without making one.
QString ThisComputer(const CliContext& context) {
    return context.settings.ReadSetting(kSettingHistoryId, QString());
}

// thisComputer is the id from the settings. When it is empty, no version is marked as made here,
// even one whose own computer field is empty too.
QJsonObject VersionJson(const EntryHistory& history, const HistoryVersion& version,
                        const QString& thisComputer) {
    return QJsonObject{
        {QStringLiteral("id"), version.id},
        {QStringLiteral("entry"), QFile::decodeName(version.entry)},
        {QStringLiteral("replaced"), UtcTime(version.replacedMs)},
        {QStringLiteral("computer"), version.computer},
        {QStringLiteral("thisComputer"),
         !thisComputer.isEmpty() && version.computer == thisComputer},
        {QStringLiteral("size"), double(version.stamp.size)},
        {QStringLiteral("title"), history.VersionTitle(version)},
    };
}

void PrintJson(CliContext& context, const QJsonArray& array) {
    context.io.Print(
        QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
}

// %1 and %2 each stand twice in the text and are filled in both places, once in the sentence and
// once beside the setting's name. With 30 days and 5 versions it ends in the two names followed by
// "=30" and "=5".
QString RetentionText(const HistoryRetention& retention) {
    return QStringLiteral(
               "残す版: %1 日以内に置き換えられた版はすべて、それより古い版も日記ごとに新しい "
               "%2 版まで。どの日記も一番新しい版は消しません"
               "（設定 %3=%1、%4=%2）。")
        .arg(retention.days)
        .arg(retention.atLeast)
        .arg(kSettingHistoryDays, kSettingHistoryKeep);
}

int HistorySizeCommand(CliContext& context) {
    EntryHistory& history = context.store.History();
    const HistorySize size = history.Size();
    context.io.Print(QStringLiteral("履歴: %1 件の日記の %2 版、%3（%4）")
                         .arg(size.entries)
                         .arg(size.versions)
                         .arg(Bytes(size.bytes), QFile::decodeName(history.FolderPath())));
    // The retention as the settings give it, without keeping anything.
    context.io.Print(RetentionText(ReadHistoryRetention(context.settings)));
    return kExitOk;
}

// With json the entries are collected and printed as one array at the end, which is empty when
// nothing was deleted; otherwise each is printed as it comes, and a sentence stands in for an
// empty list.
int DeletedCommand(CliContext& context, bool json) {
    const EntryHistory& history = context.store.History();
    const QList<DeletedHistoryEntry> deleted = history.DeletedEntries();
    QJsonArray array;
    for (const DeletedHistoryEntry& item : deleted) {
        const QString name = context.store.ListedName(item.entry);
        const QString title = history.VersionTitle(item.newest);
        if (json) {
            QJsonObject object = EntryJson(name, title);
            // The time and computer of the deletion are those of the newest version, the one the
            // entry left behind when it went.
            object.insert(QStringLiteral("deleted"), UtcTime(item.newest.replacedMs));
            object.insert(QStringLiteral("computer"), item.newest.computer);
            object.insert(QStringLiteral("versions"), item.versions);
            object.insert(QStringLiteral("id"), item.newest.id);
            array.append(object);
        } else {
            // The first call fills %1 to %3 with the strings, the next two %4 and %5. The file
            // name comes last so that it can be copied into a restore command.
            context.io.Print(QStringLiteral("%1  %2 に削除 (%3)  %4 版  %5")
                                 .arg(ListLine(name, title), LocalTime(item.newest.replacedMs),
                                      item.newest.computer)
                                 .arg(item.versions)
                                 .arg(name));
        }
    }
    if (json) {
        PrintJson(context, array);
    } else if (deleted.isEmpty()) {
        context.io.Print(QStringLiteral("削除した日記は履歴にありません。"));
    }
    return kExitOk;
}

}  // namespace

// Has three forms: --size stands alone, --deleted takes no entry but allows --json, and otherwise
// exactly one entry is wanted. The forms are checked in that order, so each may rely on the
// earlier ones being ruled out.
int RunHistory(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--json", false}, {"--deleted", false}, {"--size", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "history");
    }
    const bool json = args.Has("--json");
    if (args.Has("--size")) {
        if (!args.Positional().empty() || args.Has("--deleted") || json) {
            return UsageError(context, QStringLiteral("--size はほかの引数と一緒には使えません"),
                              "history");
        }
        return HistorySizeCommand(context);
    }
    if (args.Has("--deleted")) {
        if (!args.Positional().empty()) {
            return UsageError(context, QStringLiteral("--deleted には日記を書きません"), "history");
        }
        return DeletedCommand(context, json);
    }
    if (args.Positional().size() != 1) {
        return UsageError(context, QStringLiteral("日記を1つ、ファイル名か日時で指定してください"),
                          "history");
    }
    QString error;
    // Deleted entries are allowed, since their versions are what a restore needs.
    const GivenEntry entry = FindGivenEntry(context, args.Positional().front(), true, error);
    if (entry.name.isEmpty()) {
        context.io.Error(error);
        return kExitFailed;
    }
    const EntryHistory& history = context.store.History();
    // The history is asked by the name on disk, which DiskName makes from the entry's name, as
    // FindGivenEntry does.
    const QList<HistoryVersion> versions = history.Versions(context.store.DiskName(entry.name));
    if (json) {
        QJsonArray array;
        for (const HistoryVersion& version : versions) {
            array.append(VersionJson(history, version, ThisComputer(context)));
        }
        PrintJson(context, array);
        return kExitOk;
    }
    // An entry that was never changed or deleted is an ordinary case, so this ends in success.
    // With --json the same case is an empty array.
    if (versions.isEmpty()) {
        context.io.Print(
            QStringLiteral("%1 の版は履歴にありません（まだ変更も削除もされていません）。")
                .arg(EntryLabel(entry.name)));
        return kExitOk;
    }
    for (const HistoryVersion& version : versions) {
        // Once the output takes no more, as when a pipe's reader has gone, the remaining versions
        // are not worked through.
        if (!context.io.OutputOk()) {
            break;
        }
        context.io.Print(QStringLiteral("%1  %2  %3  %4  %5")
                             .arg(version.id, LocalTime(version.replacedMs), version.computer,
                                  Bytes(version.stamp.size), history.VersionTitle(version)));
    }
    if (entry.deleted) {
        context.io.Print(
            QStringLiteral("この日記は削除されています。penlark restore %1 版 で戻せます。")
                .arg(entry.name));
    }
    return kExitOk;
}

// Takes the entry first and the version's id second. The entry may be one still in the folder or a
// deleted one; RestoreVersion is called alike for both, and only the closing message differs.
int RunRestore(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "restore");
    }
    if (args.Positional().size() != 2) {
        return UsageError(
            context,
            QStringLiteral(
                "日記と版を指定してください（版は penlark history 日記 で表示される id）"),
            "restore");
    }
    QString error;
    const GivenEntry entry = FindGivenEntry(context, args.Positional().front(), true, error);
    if (entry.name.isEmpty()) {
        context.io.Error(error);
        return kExitFailed;
    }
    // RunRestore, RunDelete and RunEdit each do this before they change an entry, so the history
    // has the settings by the time a version is kept. RunHistory only reads and does without.
    context.store.History().UseSettings(&context.settings);
    const QString id = TextArgument(context, args.Positional().back());
    const RestoreResult restored = context.store.RestoreVersion(entry.name, id);
    if (!restored.ok) {
        context.io.Error(restored.error);
        return kExitFailed;
    }
    // The label is made from the name the store reports back, not from the one asked for. The two
    // texts take the id and the label in opposite order.
    context.io.Print(entry.deleted
                         ? QStringLiteral("削除した日記を版 %1 で戻しました: %2")
                               .arg(id, EntryLabel(restored.fileName))
                         : QStringLiteral("%1 を版 %2 に戻しました。戻す前の内容は履歴にあります。")
                               .arg(EntryLabel(restored.fileName), id));
    return kExitOk;
}

int RunDelete(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "delete");
    }
    if (args.Positional().size() != 1) {
        return UsageError(context, QStringLiteral("日記を1つ、ファイル名か日時で指定してください"),
                          "delete");
    }
    QString error;
    // Only an entry in the folder can be deleted, so the history is not searched.
    const GivenEntry entry = FindGivenEntry(context, args.Positional().front(), false, error);
    if (entry.name.isEmpty()) {
        context.io.Error(error);
        return kExitFailed;
    }
    context.store.History().UseSettings(&context.settings);
    // The file as it is now is what goes, as the window's delete of the
    // entry it shows.
    ShownEntry shown;
    shown.name = entry.name;
    shown.title = context.store.ReadEntryTitle(entry.name);
    // The stamp records the file's state just before the delete, for DeleteEntry to go by.
    // AT_FDCWD makes a relative path count from the working directory.
    shown.stamp = StampEntryFile(AT_FDCWD, context.store.LocalPath(entry.name).constData());
    const DeleteResult deleted = context.store.DeleteEntry(shown);
    if (!deleted.ok) {
        context.io.Error(deleted.error);
        return kExitFailed;
    }
    QString note = deleted.note;
    // These two sentences speak of the window's undo, which a command does not have. They are
    // matched word for word, so a change of wording in the store's note has to be made here too.
    note.remove(QStringLiteral("元に戻す（Ctrl+Z）で戻せます。"));
    note.remove(QStringLiteral("内容が大きすぎたため、元に戻すことはできません。"));
    // %3 is empty unless the file went to the trash. %4 is what remains of the note with its own
    // line feed, or nothing, so that an empty note leaves no blank line.
    context.io.Print(
        QStringLiteral("「%1」%2 を%3削除しました。%4履歴から戻せます"
                       "（penlark history --deleted、penlark restore）。")
            .arg(shown.title, EntryLabel(entry.name),
                 deleted.deleted.Trashed() ? QStringLiteral("ごみ箱に移して") : QString(),
                 note.trimmed().isEmpty() ? QString() : note.trimmed() + u'\n'));
    return kExitOk;
}

namespace {

// The text file an edit is made in: owner only, in folder, removed when
// the edit is over unless it is kept for the user.
class EditFile {
  public:
    // mkstemps creates a new file that only its owner can read or write and puts the real name
    // into pattern in place; 4 is the length of ".txt", which stays at the end. On failure path_
    // stays empty, so the destructor has nothing to remove.
    explicit EditFile(const QByteArray& folder) {
        QByteArray pattern = folder + "/penlark-edit-XXXXXX.txt";
        fd_ = UniqueFd(mkstemps(pattern.data(), 4));
        if (fd_.Valid()) {
            path_ = pattern;
        }
    }
    // Runs on every way out of RunEdit, so the early returns there need no cleanup of their own
    // until Keep is called.
    ~EditFile() {
        if (!path_.isEmpty() && !keep_) {
            unlink(path_.constData());
        }
    }
    // Two copies would both remove the same file.
    EditFile(const EditFile&) = delete;
    EditFile& operator=(const EditFile&) = delete;

    bool Valid() const { return fd_.Valid(); }
    const QByteArray& Path() const { return path_; }
    // Gives 0 or an error number. The descriptor is closed here as well, since some write errors
    // only show on closing and the editor should find the file complete. It can therefore be
    // called only once.
    int Write(const QByteArray& bytes) {
        const int err = WriteAll(fd_.Get(), bytes);
        return err != 0 ? err : fd_.CloseChecked();
    }
    // Opens the path anew instead of using fd_, because many editors save by putting a new file in
    // the old one's place. Reading stops one byte past four times the entry limit, so a huge file
    // does not fill memory.
    bool Read(QByteArray* bytes) const {
        QFile file(QFile::decodeName(path_));
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        *bytes = file.read(kEntrySizeLimit * 4 + 1);
        return true;
    }
    // From here on the destructor leaves the file alone, and whoever is done with it must unlink
    // it.
    void Keep() { keep_ = true; }

  private:
    UniqueFd fd_;
    QByteArray path_;
    bool keep_ = false;
};

// Runs the user's editor on path, as a shell runs "$VISUAL path"; gives its
// exit status, or -1 when it could not be started.
int RunEditor(const QByteArray& editor, const QByteArray& path) {
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        // The shell splits the editor's setting into words, so one with options works: "editor
        // --wait" runs as editor --wait "$1". The path goes in as an argument, not as part of the
        // command, so spaces or quotes in it are not interpreted.
        const QByteArray command = editor + " \"$1\"";
        execl("/bin/sh", "sh", "-c", command.constData(), "sh", path.constData(),
              static_cast<char*>(nullptr));
        // Reached only when the shell could not be started; 127 is what a shell gives for a
        // command not found. _exit skips the exit handlers and output buffers that the child
        // shares with the parent by copy.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the editor still runs, so only other errors end it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // An editor ended by a signal has no exit status and counts as -1 too, so its text is not
    // taken.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where an encrypted entry's text may be put for the editor: the user's
// own runtime folder, which lives in memory (XDG_RUNTIME_DIR: owned by the
// user, no one else let in); empty when there is none.
QByteArray RuntimeFolder() {
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // The mask 077 covers every permission of group and others: mode 0700 passes, 0750 does not.
    // The path must also be absolute, a folder and owned by the effective user.
    if (!folder.startsWith('/') || stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

}  // namespace

// Writes title and body to a file, waits for the editor, reads the file back and saves it against
// the entry as it was read before. Up to the read a failure leaves no file behind; after it, every
// failure keeps the file and tells the user where it is.
int RunEdit(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "edit");
    }
    if (args.Positional().size() != 1) {
        return UsageError(context, QStringLiteral("日記を1つ、ファイル名か日時で指定してください"),
                          "edit");
    }
    // VISUAL goes before EDITOR, and a value of blanks alone counts as not set.
    QByteArray editor = qgetenv("VISUAL");
    if (editor.trimmed().isEmpty()) {
        editor = qgetenv("EDITOR");
    }
    if (editor.trimmed().isEmpty()) {
        context.io.Error(QStringLiteral(
            "編集に使うプログラムがありません。環境変数 VISUAL か EDITOR に設定してください。"));
        return kExitFailed;
    }
    QString error;
    const GivenEntry given = FindGivenEntry(context, args.Positional().front(), false, error);
    if (given.name.isEmpty()) {
        context.io.Error(error);
        return kExitFailed;
    }
    // An encrypted entry's text goes nowhere but into memory.
    const bool encrypted = context.store.Encrypted();
    const QByteArray folder = encrypted ? RuntimeFolder() : QFile::encodeName(QDir::tempPath());
    if (folder.isEmpty()) {
        context.io.Error(
            QStringLiteral("この日記は暗号化されているため、編集用のファイルはメモリー上の"
                           "自分専用のフォルダー (XDG_RUNTIME_DIR) にだけ置きます。"
                           "XDG_RUNTIME_DIR がないか自分専用でないため、編集できません。"
                           "何も変えていません。"));
        return kExitFailed;
    }
    // Read before the editor starts and handed to SaveEditedEntry afterwards, which is how a
    // change made by another program in between is noticed.
    const EditableEntry entry = ReadEntryForEdit(context.store, given.name);
    if (!entry.ok) {
        context.io.Error(entry.error);
        return kExitFailed;
    }
    const LocaleCodec& codec = context.io.Codec();
    // The title is the first line and the body follows it: "夜" and "静か" become "夜\n静か\n". The
    // closing line feed is not part of the entry and is taken off again below.
    const QString original = entry.title + u'\n' + entry.body + u'\n';
    EditFile file(folder);
    if (!file.Valid() || file.Write(codec.Encode(original)) != 0) {
        context.io.Error(
            encrypted
                ? QStringLiteral("編集用のファイルを XDG_RUNTIME_DIR に作れませんでした。"
                                 "何も変えていません。")
                : QStringLiteral(
                      "編集用のファイルを一時フォルダーに作れませんでした。何も変えていません。"));
        return kExitFailed;
    }
    // The file is read as soon as this command ends, so an editor that opens a window and returns
    // at once needs an option that makes it wait.
    const int status = RunEditor(editor, file.Path());
    QByteArray bytes;
    // A status other than 0 abandons the edit: the diary is unchanged and the file goes with the
    // EditFile.
    if (status != 0 || !file.Read(&bytes)) {
        context.io.Error(
            status == 0 ? QStringLiteral("編集したファイルを読めませんでした。何も変えていません。")
                        : QStringLiteral("エディター (%1) が終了コード %2 で終わりました。"
                                         "何も変えていません。")
                              .arg(codec.Decode(editor))
                              .arg(status));
        return kExitFailed;
    }
    // Kept for the user from here on, until the text is safely in the diary.
    file.Keep();
    const QString kept =
        QStringLiteral("編集した内容は %1 に残してあります。").arg(codec.Decode(file.Path()));
    // Checked before decoding, so that bytes which are no text in this locale do not reach the
    // diary in another form. A negative answer means there are none.
    if (codec.FirstInvalid(bytes) >= 0) {
        context.io.Error(QStringLiteral("編集したファイルに、この環境の文字コード (%1) で読めない"
                                        "バイトがあります。何も変えていません。")
                             .arg(QString::fromLatin1(codec.Codeset())) +
                         kept);
        return kExitFailed;
    }
    QString text = codec.Decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The second comparison covers an editor that drops the last line feed. Without it, merely
    // opening and closing an entry would put a version in the history.
    if (text == original || text + u'\n' == original) {
        context.io.Print(
            QStringLiteral("変更はありません。%1 はそのままです。").arg(EntryLabel(given.name)));
        // Keep has switched off the destructor's removal, so the file is removed by hand here and
        // after a save.
        unlink(file.Path().constData());
        return kExitOk;
    }
    // Takes off one line feed only; further ones belong to the body: "夜\n静か\n\n" gives the body
    // "静か\n".
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    // Without a line feed the whole text is the title and the body is empty.
    const qsizetype end = text.indexOf(u'\n');
    const QString title = end < 0 ? text : text.left(end);
    const QString body = end < 0 ? QString() : text.mid(end + 1);

    context.store.History().UseSettings(&context.settings);
    const EditSaveResult saved = SaveEditedEntry(context.store, entry, title, body);
    QString savedAs = given.name;
    // Asked before the general failure below, because only this one has a way out: saving the text
    // under a new name.
    if (!saved.write.ok && saved.changedOnDisk) {
        // Changed or removed meanwhile: it stays as it is, and the text
        // becomes an entry of its own, as the entry window offers.
        const WriteResult written = SaveNewEntry(context.store, title, body);
        if (!written.ok) {
            context.io.Error(QStringLiteral("%1 は編集中にほかのプログラムで変更されました。")
                                 .arg(EntryLabel(given.name)) +
                             SaveRefusalText(written) + u'\n' + kept);
            return kExitFailed;
        }
        savedAs = written.fileName;
        context.io.Print(QStringLiteral("%1 は編集中にほかのプログラムで変更されたため、そのままに"
                                        "しました。編集した内容は新しい日記 %2 に保存しました。")
                             .arg(EntryLabel(given.name), EntryLabel(written.fileName)));
    } else if (!saved.write.ok) {
        QString text = SaveRefusalText(saved.write);
        if (!saved.write.unencodable.isEmpty()) {
            text += QStringLiteral(
                "\nこれらの文字を消すか別の文字に置き換えてから、もう一度実行してください。");
        }
        context.io.Error(text + u'\n' + kept);
        return kExitFailed;
    } else {
        context.io.Print(QStringLiteral("%1 を保存しました。前の内容は履歴にあります。")
                             .arg(EntryLabel(given.name)));
    }
    unlink(file.Path().constData());
    // The entry is already saved at this point, so failing to record the time gives a message but
    // not a failed exit status.
    if (!RecordLastSave(context.settings, QDateTime::currentDateTime())) {
        context.io.Error(LastTimeFailedText(context.settings.Path()));
    }
    return kExitOk;
}
