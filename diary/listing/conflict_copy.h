#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstdint>
#include <optional>

#include "diary/listing/entry_listing.h"

// The copies a sync tool keeps when two computers changed one file before
// they met. Each tool names its copy after the file, with a mark before the
// last extension (or at the end of a name without one):
//
//   Syncthing  NAME.sync-conflict-YYYYMMDD-HHMMSS[-DEVICE].EXT
//   Nextcloud  NAME (conflicted copy [USER ]YYYY-MM-DD HHMMSS).EXT
//   Dropbox    NAME (HOST's conflicted copy YYYY-MM-DD).EXT
//
// so that "20260102030405.drf" has the copy
// "20260102030405.sync-conflict-20260103-101112-ABCDEFG.drf", and
// "x.drf.gpg" has "x.drf.sync-conflict-20260103-101112-ABCDEFG.gpg". The
// same reading serves every file the program keeps, entries or not.

enum class SyncTool { Syncthing, Nextcloud, Dropbox };

struct ConflictCopyName {
    // The name the copy stands beside: the name with this one mark taken off.
    QByteArray original;
    SyncTool tool = SyncTool::Syncthing;
    // The computer the name gives: Syncthing's short device id of the
    // computer whose change took the file's name (the copy's text gave way
    // to it), or Dropbox's host name; empty when the name gives none.
    // Nextcloud names its user, not a computer.
    QByteArray computer;
    QByteArray user;  // Nextcloud's user, when the name has one
    // The local date and time in the mark, as "yyyy/MM/dd hh:mm:ss" (Dropbox
    // gives the day only, "yyyy/MM/dd"): when the tool made the copy, not
    // when its text was written.
    QByteArray marked;
};

// The mark's parts when name is a sync tool's conflict copy; nothing for any
// other name. The date in the mark must be a real one.
std::optional<ConflictCopyName> ParseConflictCopy(QByteArrayView name);
// The same, without making the parts: the listing asks it of every name
// that is not the program's own.
bool IsConflictCopy(QByteArrayView name);

// The name with every mark taken off (a copy of a copy names the file both
// stand beside); the name itself when it is no copy.
QByteArray ConflictRoot(QByteArrayView name);

// Conflict copies, ascending by their bytes: each copy of a file is found
// from the file's name without looking at the others. The names lie in one
// block, so that a start with thousands of copies makes no array for each.
class ConflictCopies {
  public:
    ConflictCopies() = default;
    explicit ConflictCopies(const QList<QByteArray>& sorted);
    // The names already in one block, as a listing index keeps them: name i
    // is block[starts[i], starts[i + 1]); starts has one more than names.
    ConflictCopies(QByteArray block, QList<std::uint32_t> starts)
        : block_(std::move(block)), starts_(std::move(starts)) {}

    bool IsEmpty() const { return Size() == 0; }
    qsizetype Size() const { return starts_.isEmpty() ? 0 : starts_.size() - 1; }
    QByteArrayView At(qsizetype i) const {
        return QByteArrayView(block_.constData() + starts_.at(i),
                              qsizetype(starts_.at(i + 1) - starts_.at(i)));
    }
    // Every copy, each its own array.
    QList<QByteArray> All() const;
    bool Contains(QByteArrayView name) const;

    // The copies whose root is name, ascending.
    QList<QByteArray> Of(QByteArrayView name) const;
    // Whether name has a copy, or is itself a copy: either way its card
    // carries the mark.
    bool Marks(QByteArrayView name) const;

    bool operator==(const ConflictCopies& other) const;

  private:
    // The first copy not before name.
    qsizetype LowerBound(QByteArrayView name) const;

    QByteArray block_;
    QList<std::uint32_t> starts_;
};

// What a folder's entry names show: every conflict copy is among copies; a
// copy whose root is listed shows as a mark on the root's card rather than
// as an entry of its own, and one whose root is gone shows as an entry, so
// that no text is out of sight.
struct SeparatedListing {
    EntryListing shown;
    ConflictCopies copies;
};
// Costs a look at each name that is not of the program's own form; a folder
// without copies gives its listing back as it is.
SeparatedListing SeparateConflictCopies(const EntryListing& all);
