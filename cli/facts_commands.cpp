// stats and tags: what was written, counted from the entries' texts.
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/encrypted_read.h"
#include "cli/tag_filter.h"
#include "cli/terminal.h"
#include "diary/facts/diary_stats.h"
#include "diary/store/entry_store.h"
#include "diary/text/entry_tags.h"

namespace {

QString Iso(const QDate& day) {
    return day.toString(Qt::ISODate);
}

QString Shown(const QDate& day) {
    return day.toString(QStringLiteral("yyyy/MM/dd"));
}

// A run of no days carries its count alone, so a reader of the JSON must expect "from" and "to" to
// be missing.
QJsonObject RunJson(const DayRun& run) {
    QJsonObject object{{QStringLiteral("days"), qint64(run.days)}};
    if (run.days > 0) {
        object.insert(QStringLiteral("from"), Iso(run.first));
        object.insert(QStringLiteral("to"), Iso(run.last));
    }
    return object;
}

// key names the field that holds the period, and format decides how much of its first day is
// shown: with "month" and "yyyy-MM", a period starting on 2003/05/01 gives "month": "2003-05".
QJsonArray PeriodsJson(const std::vector<PeriodCount>& periods, const QString& key,
                       const QString& format) {
    QJsonArray array;
    for (const PeriodCount& period : periods) {
        array.append(QJsonObject{{key, period.first.toString(format)},
                                 {QStringLiteral("entries"), qint64(period.entries)},
                                 {QStringLiteral("characters"), qint64(period.characters)}});
    }
    return array;
}

QJsonObject StatsJson(const DiaryStats& stats) {
    QJsonArray weekdays;
    for (const int day : WeekdaysByCount(stats)) {
        // WeekdaysByCount gives weekday numbers counted from 1, while the array of counts starts
        // at 0, so day 1 reads slot 0.
        weekdays.append(
            QJsonObject{{QStringLiteral("weekday"), WeekdayName(day)},
                        {QStringLiteral("entries"), qint64(stats.weekdays[size_t(day - 1)])}});
    }
    // The casts settle which QJsonValue constructor takes the counts. QJsonObject keeps its keys
    // sorted, so the printed order does not follow this list; only the arrays keep the order they
    // were filled in.
    return QJsonObject{
        {QStringLiteral("entries"), qint64(stats.entries)},
        {QStringLiteral("characters"), qint64(stats.characters)},
        {QStringLiteral("undated"), qint64(stats.undated)},
        {QStringLiteral("longestRun"), RunJson(stats.longest)},
        {QStringLiteral("currentRun"), RunJson(stats.current)},
        {QStringLiteral("weekdays"), weekdays},
        {QStringLiteral("years"),
         PeriodsJson(stats.years, QStringLiteral("year"), QStringLiteral("yyyy"))},
        {QStringLiteral("months"),
         PeriodsJson(stats.months, QStringLiteral("month"), QStringLiteral("yyyy-MM"))},
        {QStringLiteral("days"),
         PeriodsJson(stats.days, QStringLiteral("date"), QStringLiteral("yyyy-MM-dd"))},
    };
}

QString RunText(const DayRun& run) {
    if (run.days == 0) {
        return QStringLiteral("0 日");
    }
    // The first arg fills %1, and the two dates then take the lowest markers left, %2 and %3: "3 日
    // (2003/05/12 〜 2003/05/14)".
    return QStringLiteral("%1 日 (%2 〜 %3)").arg(run.days).arg(Shown(run.first), Shown(run.last));
}

QString CountText(const PeriodCount& period, const QString& format) {
    return QStringLiteral("  %1  %2 件  %3 文字")
        .arg(period.first.toString(format))
        .arg(period.entries)
        .arg(period.characters);
}

// The statistics as lines of text, every one ending in a line feed.
QString StatsText(const DiaryStats& stats) {
    QString text;
    QString total = QStringLiteral("日記: %1 件、%2 文字").arg(stats.entries).arg(stats.characters);
    // The undated entries are named as a part of the total before them, not as an addition to it.
    if (stats.undated > 0) {
        total += QStringLiteral(" (うち日付のない日記 %1 件)").arg(stats.undated);
    }
    text += total + u'\n';
    text += QStringLiteral("続けて書いた日: 最長 %1、今 %2\n")
                .arg(RunText(stats.longest), RunText(stats.current));
    QStringList weekdays;
    for (const int day : WeekdaysByCount(stats)) {
        weekdays.append(
            QStringLiteral("%1 %2 件").arg(WeekdayName(day)).arg(stats.weekdays[size_t(day - 1)]));
    }
    text += QStringLiteral("よく書く曜日: ") + weekdays.join(QStringLiteral("、")) + u'\n';
    // Pointers, so that the lists are not copied. Each section finds its heading in heads by
    // index, so the two arrays must keep the same order and length.
    const std::pair<const std::vector<PeriodCount>*, QString> sections[] = {
        {&stats.years, QStringLiteral("yyyy")},
        {&stats.months, QStringLiteral("yyyy/MM")},
        {&stats.days, QStringLiteral("yyyy/MM/dd")},
    };
    const QString heads[] = {QStringLiteral("年ごと:"), QStringLiteral("月ごと:"),
                             QStringLiteral("日ごと:")};
    for (size_t s = 0; s < std::size(sections); ++s) {
        // A list without periods is passed over together with its heading, so no heading stands
        // alone.
        if (sections[s].first->empty()) {
            continue;
        }
        text += heads[s] + u'\n';
        for (const PeriodCount& period : *sections[s].first) {
            text += CountText(period, sections[s].second) + u'\n';
        }
    }
    return text;
}

// Indented JSON from Qt ends in a line feed, which trimmed takes off before the text goes to
// Print.
void PrintJson(CliContext& context, const QJsonDocument& document) {
    context.io.Print(QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed());
}

}  // namespace

// Adds to tags what each --tag names, after anything the list already holds. On false, error names
// the argument that could not be read, and tags may already hold the ones before it.
bool TagOptions(CliContext& context, const Arguments& args, QStringList& tags, QString& error) {
    for (const QByteArray& given : args.Values("--tag")) {
        const QString tag = TagArgument(TextArgument(context, given));
        if (tag.isEmpty()) {
            error = QStringLiteral("--tag のタグが読めません: %1（例: --tag 散歩）")
                        .arg(ShownArgument(context, given));
            return false;
        }
        // A tag given twice is kept once, at its first place.
        if (!tags.contains(tag)) {
            tags.append(tag);
        }
    }
    return true;
}

// Gathers the facts of the whole listing, with the store's facts file as the cache. Entries that
// could not be opened are reported here, and the facts of the others are still returned;
// incomplete, which may be null, gets what ReportUnopened answered.
DiaryFacts CountedFacts(CliContext& context, bool* incomplete) {
    FactsOptions options;
    options.cacheFile = DiaryFactsFile(context.store);
    DiaryFacts facts =
        GatherFacts(SearchSourceOf(context.store, context.store.ReadListing()), options);
    const bool told = ReportUnopened(context, facts.unopened);
    if (incomplete) {
        *incomplete = told;
    }
    return facts;
}

// Keeps the names whose entries carry every one of tags. Without tags the list comes back as it is
// and no facts are gathered. Otherwise the result follows the order of the gathered facts, not of
// names, and a name the facts do not hold drops out.
QStringList NamesWithTags(CliContext& context, const QStringList& names, const QStringList& tags) {
    if (tags.isEmpty()) {
        return names;
    }
    const DiaryFacts facts = CountedFacts(context);
    // A set, because every gathered name is looked up in it.
    const QSet<QString> wanted(names.cbegin(), names.cend());
    QStringList carrying;
    for (qsizetype i = 0; i < facts.names.size(); ++i) {
        if (!wanted.contains(facts.names.at(i))) {
            continue;
        }
        // names and facts run in parallel: index i is the same entry in both.
        const QStringList& held = facts.facts[size_t(i)].tags;
        if (std::all_of(tags.cbegin(), tags.cend(),
                        [&held](const QString& tag) { return held.contains(tag); })) {
            carrying.append(facts.names.at(i));
        }
    }
    return carrying;
}

int RunStats(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--from", true}, {"--to", true}, {"--json", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "stats");
    }
    if (!args.Positional().empty()) {
        return UsageError(context, QStringLiteral("余分な引数があります"), "stats");
    }
    std::optional<DaySpan> from;
    std::optional<DaySpan> to;
    QString error;
    if (!DayRangeOptions(context, args, from, to, error)) {
        return UsageError(context, error, "stats");
    }
    // Set before CountedFacts, which reads the listing.
    context.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    bool incomplete = false;
    // The span narrows the count by entry name only after the facts of the whole diary are
    // gathered, so an unopened entry outside --from and --to still makes the result incomplete.
    // Today's date is handed in rather than read inside ComputeStats.
    const DiaryStats stats =
        ComputeStats(CountedFacts(context, &incomplete), QDate::currentDate(),
                     [&from, &to](const QString& name) { return NameWithin(name, from, to); });
    if (args.Has("--json")) {
        PrintJson(context, QJsonDocument(StatsJson(stats)));
    } else {
        // One write: a diary of many years has thousands of lines.
        context.io.WriteOut(context.io.Codec().Encode(StatsText(stats)));
    }
    // The figures are printed even when entries were left out; the exit status is what tells a
    // script so.
    return incomplete ? kExitFailed : kExitOk;
}

int RunTags(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--json", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "tags");
    }
    if (!args.Positional().empty()) {
        return UsageError(context, QStringLiteral("余分な引数があります"), "tags");
    }
    context.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    bool incomplete = false;
    // incomplete is written while the argument is evaluated, so it may only be read after this
    // statement.
    const std::vector<TagCount> tags = CountTags(CountedFacts(context, &incomplete));
    if (args.Has("--json")) {
        QJsonArray array;
        for (const TagCount& tag : tags) {
            array.append(QJsonObject{{QStringLiteral("tag"), tag.tag},
                                     {QStringLiteral("entries"), qint64(tag.entries)}});
        }
        PrintJson(context, QJsonDocument(array));
        return incomplete ? kExitFailed : kExitOk;
    }
    // The notice goes to the error output, so a script reading the list gets nothing rather than a
    // sentence. With --json the answer is an empty array and no notice. Having no tags is not a
    // failure in itself.
    if (tags.empty()) {
        context.io.Error(QStringLiteral("タグのついた日記はありません。"));
    }
    QString text;
    for (const TagCount& tag : tags) {
        // A tab parts the tag from its count, one tag to a line, so other programs can split it.
        text += QStringLiteral("#%1\t%2\n").arg(tag.tag).arg(tag.entries);
    }
    context.io.WriteOut(context.io.Codec().Encode(text));
    return incomplete ? kExitFailed : kExitOk;
}
