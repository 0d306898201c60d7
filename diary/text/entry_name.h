#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>

// Entry names of the program's own form, yyyymmddhhmmss.drf: the local date
// and time as the clock on the wall showed it when the entry was saved.
//
// Times are counted here in wall-clock seconds: seconds of a calendar
// without zones, every day 86,400 of them, from 1970-01-01 00:00:00. A time
// the local zone skips when daylight-saving time begins can still be held,
// looked at and moved.

inline constexpr qsizetype kEntryNameDigits = 14;
inline constexpr qsizetype kEntryNameLength = kEntryNameDigits + 4;

// Whether a name's ".drf" must be in small letters (as the program writes
// it) or may be in any letter case.
enum class EntryExtension { Lower, AnyCase };

// The date and time a name's digits give.
struct EntryNameFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    QDate Date() const { return {year, month, day}; }
    QTime Time() const { return {hour, minute, second}; }
};

// Whether name has the form: fourteen ASCII digits, then ".drf". The digits
// need not be a real date.
bool IsEntryNameForm(QStringView name, EntryExtension extension = EntryExtension::Lower);

// The digits of a name of that form (".drf" in small letters) as one number
// in *number; false for any other name. Inline: a scan reads every name so.
inline bool ParseEntryNameNumber(QByteArrayView raw, std::uint64_t* number = nullptr) {
    if (raw.size() != kEntryNameLength ||
        std::memcmp(raw.data() + kEntryNameDigits, ".drf", 4) != 0) {
        return false;
    }
    std::uint64_t v = 0;
    for (qsizetype i = 0; i < kEntryNameDigits; ++i) {
        const char c = raw[i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + std::uint64_t(c - '0');
    }
    if (number) {
        *number = v;
    }
    return true;
}

// The name of that form for a number below 10^14.
inline void FormatEntryName(std::uint64_t number, char (&out)[kEntryNameLength]) {
    for (qsizetype i = kEntryNameDigits - 1; i >= 0; --i) {
        out[i] = char('0' + number % 10);
        number /= 10;
    }
    std::memcpy(out + kEntryNameDigits, ".drf", 4);
}
QByteArray EntryNameOfNumber(std::uint64_t number);

// The fields of a name of that form whose digits are a real date and time:
// year 0001-9999, month 01-12, a day of that month, hour 00-23, minute and
// second 00-59. Nothing for any other name.
std::optional<EntryNameFields> ParseEntryName(QStringView name,
                                              EntryExtension extension = EntryExtension::Lower);

// The day a name begins with: eight ASCII digits of a real date
// (yyyymmdd), whatever follows them; nothing for any other name.
std::optional<QDate> EntryNameDay(QStringView name);

// The wall-clock seconds of a date and time; nothing for an invalid one.
std::optional<qint64> WallSeconds(const QDate& date, const QTime& time);
// The local wall-clock time of an instant (seconds since the epoch).
std::optional<qint64> LocalWallSeconds(time_t instant);
QDate WallDate(qint64 seconds);
// The day of a wall-clock time, counted from 1970-01-01 (negative before).
qint64 WallDay(qint64 seconds);

// 0001-01-01 00:00:00 and 9999-12-31 23:59:59, the first and the last time
// a name can hold.
qint64 FirstNameSeconds();
qint64 LastNameSeconds();

// The time a real entry name holds (see ParseEntryName).
std::optional<qint64> EntryNameSeconds(QStringView name,
                                       EntryExtension extension = EntryExtension::Lower);
// yyyymmddhhmmss.drf for a time from FirstNameSeconds to LastNameSeconds.
QByteArray EntryFileName(qint64 seconds);

// The wall-clock time the local clock shows at seconds: the same time, or,
// for one that the change to daylight-saving time skips, the time as far
// past the gap (as mktime gives it for tm_isdst = -1: 02:30 on a day whose
// clocks go from 02:00 to 03:00 becomes 03:30). Nothing when the C library
// cannot place the time.
std::optional<qint64> SettleLocal(qint64 seconds);

// Whether the local clock shows the wall-clock time seconds: false only for
// a time that a change to daylight-saving time skips (the same times that
// SettleLocal moves). It asks the C library only for the local time of
// instants, from the zone it loaded once: no call reads the zone's file, so
// a list of many entries costs no time-zone lookup per entry.
bool LocalClockShows(qint64 seconds);

// Whether name is a real entry name (any letter case of ".drf") whose time
// the local clock shows: the names that have an ISO date and time to give.
bool EntryNameOnLocalClock(const QString& name);

// The local time a name stands for, any letter case of ".drf"; invalid for a
// name of another form and for a time the local clock skips.
QDateTime EntryNameLocalTime(const QString& name);

// "yyyy/mm/dd hh:mm", the date the entry list, the preview and the command
// line show: slices of the name's first twelve characters, whatever they are;
// slices past the end of a foreign name are empty or cut ("abc.drf" gives
// "abc./dr/f :").
QString EntryDisplayDate(const QString& name);
// The display date of the name of a number below 10^14.
QString EntryDisplayDateOfNumber(std::uint64_t number);
// "yyyy/mm/dd hh:mm:ss" for a name of the program's form, whatever its
// digits; the name itself for any other.
QString EntryDisplayTime(const QString& name);
// "yyyy/mm/dd" from the name's first eight characters, the date the HTML
// diary page shows.
QString EntryPageDate(const QString& name);
// Characters from..from+length-1 of name, counted from 1 in code points;
// empty when from lies past the end, cut short at the end. A lone surrogate
// (a byte of a name that is not UTF-8) shows as U+FFFD.
QString EntryNameSlice(const QString& name, int from, int length);

// "yyyy-MM-dd" and "HH:mm:ss" of a real entry name, any letter case of
// ".drf"; empty for any other name.
QString EntryIsoDate(const QString& name);
QString EntryIsoTime(const QString& name);
// "yyyy-MM-ddTHH:mm:ss" of a real entry name, any letter case of ".drf";
// empty for any other name.
QString EntryIsoDateTime(const QString& name);

// "yyyy/MM/dd" and "yyyy/MM/dd HH:mm:ss" of a wall-clock time.
QString ShownDay(qint64 seconds);
QString ShownTime(qint64 seconds);

// The names a new entry may take, from its own time on: the first, then
// each later second that the local clock shows (the seconds a change to
// daylight-saving time skips are passed over), up to last, which is never
// past LastNameSeconds.
class EntryNameProbe {
  public:
    EntryNameProbe(qint64 first, qint64 last);

    // The name to try at the attempt-th try (0 the first); once every
    // second up to last has been given, the last one again. Attempts come
    // in rising order.
    QByteArray NameAt(int attempt);
    // How many tries reach last.
    int Attempts() const;
    // Whether the names end at 9999-12-31 23:59:59 rather than where the
    // caller stopped them.
    bool EndsAtLastName() const { return last_ == LastNameSeconds(); }

  private:
    qint64 first_;
    qint64 last_;
    qint64 tried_;
    int step_ = 0;
    bool allTried_ = false;
};
