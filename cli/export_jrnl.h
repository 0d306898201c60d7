#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "cli/entry_stream.h"
#include "cli/entry_text.h"
#include "cli/export_remarks.h"

class EntryStore;

// The exports jrnl reads or writes itself, oldest entry first, in UTF-8
// with LF line ends. Names that hold no date and time are left out (and
// remarked on); a title that begins with ★ is jrnl's star.
enum class JrnlFormat {
    // jrnl's journal file, which `jrnl --import --file F` takes in: for each
    // entry "[yyyy-mm-dd hh:mm:ss AM] title" (jrnl's default time format,
    // seconds kept; " *" after a starred title), the body's lines, and a
    // blank line before the next entry. A body line that jrnl would take
    // for the header of another entry gets a space before it.
    Journal,
    // What `jrnl --format json` writes: {"tags": {tag: entries}, "entries":
    // [{"title", "body", "date", "time" (hh:mm), "tags", "starred"}, ...]},
    // as Python's json.dumps(indent=2) lays it out, ASCII with \u escapes.
    // Tags are what jrnl finds in the text (@word, #word, in small
    // letters), in the order they first appear. The file's tags come first,
    // so the entries are read twice.
    Json,
};

// Gives the export to write() piece by piece as the entries are read, as
// StreamExport does (the same handling of entries too large, and of
// write() giving false); remarks gets what jrnl's format cannot hold.
void StreamJrnlExport(JrnlFormat format, const EntryStore& store, const QStringList& names,
                      std::vector<TooLargeEntry>& tooLarge, ExportRemarks& remarks,
                      const std::function<bool(QByteArrayView bytes)>& write,
                      const StreamOptions& options = {});

// The tags jrnl finds in an entry's text, in small letters, each once, in
// order of appearance.
QStringList JrnlTags(const QString& text);

// A body line that jrnl could read as the header of an entry: "[", at least
// seven characters of which none is "]", "] " (jrnl tries any such text as
// a date, and reads much as one).
bool LooksLikeJrnlHeader(QStringView line);
