#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "cli/entry_text.h"
#include "cli/export_remarks.h"
#include "diary/listing/entry_opening.h"
#include "diary/search/entry_search.h"

struct SearchSource;

// What the entries of one block gave: their output, in order, those found
// too large to be read whole, and remarks on them.
struct StreamBlock {
    QByteArray bytes;
    std::vector<TooLargeEntry> tooLarge;
    // What the entries' format cannot hold, for an export's summary.
    ExportRemarks remarks;
    // Encrypted entries that could not be opened.
    std::vector<UnopenedEntry> unopened;
};

// One entry to be read: its file (name relative to the diary folder's
// descriptor dirfd; empty when it cannot be opened there), its listing
// name, and its place in the order read (newest first unless
// StreamOptions::oldestFirst; 0 is the first entry read).
struct StreamEntry {
    int dirfd = -1;
    const QByteArray& file;
    const QString& name;
    qsizetype position = 0;
    // How file is read (an encrypted diary's: OpenEntryFile decrypts it).
    const EntrySealing& sealing;
};

struct StreamOptions {
    // Entries a helper reads in one go: few enough that the blocks of a
    // diary of large entries stay small, enough that handing them over
    // costs little beside the reads.
    qsizetype blockSize = 16;
    int threads = 0;  // 0: one per processor core
    // Blocks read ahead of the one handed over last, at most; 0: two per
    // thread. Memory follows this window, not the diary.
    int window = 0;
    // The entries oldest first, for formats that list them so.
    bool oldestFirst = false;
};

// Reads the entries of source newest first (or oldest first) on helper threads; read() turns
// each one into its part of the block. The blocks go to deliver() on the
// calling thread in order, each once, as soon as it and every block before
// it are read; deliver() may take their bytes. When deliver() gives false
// the stream ends and deliver() is not called again.
void StreamEntries(const SearchSource& source,
                   const std::function<void(const StreamEntry& entry, StreamBlock& block)>& read,
                   const std::function<bool(StreamBlock& block)>& deliver,
                   const StreamOptions& options = {});
