// list and show on an encrypted diary: its entries decrypted in memory,
// never written anywhere.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/crypto_commands.h"
#include "cli/entry_dates.h"
#include "cli/entry_text.h"
#include "cli/terminal.h"
#include "diary/crypto/crypto_error.h"
#include "diary/crypto/diary_conversion.h"
#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/entry_file.h"
#include "diary/files/folder_stream.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"

namespace {

// An encrypted entry file is at most this much larger than the entry it
// holds (its packets' headers and the session key).
constexpr qsizetype kMessageOverhead = 64 * 1024;

// The entries' names as the plain diary would list them (NAME.drf),
// newest first.
QStringList EncryptedNames(int dirfd) {
    QStringList names;
    FolderStream stream(dirfd);
    while (const dirent* entry = stream.Valid() ? stream.Next() : nullptr) {
        const QByteArray name(entry->d_name);
        if (IsEncryptedEntryName(name) && StampEntryFile(dirfd, name.constData()).Valid()) {
            names.append(QFile::decodeName(PlainName(name)));
        }
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

// A plain entry in an encrypted diary is not shown with the others: each is
// named, with what to do.
QStringList PlainEntryNotices(int dirfd) {
    QStringList notices;
    for (const QByteArray& name : PlainEntryNames(dirfd)) {
        notices.append(QStringLiteral("「%1」は暗号化されていない日記なので、表示していません。"
                                      "penlark encrypt で暗号化できます。")
                           .arg(QFile::decodeName(name)));
    }
    return notices;
}

struct Opened {
    EntryText entry;
    QByteArray plain;  // the entry file's bytes, in memory only
    CryptoError error = CryptoError::None;
    bool tooLarge = false;
    bool matched = false;  // whether a search's text is in it
};

Opened OpenEntry(int dirfd, const QString& name, const OpenPgpContext& key) {
    Opened opened;
    const QByteArray file = QFile::encodeName(name) + kEncryptedSuffix;
    EntryStamp stamp;
    const QByteArray message = ReadEntryFile(
        dirfd, file.constData(), kEntrySizeLimit + kMessageOverhead, ReadUntil::Limit, &stamp);
    if (stamp.size > kEntrySizeLimit + kMessageOverhead) {
        opened.tooLarge = true;
        return opened;
    }
    opened.error = key.Decrypt(message, &opened.plain);
    opened.entry = EntryTextOf(name, opened.plain);
    opened.tooLarge = opened.entry.tooLarge > 0;
    return opened;
}

QString OpenFailure(const Opened& opened, const QString& name) {
    if (opened.tooLarge) {
        return QStringLiteral("「%1%2」は大きすぎるため読みませんでした。%3。")
            .arg(name, QString::fromLatin1(kEncryptedSuffix), EntrySizeLimitText());
    }
    return CryptoErrorText(opened.error, name + QString::fromLatin1(kEncryptedSuffix));
}

// Each entry opened on one helper per core (each with a librnp context of
// its own, the unlocked key handed to it in memory), in the order of names;
// of each only its title is kept, and whether matcher (when given) finds
// its text in it.
std::vector<Opened> OpenAll(int dirfd, const QStringList& names, const OpenPgpContext& key,
                            const EntryMatcher* matcher = nullptr) {
    std::vector<Opened> opened(size_t(names.size()));
    const QByteArray shared = key.ShareUnlocked();
    const int helpers = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 16));
    std::atomic<qsizetype> next{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < helpers && t < names.size(); ++t) {
            threads.emplace_back([&] {
                OpenPgpContext mine;
                const bool ready = mine.LoadKeyFile(shared) == CryptoError::None;
                for (qsizetype i = next++; i < names.size(); i = next++) {
                    if (ready) {
                        Opened entry = OpenEntry(dirfd, names[i], mine);
                        entry.matched =
                            matcher && entry.error == CryptoError::None && !entry.tooLarge &&
                            (matcher->MatchesName(names[i]) || matcher->MatchesFile(entry.plain));
                        entry.plain.clear();
                        entry.entry.bodyLines.clear();
                        opened[size_t(i)] = std::move(entry);
                    } else {
                        opened[size_t(i)].error = CryptoError::Failed;
                    }
                }
            });
        }
    }
    return opened;
}

}  // namespace

CommandFunction EncryptedDiaryCommand(const QString& folder, const QByteArray& command) {
    if ((command != "list" && command != "show" && command != "search") ||
        !DiaryIsEncrypted(folder)) {
        return nullptr;
    }
    return command == "list"   ? &RunEncryptedList
           : command == "show" ? &RunEncryptedShow
                               : &RunEncryptedSearch;
}

int RunEncryptedList(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(
        commandArgs,
        {{"--from", true}, {"--to", true}, {"--json", false}, {"--passphrase-file", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "list");
    }
    if (!args.Positional().empty()) {
        return UsageError(context, QStringLiteral("余分な引数があります"), "list");
    }
    std::optional<DaySpan> from;
    std::optional<DaySpan> to;
    QString error;
    if (!DayRangeOptions(context, args, from, to, error)) {
        return UsageError(context, error, "list");
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(context.store.Folder()));
    OpenPgpContext key;
    if (!dir.Valid() || !OpenDiaryKey(context, dir.Get(), args, &key)) {
        return kExitFailed;
    }
    QStringList names;
    for (const QString& name : EncryptedNames(dir.Get())) {
        if (NameWithin(name, from, to)) {
            names.append(name);
        }
    }
    const std::vector<Opened> opened = OpenAll(dir.Get(), names, key);
    context.io.PageLongOutput();
    const bool json = args.Has("--json");
    QJsonArray array;
    QStringList failures = PlainEntryNotices(dir.Get());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Opened& entry = opened[size_t(i)];
        if (entry.error != CryptoError::None || entry.tooLarge) {
            failures.append(OpenFailure(entry, names[i]));
        }
        // An entry that does not open is listed by its date alone.
        if (json) {
            array.append(EntryJson(names[i], entry.entry.title));
        } else {
            context.io.Print(ListLine(names[i], entry.entry.title));
        }
    }
    if (json) {
        context.io.Print(
            QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
    }
    for (const QString& line : failures) {
        context.io.Error(line);
    }
    return failures.isEmpty() ? kExitOk : kExitFailed;
}

int RunEncryptedShow(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--passphrase-file", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "show");
    }
    if (args.Positional().size() != 1) {
        return UsageError(context, QStringLiteral("日記を1つ、ファイル名か日時で指定してください"),
                          "show");
    }
    const QString wanted = TextArgument(context, args.Positional().front());
    const QString shown = ShownArgument(context, args.Positional().front());
    const UniqueFd dir = OpenFolder(QFile::encodeName(context.store.Folder()));
    if (!dir.Valid()) {
        return kExitFailed;
    }
    const QStringList listing = EncryptedNames(dir.Get());
    // A file name with or without ".drf" (or ".drf.gpg"), or the start of
    // one given as a date and time.
    QString name;
    const QString bare = wanted.endsWith(QLatin1String(kEncryptedSuffix))
                             ? wanted.chopped(qsizetype(sizeof kEncryptedSuffix) - 1)
                             : wanted;
    for (const QString& candidate : {bare, bare + QStringLiteral(".drf")}) {
        if (listing.contains(candidate)) {
            name = candidate;
        }
    }
    if (name.isEmpty()) {
        const QString prefix = NamePrefixFor(wanted);
        QStringList found;
        for (const QString& candidate : listing) {
            if (!prefix.isEmpty() && candidate.startsWith(prefix)) {
                found.append(candidate);
            }
        }
        if (found.size() != 1) {
            context.io.Error(found.isEmpty()
                                 ? QStringLiteral("「%1」に当たる日記がありません。").arg(shown)
                                 : QStringLiteral("「%1」に当たる日記が %2 件あります。"
                                                  "日時をもっと詳しく書いてください: %3")
                                       .arg(shown)
                                       .arg(found.size())
                                       .arg(found.mid(0, 10).join(QStringLiteral("、"))));
            return kExitFailed;
        }
        name = found.front();
    }
    OpenPgpContext key;
    if (!OpenDiaryKey(context, dir.Get(), args, &key)) {
        return kExitFailed;
    }
    const Opened opened = OpenEntry(dir.Get(), name, key);
    if (opened.error != CryptoError::None || opened.tooLarge) {
        context.io.Error(OpenFailure(opened, name));
        return kExitFailed;
    }
    context.io.Print(opened.entry.title);
    for (const QString& line : opened.entry.bodyLines) {
        if (!context.io.OutputOk()) {
            break;
        }
        context.io.Print(line);
    }
    return kExitOk;
}

int RunEncryptedSearch(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--json", false}, {"--passphrase-file", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "search");
    }
    QStringList words;
    QStringList shownWords;
    for (const QByteArray& arg : args.Positional()) {
        words.append(TextArgument(context, arg));
        shownWords.append(ShownArgument(context, arg));
    }
    const EntryMatcher matcher(words.join(u' '));
    if (matcher.IsEmpty()) {
        return UsageError(context, QStringLiteral("探す文字を書いてください"), "search");
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(context.store.Folder()));
    OpenPgpContext key;
    if (!dir.Valid() || !OpenDiaryKey(context, dir.Get(), args, &key)) {
        return kExitFailed;
    }
    const QStringList names = EncryptedNames(dir.Get());
    const std::vector<Opened> opened = OpenAll(dir.Get(), names, key, &matcher);
    context.io.PageLongOutput();
    const bool json = args.Has("--json");
    QJsonArray array;
    QStringList failures = PlainEntryNotices(dir.Get());
    qsizetype matches = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Opened& entry = opened[size_t(i)];
        if (entry.error != CryptoError::None || entry.tooLarge) {
            failures.append(OpenFailure(entry, names[i]));
        }
        if (!entry.matched) {
            continue;
        }
        ++matches;
        if (json) {
            array.append(EntryJson(names[i], entry.entry.title));
        } else {
            context.io.Print(ListLine(names[i], entry.entry.title));
        }
    }
    if (json) {
        context.io.Print(
            QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
    }
    if (matches == 0) {
        context.io.Error(QStringLiteral("「%1」に当たる日記はありません。")
                             .arg(shownWords.join(u' ').trimmed()));
    }
    // An entry that did not open could not be looked through.
    for (const QString& line : failures) {
        context.io.Error(line);
    }
    return failures.isEmpty() ? kExitOk : kExitFailed;
}
