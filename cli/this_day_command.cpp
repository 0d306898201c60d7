// onthisday: the entries of one month and day in every year of the diary.
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "cli/cli_context.h"
#include "cli/command_options.h"
#include "cli/entry_dates.h"
#include "cli/entry_text.h"
#include "cli/terminal.h"
#include "diary/listing/entry_days.h"
#include "diary/listing/entry_list.h"
#include "diary/store/entry_store.h"

namespace {

// Takes the year from the row but month and day from the date asked for, because a row's own date
// may not exist: 29 February gives "2003年2月29日" with the note added.
QString YearHeading(const YearOfDay& year, const QDate& day) {
    QString heading = QStringLiteral("%1年%2月%3日").arg(year.year).arg(day.month()).arg(day.day());
    if (!year.dayExists) {
        heading += QStringLiteral("（この年にはありません）");
    }
    return heading;
}

}  // namespace

int RunOnThisDay(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--json", false}});
    if (!args.Error().isEmpty()) {
        return UsageError(context, args.Error(), "onthisday");
    }
    if (args.Positional().size() > 1) {
        return UsageError(context, QStringLiteral("日付は1つだけ書いてください"), "onthisday");
    }
    // Without an argument the day is today by the local clock; a given date replaces it below.
    QDate day = QDate::currentDate();
    if (!args.Positional().empty()) {
        const QByteArray given = args.Positional().front();
        const std::optional<DaySpan> span = ParseDaySpan(TextArgument(context, given));
        if (!span) {
            return UsageError(context, BadDateText(nullptr, ShownArgument(context, given)),
                              "onthisday");
        }
        // The parser gives a range of days, and just one whose two ends are equal names a single
        // day to compare across the years.
        if (span->first != span->last) {
            return UsageError(context,
                              QStringLiteral("1日を書いてください: %1（例: 2003-05-14）")
                                  .arg(ShownArgument(context, given)),
                              "onthisday");
        }
        day = span->first;
    }

    // Must come before ScanEntries: the folder is read once and the command ends, so watching it
    // for changes would gain nothing.
    context.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    EntryList list;
    context.store.ScanEntries(list);
    const std::vector<YearOfDay> years =
        SameDayEachYear(list.Names(), day.month(), day.day(), day.year());
    // Reads a title when its line is made, so text output that stops early leaves the titles of
    // later years unread.
    const auto title = [&context](const QString& name) {
        return context.store.ReadEntryTitle(name);
    };
    if (args.Has("--json")) {
        QJsonArray array;
        for (const YearOfDay& year : years) {
            QJsonArray entries;
            for (const QString& name : year.names) {
                entries.append(EntryJson(name, title(name)));
            }
            QJsonObject object;
            object.insert(QStringLiteral("year"), year.year);
            // A day the year lacks becomes null, while its row stays in the array: for 29
            // February, 2004 gives "2004-02-29" and 2003 gives null.
            object.insert(
                QStringLiteral("date"),
                year.dayExists
                    ? QJsonValue(QDate(year.year, day.month(), day.day()).toString(Qt::ISODate))
                    : QJsonValue());
            object.insert(QStringLiteral("entries"), entries);
            array.append(object);
        }
        // The indented JSON ends in a newline and Print adds its own, so the text is trimmed
        // first.
        context.io.Print(
            QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed());
        return kExitOk;
    }
    for (const YearOfDay& year : years) {
        // Checked once a year; after a failure within a year, Print drops that year's remaining
        // lines by itself.
        if (!context.io.OutputOk()) {
            break;
        }
        context.io.Print(YearHeading(year, day));
        for (const QString& name : year.names) {
            context.io.Print(QStringLiteral("  ") + ListLine(name, title(name)));
        }
        // A year without the day already says so in its heading, so "なし" is kept for days that
        // exist but have no entry.
        if (year.names.isEmpty() && year.dayExists) {
            context.io.Print(QStringLiteral("  （なし）"));
        }
    }
    return kExitOk;
}
