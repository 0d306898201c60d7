// list, show and search: commands that only read the diary.
#include <sys/stat.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <stop_token>
#include <thread>
#include <vector>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/encrypted_read.h"
#include "cli/entry_stream.h"
#include "cli/entry_text.h"
#include "cli/find_entry.h"
#include "cli/tag_filter.h"
#include "cli/terminal.h"
#include "diary/listing/entry_list.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "diary/text/line_reader.h"

namespace {

// Entries as list and search give them: a line each as they come, or with
// --json one array at the end.
class EntryLines {
  public:
    EntryLines(CliContext& context, bool json) : context_(context), json_(json) {}
    // With json_ set, entries are only gathered here, so that the output is one whole JSON
    // document; without it each line goes out at once, which lets a long search show its first
    // matches early.
    void Add(const QString& name, const QString& title) {
        if (json_) {
            array_.append(EntryJson(name, title));
        } else {
            context_.io.Print(ListLine(name, title));
        }
    }
    // To be called once, after the last Add. In text form it does nothing; with --json it prints
    // even when no entry was added, so a reader still gets an empty array. trimmed drops the line
    // end toJson leaves, since Print adds its own.
    void Finish() {
        if (json_) {
            context_.io.Print(
                QString::fromUtf8(QJsonDocument(array_).toJson(QJsonDocument::Indented)).trimmed());
        }
    }

  private:
    // Held by reference: the context has to outlive this object.
    CliContext& context_;
    const bool json_;
    QJsonArray array_;
};

// A line of the list is small: larger blocks cost less handing over.
constexpr StreamOptions kListStream{.blockSize = 64};

// The list's JSON array, as QJsonDocument indents it.
constexpr QByteArrayView kJsonListHead = "[\n";
constexpr QByteArrayView kJsonListTail = "\n]\n";
constexpr QByteArrayView kJsonListBetween = ",\n";

// One entry of the list's JSON array exactly as it stands in the whole
// array: Qt's own writer makes an array of this entry alone, and its
// brackets are cut off.
QByteArray JsonListEntry(const QString& name, const QString& title) {
    const QByteArray whole =
        QJsonDocument(QJsonArray{EntryJson(name, title)}).toJson(QJsonDocument::Indented);
    return whole.sliced(kJsonListHead.size(),
                        whole.size() - kJsonListHead.size() - kJsonListTail.size());
}

QString Names(const QStringList& names) {
    return names.join(QStringLiteral("、"));
}

}  // namespace

QString FindEntry(const QStringList& listing, const QString& text, const QString& shown,
                  QString& error) {
    for (const QString& name : {text, text + QStringLiteral(".drf")}) {
        if (listing.contains(name)) {
            return name;
        }
    }
    const QString prefix = NamePrefixFor(text);
    QStringList found;
    if (!prefix.isEmpty()) {
        for (const QString& name : listing) {
            if (name.startsWith(prefix)) {
                found.append(name);
            }
        }
    }
    if (found.size() == 1) {
        return found.first();
    }
    if (found.isEmpty()) {
        error = QStringLiteral("「%1」に当たる日記がありません。").arg(shown);
    } else {
        constexpr qsizetype kNamed = 10;
        error = QStringLiteral(
                    "「%1」に当たる日記が %2 件あります。日時をもっと詳しく書いてください: %3")
                    .arg(shown)
                    .arg(found.size())
                    .arg(Names(found.mid(0, kNamed)) +
                         (found.size() > kNamed ? QStringLiteral("、…") : QString()));
    }
    return {};
}

namespace {

// Whether the diary folder's own size tells of more than a few hundred
// names (a folder of a few holds one block).
bool ManyEntriesLikely(const EntryStore& store) {
    constexpr off_t kFewNames = 16 * 1024;
    struct stat st {};
    return stat(QFile::encodeName(store.FolderPrefix()).constData(), &st) == 0 &&
           st.st_size > kFewNames;
}

}  // namespace

int RunList(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs,
                         {{"--from", true}, {"--to", true}, {"--json", false}, {"--tag", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "list");
    }
    if (!args.Positional().empty()) {
        return UsageError(context, QStringLiteral("余分な引数があります"), "list");
    }
    std::optional<DaySpan> from;
    std::optional<DaySpan> to;
    QString error;
    QStringList tags;
    if (!DayRangeOptions(context, args, from, to, error) ||
        !TagOptions(context, args, tags, error)) {
        return UsageError(context, error, "list");
    }
    context.io.PageLongOutput();

    context.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    QStringList names;
    for (const QString& name : context.store.ReadListing()) {
        if (NameWithin(name, from, to)) {
            names.append(name);
        }
    }
    names = NamesWithTags(context, names, tags);
    const bool json = args.Has("--json");
    if (json && names.isEmpty()) {
        context.io.Print(
            QString::fromUtf8(QJsonDocument(QJsonArray()).toJson(QJsonDocument::Indented))
                .trimmed());
        return kExitOk;
    }
    // Titles are read several at a time, and each block's lines are made
    // ready to go out (in the locale's encoding) by the thread that read it.
    const LocaleCodec& codec = context.io.Codec();
    std::vector<UnopenedEntry> unopened;
    if (json) {
        context.io.WriteOut(kJsonListHead);
    }
    StreamEntries(
        SearchSourceOf(context.store, names),
        [json, &codec](const StreamEntry& at, StreamBlock& block) {
            QString title;
            if (at.file.isEmpty()) {
            } else if (at.sealing.sealed) {
                // An entry that does not open is listed by its date alone.
                const OpenedEntry opened = OpenEntryFile(
                    at.dirfd, at.file.constData(), kTitleReadLimit, ReadUntil::Limit, at.sealing);
                if (!opened.Ok() && opened.stamp.Valid()) {
                    block.unopened.push_back(
                        {at.name, opened.tooLarge ? CryptoError::None : opened.error});
                }
                title = DecodeCp932(FirstLine(opened.bytes));
            } else {
                title = ReadEntryTitleAt(at.dirfd, at.file.constData());
            }
            if (json) {
                if (at.position > 0) {
                    block.bytes += kJsonListBetween;
                }
                block.bytes += codec.Encode(QString::fromUtf8(JsonListEntry(at.name, title)));
            } else {
                block.bytes += codec.Encode(ListLine(at.name, title) + u'\n');
            }
        },
        [&context, &unopened](StreamBlock& block) {
            context.io.WriteOut(block.bytes);
            unopened.insert(unopened.end(), block.unopened.begin(), block.unopened.end());
            return context.io.OutputOk();
        },
        kListStream);
    if (json) {
        context.io.WriteOut(kJsonListTail);
    }
    return ReportUnopened(context, unopened) ? kExitFailed : kExitOk;
}

int RunShow(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--pictures", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "show");
    }
    if (args.Positional().size() != 1) {
        return UsageError(context, QStringLiteral("日記を1つ、ファイル名か日時で指定してください"),
                          "show");
    }
    const QByteArray given = args.Positional().front();
    QString wanted = TextArgument(context, given);
    const QString shown = ShownArgument(context, given);
    if (context.store.Encrypted() && wanted.endsWith(QLatin1String(".drf.gpg"))) {
        wanted.chop(4);  // the file's name, for the entry's
    }
    const QStringList listing = context.store.ReadListing();
    // A date that is none is the same usage error as in list --from; a name
    // of that form is still found by its name.
    const QString prefix = NamePrefixFor(wanted);
    if (!prefix.isEmpty() && !NamePrefixIsMoment(prefix) && !listing.contains(wanted) &&
        !listing.contains(wanted + QStringLiteral(".drf"))) {
        return UsageError(context, BadDateText(nullptr, shown), "show");
    }
    QString error;
    const QString name = FindEntry(listing, wanted, shown, error);
    if (name.isEmpty()) {
        context.io.Error(error);
        return kExitFailed;
    }
    if (args.Has("--pictures")) {
        return ShowPictures(context, name);
    }
    const EntryText entry = ReadEntryText(context.store, name);
    if (entry.error != CryptoError::None) {
        context.io.Error(UnopenedEntryText(context.store, entry));
        return kExitFailed;
    }
    if (entry.tooLarge > 0) {
        context.io.Error(TooLargeEntryText(context.store, name, entry.tooLarge,
                                           QStringLiteral("表示できません")));
        return kExitFailed;
    }
    context.io.Print(entry.title);
    for (const QString& line : entry.bodyLines) {
        if (!context.io.OutputOk()) {
            break;
        }
        context.io.Print(line);
    }
    return kExitOk;
}

int RunSearch(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--json", false}, {"--tag", true}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "search");
    }
    QStringList tags;
    if (QString error; !TagOptions(context, args, tags, error)) {
        return UsageError(context, error, "search");
    }
    QStringList words;
    QStringList shownWords;
    for (const QByteArray& arg : args.Positional()) {
        words.append(TextArgument(context, arg));
        shownWords.append(ShownArgument(context, arg));
    }
    const QString text = words.join(u' ');
    const QString shownText = shownWords.join(u' ');
    const EntryMatcher matcher(text, tags);
    if (matcher.IsEmpty()) {
        return UsageError(context, QStringLiteral("探す文字を書いてください"), "search");
    }
    context.io.PageLongOutput();
    // A folder of many entries is sifted through the matcher's sieve, whose
    // table is made while the folder is read. (A small folder, whose few
    // entries are decoded without it, need not wait for it.)
    std::jthread sieve;
    if (ManyEntriesLikely(context.store)) {
        sieve = std::jthread([&matcher] { matcher.PrepareSieve(); });
    }
    // One look at the folder: a change watch would only cost its set-up, and
    // closing it waits for the kernel (some 20 ms).
    context.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    const SearchSource source = SearchSourceOf(context.store, context.store.ReadListing());
    if (sieve.joinable()) {
        sieve.join();
    }
    // The readers give each match's title from the bytes they searched, and
    // name the entries too large to be read whole: one that holds no match
    // in the part read may hold one further on, and is named rather than
    // passed over.
    const bool json = args.Has("--json");
    EntryLines lines(context, json);
    const LocaleCodec& codec = context.io.Codec();
    // Matches are shown as they are found, a run in one write, until
    // standard output fails.
    std::stop_source stop;
    const SearchOutcome outcome = SearchEntries(
        source, matcher, stop.get_token(),
        [&](const SearchRun& run) {
            if (json) {
                for (qsizetype i = 0; i < run.names.size(); ++i) {
                    lines.Add(run.names[i], run.titles[i]);
                }
                return;
            }
            QByteArray bytes;
            for (qsizetype i = 0; i < run.names.size(); ++i) {
                bytes += codec.Encode(ListLine(run.names[i], run.titles[i]) + u'\n');
            }
            context.io.WriteOut(bytes);
            if (!context.io.OutputOk()) {
                stop.request_stop();
            }
        },
        SearchOptions{.titles = true, .notePartlySearched = true});
    std::vector<TooLargeEntry> tooLarge;
    tooLarge.reserve(outcome.partlySearched.size());
    for (const PartlySearchedEntry& entry : outcome.partlySearched) {
        tooLarge.push_back({entry.name, entry.size});
    }
    lines.Finish();
    if (!context.io.OutputOk()) {
        return kExitOk;  // cut short: the command line tells what became of it
    }
    if (outcome.matches == 0) {
        QStringList asked{shownText.trimmed()};
        for (const QString& tag : tags) {
            asked.append(QStringLiteral("#") + tag);
        }
        asked.removeAll(QString());
        context.io.Error(QStringLiteral("「%1」に当たる日記はありません。").arg(asked.join(u' ')));
    }
    // An entry that did not open could not be looked through.
    const bool unopened = ReportUnopened(context, outcome.unopened);
    if (!tooLarge.empty()) {
        context.io.Error(
            TooLargeEntriesText(context.store, tooLarge, QStringLiteral("検索できません")));
        return kExitFailed;
    }
    return unopened ? kExitFailed : kExitOk;
}
