#pragma once

#include <QByteArray>
#include <QString>

#include "diary/listing/entry_list.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"

// An entry file read for editing, in the form the edit boxes take it. An
// edit that changes nothing gives the file's bytes back exactly; only lone
// LF or CR line ends become CR LF, which the user is told first.
struct EditableEntry {
    bool ok = false;
    QString error;  // why it cannot be edited, in Japanese, ready to show

    QString name;   // listing name
    QString title;  // line 1
    // The lines after the first, joined by "\n", without the line end that
    // closes the file.
    QString body;
    bool loneLineEnds = false;  // some lines end in LF or CR alone
    EntryStamp stamp;           // the file as it was read

    // How the file's lines are closed, kept so that an unchanged text gives
    // the same bytes: whether line 1 has a line end after it, and whether the
    // last line has one.
    bool titleEnded = false;
    bool lastLineEnded = false;
};

// Reads the entry for editing. Not ok when editing could change bytes the
// user does not touch: bytes CP932 cannot decode, characters that would not
// be written back as they were, NUL bytes, or a file longer than the
// reading limit; nor when the file cannot be read.
EditableEntry ReadEntryForEdit(const EntryStore& store, const QString& name);

// The file an edit gives: title and body (line breaks "\n") in CP932 with
// CR LF line ends, closed as the original was.
Cp932Encoded EditedEntryBytes(const EditableEntry& entry, const QString& title,
                              const QString& body);

struct EditSaveResult {
    WriteResult write;  // on success, fileName is the entry's own name
    // The file is not as it was read (changed, replaced or gone): nothing
    // was written.
    bool changedOnDisk = false;
};

// Writes the edited entry back under its own name, whole or not at all, and
// only while the file is still as ReadEntryForEdit found it.
EditSaveResult SaveEditedEntry(EntryStore& store, const EditableEntry& entry, const QString& title,
                               const QString& body);
