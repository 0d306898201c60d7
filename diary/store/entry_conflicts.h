#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "diary/files/file_stamp.h"
#include "diary/listing/conflict_copy.h"

class EntryStore;

// One of the texts of a conflict: the entry under its own name, or a sync
// tool's copy of it.
struct ConflictText {
    QString name;         // the file's name in the folder
    bool exists = false;  // false for an entry whose file is gone
    QString title;
    // When the text was last written (the file's modification time, which
    // sync tools carry over), in seconds since the epoch; 0 when unknown.
    qint64 written = 0;
    EntryStamp stamp;
    // For a copy: what its name tells.
    std::optional<ConflictCopyName> copy;
};

// An entry and the copies sync tools left of it, oldest copy name first.
struct EntryConflict {
    ConflictText entry;
    std::vector<ConflictText> copies;
};

// Every entry with a conflict copy in the folder now, ascending by the
// entry's name. A copy of a copy counts under the entry both stand beside.
std::vector<EntryConflict> ListConflicts(const EntryStore& store);

// The conflict of the entry named so (a listed name, or a copy's name),
// when it has one.
std::optional<EntryConflict> ConflictOf(const EntryStore& store, const QString& name);

// How a text of a conflict is named to the user: "2026/01/03 10:11:12 に
// 書いた版" and, where the copy's name tells the other computer,
// "（端末 ABCDEFG の版と競合）" (Syncthing) or "（taro-pc で競合）" (Dropbox).
QString ConflictTextLabel(const ConflictText& text);

// "Syncthing", "Nextcloud", "Dropbox".
QString SyncToolName(SyncTool tool);
