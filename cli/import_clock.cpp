/*
 * Converts between dates, entry file names and a count of wall-clock seconds from 1970/01/01
 * 00:00:00, negative before it. The count has no time zone and takes each day as 86400 seconds, so
 * plain arithmetic works on it. WallSeconds makes the count and Split takes it apart; the other
 * functions build on these. Only LocalWallSeconds and SettleLocal consult the system's time zone.
 */
#include "cli/import_clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

constexpr qint64 kDay = 86400;
const qint64 kEpochDay = QDate(1970, 1, 1).toJulianDay();

// Rounds down where C++ rounds towards zero, for b above 0: -1 by 86400 gives -1, not 0.
qint64 FloorDiv(qint64 a, qint64 b) {
    return a / b - (a % b < 0 ? 1 : 0);
}

struct Fields {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A count of -1 is day -1 and second 86399, thus 1969/12/31 23:59:59.
Fields Split(qint64 seconds) {
    const qint64 days = FloorDiv(seconds, kDay);
    const qint64 inDay = seconds - days * kDay;
    return {QDate::fromJulianDay(days + kEpochDay), int(inDay / 3600), int(inDay / 60 % 60),
            int(inDay % 60)};
}

// Expects digits only; EntryNameSeconds checks them first.
int Digits(QStringView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

}  // namespace

std::optional<qint64> WallSeconds(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return (date.toJulianDay() - kEpochDay) * kDay + time.msecsSinceStartOfDay() / 1000;
}

std::optional<qint64> LocalWallSeconds(time_t instant) {
    struct tm local {};
    if (localtime_r(&instant, &local) == nullptr) {
        return std::nullopt;
    }
    // A leap second, 60, becomes 59, since QTime takes no 60.
    return WallSeconds(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                       QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)));
}

QDate WallDate(qint64 seconds) {
    return Split(seconds).date;
}

qint64 LastNameSeconds() {
    static const qint64 last = *WallSeconds(QDate(9999, 12, 31), QTime(23, 59, 59));
    return last;
}

qint64 FirstNameSeconds() {
    static const qint64 first = *WallSeconds(QDate(1, 1, 1), QTime(0, 0));
    return first;
}

// Names have four-digit years, so seconds should lie between FirstNameSeconds and LastNameSeconds.
QByteArray EntryFileName(qint64 seconds) {
    const Fields f = Split(seconds);
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d.drf", f.date.year(), f.date.month(),
                  f.date.day(), f.hour, f.minute, f.second);
    return name;
}

std::optional<qint64> EntryNameSeconds(QStringView name) {
    if (name.size() != 18 || !name.endsWith(u".drf")) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < 14; ++i) {
        if (name[i] < u'0' || name[i] > u'9') {
            return std::nullopt;
        }
    }
    // Fourteen digits may still be no date: month 13 makes QDate invalid and WallSeconds gives
    // nothing.
    return WallSeconds(QDate(Digits(name, 0, 4), Digits(name, 4, 2), Digits(name, 6, 2)),
                       QTime(Digits(name, 8, 2), Digits(name, 10, 2), Digits(name, 12, 2)));
}

std::optional<qint64> SettleLocal(qint64 seconds) {
    const Fields f = Split(seconds);
    struct tm local {};
    local.tm_year = f.date.year() - 1900;
    local.tm_mon = f.date.month() - 1;
    local.tm_mday = f.date.day();
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    // Lets mktime decide on summer time; it moves a time the clock skips to one that exists.
    local.tm_isdst = -1;
    errno = 0;
    // -1 is also a real instant, one second before 1970 in UTC, so errno decides.
    if (mktime(&local) == time_t(-1) && errno != 0) {
        return std::nullopt;
    }
    return WallSeconds(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                       QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)));
}

QString ShownDay(qint64 seconds) {
    const Fields f = Split(seconds);
    return QStringLiteral("%1/%2/%3")
        .arg(f.date.year(), 4, 10, QChar(u'0'))
        .arg(f.date.month(), 2, 10, QChar(u'0'))
        .arg(f.date.day(), 2, 10, QChar(u'0'));
}

QString ShownTime(qint64 seconds) {
    const Fields f = Split(seconds);
    return ShownDay(seconds) + QStringLiteral(" %1:%2:%3")
                                   .arg(f.hour, 2, 10, QChar(u'0'))
                                   .arg(f.minute, 2, 10, QChar(u'0'))
                                   .arg(f.second, 2, 10, QChar(u'0'));
}

qint64 WallDay(qint64 seconds) {
    return FloorDiv(seconds, kDay);
}
