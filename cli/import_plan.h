#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "cli/import_source.h"

class EntryStore;

// What an import is going to write, worked out before anything is written.
struct ImportPlan {
    struct Entry {
        qint64 at = 0;      // wall-clock seconds (cli/import_clock.h) of the name it takes
        qint64 lastAt = 0;  // the latest name it may move on to, should at be taken meanwhile
        QByteArray bytes;   // the entry file's bytes
        QString where;
        QStringList pictures;  // to copy in beside it (ImportEntry::pictures)
    };
    std::vector<Entry> toAdd;  // by name, oldest first
    int alreadyThere = 0;      // an entry file holds exactly these bytes already
    int replaced = 0;          // characters written as 〓
    // Entries to add whose own time the local clock skips (the change to
    // daylight-saving time), each moved on past the gap.
    struct Moved {
        QString where;
        qint64 from = 0;
        qint64 to = 0;
    };
    std::vector<Moved> moved;
    // Entries that cannot be taken as they are, and why (a character
    // CP932 cannot hold, with its place; no free name), besides the
    // source's problems.
    std::vector<ImportProblem> refused;
};

// The character written for one that CP932 cannot hold.
inline constexpr char16_t kGetaMark = u'〓';

// Plans where each entry goes (listing is a listing of store). An entry
// takes the name of its own time, or, when that is taken, the next free
// second up to kImportSecondsAhead later, never past 9999-12-31 23:59:59.
// An entry is already there when an entry file holds its exact bytes at a
// time it could have been given so (its own time and the hour after it,
// across midnight too) or on its day; each file stands for one entry only,
// so that as many copies are kept as the source holds. Entries in the
// source at one second therefore come back to the names a first import
// gave them, and an import run again, after a finished or a broken run,
// adds only what is missing. With replaceUnencodable, characters CP932
// cannot hold become 〓; without, an entry holding one is refused.
ImportPlan PlanImport(const EntryStore& store, const QStringList& listing,
                      const ImportSource& source, bool replaceUnencodable);
