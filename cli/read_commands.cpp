// list, show and search: commands that only read the diary.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>
#include <stop_token>
#include <thread>
#include <vector>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/entry_stream.h"
#include "cli/entry_text.h"
#include "cli/find_entry.h"
#include "cli/terminal.h"
#include "diary/listing/entry_list.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"

namespace {

// Entries as list and search give them: a line each as they come, or with
// --json one array at the end.
class EntryLines {
  public:
    EntryLines(CliContext& context, bool json) : context_(context), json_(json) {}
    void Add(const QString& name, const QString& title) {
        if (json_) {
            array_.append(EntryJson(name, title));
        } else {
            context_.io.Print(ListLine(name, title));
        }
    }
    void Finish() {
        if (json_) {
            context_.io.Print(
                QString::fromUtf8(QJsonDocument(array_).toJson(QJsonDocument::Indented)).trimmed());
        }
    }

  private:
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

int RunList(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--from", true}, {"--to", true}, {"--json", false}});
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

    context.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    QStringList names;
    for (const QString& name : context.store.ReadListing()) {
        if (NameWithin(name, from, to)) {
            names.append(name);
        }
    }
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
    if (json) {
        context.io.WriteOut(kJsonListHead);
    }
    StreamEntries(
        SearchSourceOf(context.store, names),
        [json, &codec](const StreamEntry& at, StreamBlock& block) {
            const QString title =
                at.file.isEmpty() ? QString() : ReadEntryTitleAt(at.dirfd, at.file.constData());
            if (json) {
                if (at.position > 0) {
                    block.bytes += kJsonListBetween;
                }
                block.bytes += codec.Encode(QString::fromUtf8(JsonListEntry(at.name, title)));
            } else {
                block.bytes += codec.Encode(ListLine(at.name, title) + u'\n');
            }
        },
        [&context](StreamBlock& block) {
            context.io.WriteOut(block.bytes);
            return context.io.OutputOk();
        },
        kListStream);
    if (json) {
        context.io.WriteOut(kJsonListTail);
    }
    return kExitOk;
}

int RunShow(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "show");
    }
    if (args.Positional().size() != 1) {
        return UsageError(context, QStringLiteral("日記を1つ、ファイル名か日時で指定してください"),
                          "show");
    }
    const QByteArray given = args.Positional().front();
    const QString wanted = TextArgument(context, given);
    const QString shown = ShownArgument(context, given);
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
    const EntryText entry = ReadEntryText(context.store, name);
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
    const Arguments args(commandArgs, {{"--json", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "search");
    }
    QStringList words;
    QStringList shownWords;
    for (const QByteArray& arg : args.Positional()) {
        words.append(TextArgument(context, arg));
        shownWords.append(ShownArgument(context, arg));
    }
    const QString text = words.join(u' ');
    const QString shownText = shownWords.join(u' ');
    const EntryMatcher matcher(text);
    if (matcher.IsEmpty()) {
        return UsageError(context, QStringLiteral("探す文字を書いてください"), "search");
    }
    const SearchSource source = SearchSourceOf(context.store, context.store.ReadListing());
    // Entries too large to be read whole are looked for while the search
    // runs: one that holds no match in the part read may hold one further
    // on, and is named rather than passed over.
    std::vector<TooLargeEntry> tooLarge;
    std::jthread sizes([&source, &tooLarge] { tooLarge = TooLargeEntries(source); });
    EntryLines lines(context, args.Has("--json"));
    QSet<QString> matched;
    // Matches are shown as they are found, until standard output fails.
    std::stop_source stop;
    const SearchOutcome outcome =
        SearchEntries(source, matcher, stop.get_token(), [&](const QStringList& found) {
            for (const QString& name : found) {
                lines.Add(name, context.store.ReadEntryTitle(name));
                matched.insert(name);
            }
            if (!context.io.OutputOk()) {
                stop.request_stop();
            }
        });
    sizes.join();
    std::erase_if(tooLarge,
                  [&matched](const TooLargeEntry& entry) { return matched.contains(entry.name); });
    lines.Finish();
    if (!context.io.OutputOk()) {
        return kExitOk;  // cut short: the command line tells what became of it
    }
    if (outcome.matches == 0) {
        context.io.Error(
            QStringLiteral("「%1」に当たる日記はありません。").arg(shownText.trimmed()));
    }
    if (!tooLarge.empty()) {
        context.io.Error(
            TooLargeEntriesText(context.store, tooLarge, QStringLiteral("検索できません")));
        return kExitFailed;
    }
    return kExitOk;
}
