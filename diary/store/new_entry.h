#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

#include "diary/files/entry_file.h"
#include "diary/store/entry_store.h"

class SettingsStore;

// The save of a new entry, the same from the new entry window and from the
// command line.

// The one size limit of an entry file, in bytes (16 MiB), as it lies on
// disk (CP932, CR LF). Nothing the program writes as an entry is larger (a
// new entry, an edit, the command line's new and import), and nothing reads
// a part of a larger one as if it were the whole: the edit window does not
// open it, and show, search and export name it and stop. It is the limit the
// store reads entry files to.
inline constexpr qsizetype kEntrySizeLimit = kEntryReadLimit;

// Whether an entry file of this many bytes is within kEntrySizeLimit.
constexpr bool EntrySizeFits(qsizetype fileBytes) {
    return fileBytes <= kEntrySizeLimit;
}

// "日記が大きすぎます（Shift_JIS で 17,000,000 バイト）。1 件の日記は 16 MB
// （16,777,216 バイト）までです": why an entry of fileBytes is refused, without
// a final "。", ready to follow "日記を保存できませんでした。" or a place.
QString EntryTooLargeReason(qsizetype fileBytes);
// "1 件の日記は 16 MB（16,777,216 バイト）までです".
QString EntrySizeLimitText();
// The refusal of a save whose file would be fileBytes long, ready to show.
QString EntryTooLargeText(qsizetype fileBytes);

// The body an entry file holds for a text whose lines end in LF (as a text
// box gives them), CR LF or CR: every line end becomes CR LF.
QString EntryBodyFromText(const QString& text);

// Writes one new entry file: the title, CR LF, the body with its line ends
// made CR LF, CR LF, in CP932, named from the local time, or from when when
// it holds a date and a time (an entry for another day: a time the local
// clock skips moves past the gap); the next free second when that name is
// taken. Nothing is written when a character cannot be stored, the file
// would be larger than kEntrySizeLimit or it cannot be written; the result
// says why.
WriteResult SaveNewEntry(EntryStore& store, const QString& title, const QString& bodyText,
                         const QDateTime& when = {});

// The moment a new entry for day is named from: time, or without one the
// present time of day (to the second). A time the local clock skips keeps
// its date and time (the save moves it past the gap).
QDateTime EntryMomentOn(const QDate& day, const std::optional<QTime>& time);

// Whether an entry named from when would lie after now (the question asked
// before such a save). An invalid when is the present.
bool EntryMomentInFuture(const QDateTime& when, const QDateTime& now);

// The last step of a save: lasttime becomes when, "yyyy/mm/dd hh:mm:ss".
// Gives false when the value could not be stored.
bool RecordLastSave(SettingsStore& settings, const QDateTime& when);

// "yyyy/mm/dd hh:mm:ss", the form the lasttime setting holds.
QString LastTimeStamp(const QDateTime& when);

// Why a save wrote nothing, ready to show: the store's reason or, when
// characters the diary's code page cannot hold are the cause, each of them
// with its code point (some are invisible).
QString SaveRefusalText(const WriteResult& result);

// The entry is on disk but the time of the save could not be recorded.
QString LastTimeFailedText(const QString& settingsPath);

// 「😀」(U+1F600)、「 」(U+00A0): the first twenty characters of chars, then
// how many more there are.
QString DescribeCharacters(const QString& chars);
