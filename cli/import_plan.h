#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "cli/import_source.h"

class EntryStore;

// What an import is going to write, worked out before anything is written.
struct ImportPlan {
    struct Entry {
        QDateTime when;
        QString title;
        QString body;  // line ends CR LF, as the entry file holds it
    };
    std::vector<Entry> toAdd;  // oldest first
    int alreadyThere = 0;      // the same text on the same day is in the diary
    int replaced = 0;          // characters written as 〓
    // Entries that cannot be taken as they are, and why (a character
    // CP932 cannot hold, with its place), besides the source's problems.
    std::vector<ImportProblem> refused;
};

// The character written for one that CP932 cannot hold.
inline constexpr char16_t kGetaMark = u'〓';

// Compares each entry with the diary's entries of its day (listing is a
// listing of store): an entry whose text one of them already holds is
// counted there, not added again; as many copies as the source holds on a
// day are kept. With replaceUnencodable, characters CP932 cannot hold
// become 〓; without, an entry holding one is refused.
ImportPlan PlanImport(const EntryStore& store, const QStringList& listing,
                      const ImportSource& source, bool replaceUnencodable);
