#pragma once

#include <QDateTime>
#include <QString>

#include "diary/entry_store.h"

class SettingsStore;

// The save of a new entry, the same from the new entry window and from the
// command line.

// The body an entry file holds for a text whose lines end in LF (as a text
// box gives them), CR LF or CR: every line end becomes CR LF.
QString EntryBodyFromText(const QString& text);

// Writes one new entry file: the title, CR LF, the body with its line ends
// made CR LF, CR LF, in CP932, named from the local time (the next free
// second when that name is taken). Nothing is written when a character
// cannot be stored or the file cannot be written; the result says why.
WriteResult SaveNewEntry(EntryStore& store, const QString& title, const QString& bodyText);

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
