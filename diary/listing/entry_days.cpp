#include "diary/listing/entry_days.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QByteArrayView>
#include <algorithm>
#include <optional>

#include "diary/files/unique_fd.h"
#include "diary/text/entry_name.h"

namespace {

// The listing positions [first, last) of the names that begin with prefix
// (ASCII digits): every such name sorts from prefix on, and before the
// prefix whose last byte is one higher.
std::pair<qsizetype, qsizetype> PrefixRange(const EntryListing& listing, QByteArray prefix) {
    const qsizetype first = listing.LowerBound(prefix);
    prefix.back() = char(prefix.back() + 1);
    return {first, listing.LowerBound(prefix)};
}

QByteArray DigitsOf(int value, int width) {
    return QByteArray::number(value).rightJustified(width, '0');
}

QByteArray DayPrefix(const QDate& day) {
    return DigitsOf(day.year(), 4) + DigitsOf(day.month(), 2) + DigitsOf(day.day(), 2);
}

std::optional<QDate> DayAt(const EntryListing& listing, qsizetype position) {
    return EntryNameDay(QString::fromLatin1(listing.RawAt(position).left(8)));
}

// Every name of the range begins with the day's eight digits.
QStringList NewestFirst(const EntryListing& listing, std::pair<qsizetype, qsizetype> range) {
    QStringList names;
    names.reserve(range.second - range.first);
    for (qsizetype at = range.second - 1; at >= range.first; --at) {
        names.append(listing.NameAt(at));
    }
    return names;
}

}  // namespace

MonthWritten MonthDaysWritten(const EntryListing& listing, const QByteArray& folderPrefix, int year,
                              int month) {
    MonthWritten days{};
    if (!QDate::isValid(year, month, 1)) {
        return days;
    }
    const auto [first, last] = PrefixRange(listing, DigitsOf(year, 4) + DigitsOf(month, 2));
    if (first == last) {
        return days;
    }
    // Each name is looked up in the folder, not along its whole path again.
    const UniqueFd folder(open(folderPrefix.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype at = first; at < last; ++at) {
        const std::optional<QDate> day = DayAt(listing, at);
        if (!day || day->year() != year || day->month() != month) {
            continue;
        }
        DayWritten& written = days[size_t(day->day())];
        ++written.entries;
        struct stat st {};
        if (folder.Valid() && fstatat(folder.Get(), listing.RawAt(at).constData(), &st, 0) == 0 &&
            S_ISREG(st.st_mode)) {
            written.bytes += st.st_size;
        }
    }
    return days;
}

QStringList EntriesOfDay(const EntryListing& listing, const QDate& day) {
    if (!day.isValid() || day.year() < 1 || day.year() > 9999) {
        return {};
    }
    return NewestFirst(listing, PrefixRange(listing, DayPrefix(day)));
}

DatedSpan DatedDays(const EntryListing& listing) {
    DatedSpan span;
    // Names that begin with no date sort among the dated ones only where
    // they begin with digits; most sort after them all.
    for (qsizetype at = 0; at < listing.Size() && !span.first.isValid(); ++at) {
        span.first = DayAt(listing, at).value_or(QDate());
    }
    for (qsizetype at = listing.Size() - 1; at >= 0 && !span.last.isValid(); --at) {
        span.last = DayAt(listing, at).value_or(QDate());
    }
    return span;
}

std::vector<YearOfDay> SameDayEachYear(const EntryListing& listing, int month, int day,
                                       int askedYear) {
    std::vector<YearOfDay> years;
    // 29 February stands for every year, and exists in leap years only.
    if (!QDate::isValid(2000, month, day)) {
        return years;
    }
    const DatedSpan span = DatedDays(listing);
    int newest = span.last.isValid() ? span.last.year() : askedYear;
    int oldest = span.first.isValid() ? span.first.year() : askedYear;
    if (askedYear > 0) {
        newest = std::max(newest, askedYear);
        oldest = std::min(oldest, askedYear);
    }
    if (newest <= 0) {
        return years;
    }
    years.reserve(size_t(newest) - size_t(oldest) + 1);
    for (int year = newest; year >= oldest; --year) {
        YearOfDay entry;
        entry.year = year;
        const QDate date(year, month, day);
        entry.dayExists = date.isValid();
        if (entry.dayExists) {
            entry.names = EntriesOfDay(listing, date);
        }
        years.push_back(std::move(entry));
    }
    return years;
}
