/*
 * Converts between fourteen-digit entry names, calendar fields and wall-clock seconds, a signed
 * count from 1970 that knows no zone. A name is checked for its form, then for a real date and
 * time, before WallSeconds counts it; Split takes a count apart again. The zone matters where a
 * count is compared with the local clock: LocalWallSeconds and SettleLocal ask the C library, and
 * LocalClockShows and EntryNameProbe build on their answers. The display functions slice a name
 * whatever its digits, while the ISO functions give nothing unless the name parses.
 */
#include "diary/text/entry_name.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

constexpr qint64 kDay = 86400;
// QDate counts Julian days, so this is subtracted to make 1970-01-01 day 0 and added back in
// Split.
const qint64 kEpochDay = QDate(1970, 1, 1).toJulianDay();

qint64 FloorDiv(qint64 a, qint64 b) {
    // Division in C++ rounds toward zero, so a negative remainder means the quotient is one too
    // high: -1 / 86400 is 0 with remainder -1, which gives -1. Holds for positive b.
    return a / b - (a % b < 0 ? 1 : 0);
}

struct WallFields {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

WallFields Split(qint64 seconds) {
    const qint64 days = FloorDiv(seconds, kDay);
    // Never negative, as the day was rounded down: -1 gives day -1 and 86399 here, which is
    // 1969-12-31 23:59:59.
    const qint64 inDay = seconds - days * kDay;
    return {QDate::fromJulianDay(days + kEpochDay), int(inDay / 3600), int(inDay / 60 % 60),
            int(inDay % 60)};
}

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Checks nothing: the caller must have made sure that the range lies inside text and holds ASCII
// digits. Callers read at most four digits, so value cannot overflow.
int Digits(QStringView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

// Tells whether code units and characters may differ in number; without surrogates the slices can
// use plain offsets.
bool HasSurrogates(const QString& name) {
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSurrogate(); });
}

}  // namespace

bool IsEntryNameForm(QStringView name, EntryExtension extension) {
    if (name.size() != kEntryNameLength) {
        return false;
    }
    const Qt::CaseSensitivity sensitivity =
        extension == EntryExtension::Lower ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!name.endsWith(u".drf", sensitivity)) {
        return false;
    }
    // The length check above guarantees that these fourteen units exist. Only ASCII digits pass,
    // because Digits subtracts '0' and would misread digits of other scripts.
    return std::all_of(name.cbegin(), name.cbegin() + kEntryNameDigits, IsAsciiDigit);
}

QByteArray EntryNameOfNumber(std::uint64_t number) {
    char text[kEntryNameLength];
    FormatEntryName(number, text);
    // The length must be given: FormatEntryName fills all eighteen bytes and writes no terminating
    // zero.
    return QByteArray(text, kEntryNameLength);
}

std::optional<EntryNameFields> ParseEntryName(QStringView name, EntryExtension extension) {
    if (!IsEntryNameForm(name, extension)) {
        return std::nullopt;
    }
    // The form check puts every offset in range, but not the values: 20230229120000.drf gets this
    // far and is then refused, as 2023 had no 29 February.
    const EntryNameFields f{Digits(name, 0, 4), Digits(name, 4, 2),  Digits(name, 6, 2),
                            Digits(name, 8, 2), Digits(name, 10, 2), Digits(name, 12, 2)};
    // QDate has no year 0, as there was none.
    if (!QDate::isValid(f.year, f.month, f.day) || !QTime::isValid(f.hour, f.minute, f.second)) {
        return std::nullopt;
    }
    return f;
}

// Asks less than ParseEntryName: neither the time digits nor the extension matter, so
// "20240131-notes.txt" gives 2024-01-31.
std::optional<QDate> EntryNameDay(QStringView name) {
    if (name.size() < 8 || !std::all_of(name.cbegin(), name.cbegin() + 8, IsAsciiDigit)) {
        return std::nullopt;
    }
    const QDate day(Digits(name, 0, 4), Digits(name, 4, 2), Digits(name, 6, 2));
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

std::optional<qint64> WallSeconds(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // Milliseconds are dropped. 1970-01-02 00:00:01 gives 1 * 86400 + 1 = 86401.
    return (date.toJulianDay() - kEpochDay) * kDay + time.msecsSinceStartOfDay() / 1000;
}

std::optional<qint64> LocalWallSeconds(time_t instant) {
    struct tm local {};
    if (localtime_r(&instant, &local) == nullptr) {
        return std::nullopt;
    }
    // tm counts years from 1900 and months from 0. A leap second may come as 60, which QTime
    // refuses, so it is held at 59.
    return WallSeconds(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                       QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)));
}

QDate WallDate(qint64 seconds) {
    return Split(seconds).date;
}

qint64 WallDay(qint64 seconds) {
    // Rounding down keeps times before 1970 on their own day: -1 belongs to day -1, not to day 0.
    return FloorDiv(seconds, kDay);
}

qint64 FirstNameSeconds() {
    // Both parts are valid constants, so the optional holds a value; it is worked out once, on the
    // first call.
    static const qint64 first = *WallSeconds(QDate(1, 1, 1), QTime(0, 0));
    return first;
}

qint64 LastNameSeconds() {
    static const qint64 last = *WallSeconds(QDate(9999, 12, 31), QTime(23, 59, 59));
    return last;
}

std::optional<qint64> EntryNameSeconds(QStringView name, EntryExtension extension) {
    const std::optional<EntryNameFields> f = ParseEntryName(name, extension);
    return f ? WallSeconds(f->Date(), f->Time()) : std::nullopt;
}

QByteArray EntryFileName(qint64 seconds) {
    const WallFields f = Split(seconds);
    // Years of up to four digits need eighteen characters and the terminating zero.
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d.drf", f.date.year(), f.date.month(),
                  f.date.day(), f.hour, f.minute, f.second);
    return name;
}

std::optional<qint64> SettleLocal(qint64 seconds) {
    const WallFields f = Split(seconds);
    struct tm local {};
    local.tm_year = f.date.year() - 1900;
    local.tm_mon = f.date.month() - 1;
    local.tm_mday = f.date.day();
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    local.tm_isdst = -1;
    // -1 is also the valid instant one second before the epoch, so a failure is told by errno,
    // which must be cleared first.
    errno = 0;
    if (mktime(&local) == time_t(-1) && errno != 0) {
        return std::nullopt;
    }
    // mktime has rewritten local to the time the clock really shows. Reading it back reveals a
    // move, so callers can compare the result with what they passed in.
    return WallSeconds(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                       QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)));
}

bool LocalClockShows(qint64 seconds) {
    // An instant the clock shows as seconds lies within a day of it counted
    // as UTC, at one of the offsets the zone has around then: those at two
    // days either side, and the one where each guess lands.
    constexpr qint64 kNear = 2 * kDay;
    const auto offsetAt = [](qint64 instant) -> std::optional<qint64> {
        const std::optional<qint64> wall = LocalWallSeconds(time_t(instant));
        return wall ? std::optional<qint64>(*wall - instant) : std::nullopt;
    };
    for (const qint64 probe : {seconds - kNear, seconds, seconds + kNear}) {
        const std::optional<qint64> offset = offsetAt(probe);
        if (!offset) {
            // A probe the C library cannot convert is passed over; another may still find the
            // time.
            continue;
        }
        // Example: the offset goes from +1 to +2 hours at 01:00 UTC, and 02:30 is asked for. By +1
        // the guess is 01:30 UTC, shown as 03:30; by +2 it is 00:30 UTC, shown as 01:30. Neither
        // matches, so 02:30 was skipped.
        const qint64 guess = seconds - *offset;
        // An empty optional equals no number, so a failed conversion counts as no match.
        if (LocalWallSeconds(time_t(guess)) == seconds) {
            return true;
        }
        // The guess may fall on the other side of a change from the probe, so the offset in force
        // there gets a try too.
        const std::optional<qint64> landed = offsetAt(guess);
        if (landed && LocalWallSeconds(time_t(seconds - *landed)) == seconds) {
            return true;
        }
    }
    return false;
}

bool EntryNameOnLocalClock(const QString& name) {
    const std::optional<EntryNameFields> f = ParseEntryName(name, EntryExtension::AnyCase);
    // A parsed name has a valid date and time, so WallSeconds gives a value here.
    return f && LocalClockShows(*WallSeconds(f->Date(), f->Time()));
}

QDateTime EntryNameLocalTime(const QString& name) {
    const std::optional<EntryNameFields> f = ParseEntryName(name, EntryExtension::AnyCase);
    if (!f) {
        return {};
    }
    // Invalid for a time the local clock skips.
    return QDateTime(f->Date(), f->Time());
}

QString EntryNameSlice(const QString& name, int from, int length) {
    // Refused here because mid would take a length of -1 as all the rest of the name.
    if (from < 1 || length <= 0) {
        return {};
    }
    if (!HasSurrogates(name)) {
        return name.mid(from - 1, length);
    }
    // Count whole characters so that a slice never splits a surrogate pair.
    QString out;
    // index counts characters and i code units; they part ways after the first surrogate pair.
    int index = 0;
    for (qsizetype i = 0; i < name.size(); ++index) {
        const qsizetype width =
            (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) ? 2
                                                                                               : 1;
        // from counts from 1 and index from 0: from 2 with length 2 takes indexes 1 and 2.
        if (index >= from - 1 && index < from - 1 + length) {
            // A lone surrogate stands for a byte of a name that is not UTF-8.
            if (width == 1 && name[i].isSurrogate()) {
                out.append(QChar(QChar::ReplacementCharacter));
            } else {
                out.append(name.mid(i, width));
            }
        }
        i += width;
    }
    return out;
}

QString EntryDisplayDate(const QString& name) {
    if (!HasSurrogates(name)) {
        // One character is one code unit: the slices are plain views, put
        // together in a single allocation (a scan makes one per entry).
        const QStringView view(name);
        auto slice = [&view](qsizetype from, qsizetype length) {
            // sliced must not reach past the end, so the start is checked and the length cut. In
            // "abc.drf", slice(6, 2) is "f" and slice(8, 2) is empty.
            return from < view.size() ? view.sliced(from, std::min(length, view.size() - from))
                                      : QStringView();
        };
        QString date;
        // Twelve characters of the name and four separators.
        date.reserve(16);
        date.append(slice(0, 4)).append(QLatin1Char('/')).append(slice(4, 2));
        date.append(QLatin1Char('/')).append(slice(6, 2)).append(QLatin1Char(' '));
        date.append(slice(8, 2)).append(QLatin1Char(':')).append(slice(10, 2));
        return date;
    }
    // The same layout for names with surrogates; positions count from 1 here, from 0 above.
    return EntryNameSlice(name, 1, 4) + QLatin1Char('/') + EntryNameSlice(name, 5, 2) +
           QLatin1Char('/') + EntryNameSlice(name, 7, 2) + QLatin1Char(' ') +
           EntryNameSlice(name, 9, 2) + QLatin1Char(':') + EntryNameSlice(name, 11, 2);
}

QString EntryDisplayDateOfNumber(std::uint64_t number) {
    char text[kEntryNameLength];
    FormatEntryName(number, text);
    // The seconds and the extension are left out: 20240131123456 gives "2024/01/31 12:34". There
    // is no terminating zero, hence the explicit 16 below.
    const char date[16] = {text[0], text[1], text[2], text[3], '/', text[4],  text[5], '/', text[6],
                           text[7], ' ',     text[8], text[9], ':', text[10], text[11]};
    return QString::fromLatin1(date, 16);
}

QString EntryDisplayTime(const QString& name) {
    // The default asks for small letters, so a name ending in ".DRF" comes back unchanged.
    if (!IsEntryNameForm(name)) {
        return name;
    }
    return EntryDisplayDate(name) + u':' + name.mid(12, 2);
}

QString EntryPageDate(const QString& name) {
    return EntryNameSlice(name, 1, 4) + QLatin1Char('/') + EntryNameSlice(name, 5, 2) +
           QLatin1Char('/') + EntryNameSlice(name, 7, 2);
}

QString EntryIsoDate(const QString& name) {
    if (!ParseEntryName(name, EntryExtension::AnyCase)) {
        return {};
    }
    // Parsing has proved that the first fourteen units are digits, so fixed offsets do.
    return name.mid(0, 4) + u'-' + name.mid(4, 2) + u'-' + name.mid(6, 2);
}

QString EntryIsoTime(const QString& name) {
    if (!ParseEntryName(name, EntryExtension::AnyCase)) {
        return {};
    }
    return name.mid(8, 2) + u':' + name.mid(10, 2) + u':' + name.mid(12, 2);
}

QString EntryIsoDateTime(const QString& name) {
    if (!ParseEntryName(name, EntryExtension::AnyCase)) {
        return {};
    }
    return EntryIsoDate(name) + u'T' + EntryIsoTime(name);
}

QString ShownDay(qint64 seconds) {
    const WallFields f = Split(seconds);
    // Zero filling keeps the width fixed: the year 800 shows as "0800".
    return QStringLiteral("%1/%2/%3")
        .arg(f.date.year(), 4, 10, QChar(u'0'))
        .arg(f.date.month(), 2, 10, QChar(u'0'))
        .arg(f.date.day(), 2, 10, QChar(u'0'));
}

QString ShownTime(qint64 seconds) {
    const WallFields f = Split(seconds);
    return ShownDay(seconds) + QStringLiteral(" %1:%2:%3")
                                   .arg(f.hour, 2, 10, QChar(u'0'))
                                   .arg(f.minute, 2, 10, QChar(u'0'))
                                   .arg(f.second, 2, 10, QChar(u'0'));
}

// first is taken as given, without asking whether the local clock shows it; only later seconds are
// checked.
EntryNameProbe::EntryNameProbe(qint64 first, qint64 last)
    : first_(first), last_(std::min(last, LastNameSeconds())), tried_(first) {}

int EntryNameProbe::Attempts() const {
    // Counts every second, skipped ones too, so it is an upper bound on the different names:
    // 01:59:59 to 03:00:00 across a one-hour gap counts 3602 for two names. Zero when last lies
    // before first.
    return int(std::max<qint64>(last_ - first_ + 1, 0));
}

QByteArray EntryNameProbe::NameAt(int attempt) {
    // The walk goes on from the previous call. The same attempt again gives the same name, and a
    // lower one does not go back.
    while (step_ < attempt && !allTried_) {
        qint64 next = tried_ + 1;
        // A skipped second settles on another time and an unplaceable one on nothing; both differ
        // from next and are passed over.
        while (next <= last_ && SettleLocal(next) != next) {
            ++next;
        }
        if (next > last_) {
            // Only the last name again, taken a moment ago.
            allTried_ = true;
            break;
        }
        tried_ = next;
        ++step_;
    }
    return EntryFileName(tried_);
}
