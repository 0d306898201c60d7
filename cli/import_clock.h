#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

// An entry's name holds the local date and time as the clock on the wall
// shows it. An import counts such times in seconds of a calendar without
// zones, every day 86,400 of them, so that a time the local zone skips when
// daylight-saving time begins can still be held, looked at and moved.

// A taken name moves an entry on by a second at a time, at most this many
// seconds past its own time (as a new entry's save does).
inline constexpr qint64 kImportSecondsAhead = 3600;

// The wall-clock seconds of a date and time; nothing for an invalid one.
std::optional<qint64> WallSeconds(const QDate& date, const QTime& time);
// The local wall-clock time of an instant (seconds since the epoch).
std::optional<qint64> LocalWallSeconds(time_t instant);
QDate WallDate(qint64 seconds);

// 9999-12-31 23:59:59, the last time a name of the program's form can hold.
qint64 LastNameSeconds();
// 0001-01-01 00:00:00, the first.
qint64 FirstNameSeconds();

// yyyymmddhhmmss.drf for a time between the first and the last.
QByteArray EntryFileName(qint64 seconds);
// The time that a name of the program's own form (fourteen digits of a valid
// date and time, ".drf") holds; nothing for any other name.
std::optional<qint64> EntryNameSeconds(QStringView name);

// The wall-clock time the local clock shows at seconds: the same time, or,
// for one that the change to daylight-saving time skips, the time as far
// past the gap (as mktime gives it for tm_isdst = -1: 02:30 on a day whose
// clocks go from 02:00 to 03:00 becomes 03:30). Nothing when the C library
// cannot place the time.
std::optional<qint64> SettleLocal(qint64 seconds);

// "yyyy/MM/dd" and "yyyy/MM/dd HH:mm:ss" of a wall-clock time.
QString ShownDay(qint64 seconds);
QString ShownTime(qint64 seconds);

// The day of a wall-clock time, counted from 1970-01-01 (negative before).
qint64 WallDay(qint64 seconds);
