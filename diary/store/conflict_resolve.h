#pragma once

#include <QString>

class EntryStore;

// Which text of a conflict stays.
enum class ConflictKeep {
    Entry,  // the file under the entry's own name; the copy's text goes to the history
    Copy,   // the copy's text becomes the entry; the entry's text goes to the history
    Both,   // the copy's text becomes an entry of its own, at the next free second
};

struct ResolveResult {
    bool ok = false;
    QString error;     // Japanese, ready to show to the user, on failure
    QString entry;     // the entry's name once resolved
    QString newEntry;  // Both: the name the copy's text took
};

// Resolves the conflict between entry (a listed name, or the name a copy
// stands beside when that file is gone) and copy, one of its conflict
// copies (diary/store/entry_conflicts.h). Nothing is removed without a
// version: the text not kept is kept in the history first, and the copy
// goes only while it is still the file that was read. A change made to
// either file meanwhile leaves both as they are and says so.
ResolveResult ResolveConflict(EntryStore& store, const QString& entry, const QString& copy,
                              ConflictKeep keep);
