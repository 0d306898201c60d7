#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One entry read from another diary program's files.
struct ImportEntry {
    qint64 when = 0;  // wall-clock seconds (cli/import_clock.h), as the source gives them
    QString title;    // one line
    QString body;     // lines ended by LF, without a last line end
    // Where the entry comes from, for messages: 「2011-02.txt の 14日」.
    QString where;
    // Line of the title and of the body's first line in the text that where
    // names; 0 when title or body is a field of its own (lines are then
    // counted within it).
    int titleLine = 0;
    int bodyLine = 0;
    // The entry has no body line at all: its file is the title line alone
    // (body is then empty), as against an empty body, which is one line.
    bool bodyless = false;
    // An entry file of this program's own (yyyymmddhhmmss.drf) is already
    // an entry: its bytes are taken as they are, and title and body are
    // not used.
    std::optional<QByteArray> fileBytes;
    // Pictures the source links from the entry (full paths of files that
    // exist), copied in beside the entry when it is written.
    QStringList pictures;
};

// Something in the source that cannot become an entry, or a remark on it.
struct ImportProblem {
    QString where;
    QString what;
};

struct ImportSource {
    std::vector<ImportEntry> entries;
    // What cannot be taken: while there is any, nothing is written.
    std::vector<ImportProblem> problems;
    // What the source holds that is no entry and is left out, and why
    // (hidden files, folders, pipes): named in the report, refusing nothing.
    std::vector<ImportProblem> leftOut;
    // How something was read where it could be read in more than one way.
    std::vector<ImportProblem> notes;
    int emptySkipped = 0;  // entries with no text at all
    QString error;         // the source as a whole cannot be read
};

// Largest source files read: a RedNotebook month and a text file are at
// most what an entry may hold; a jrnl export holds the whole journal.
inline constexpr qsizetype kMonthFileLimit = 16 * 1024 * 1024;
inline constexpr qsizetype kTextFileLimit = 16 * 1024 * 1024;
inline constexpr qsizetype kJrnlFileLimit = 64 * 1024 * 1024;

// RedNotebook's data folder (or one of its month files): YYYY-MM.txt, YAML
// that maps each day of the month to its text (and categories). The
// pictures a day's text links ([""/path/photo"".jpg], file: addresses too)
// come along with its entries.
ImportSource ReadRedNotebook(const QString& path);
// jrnl's journal file (its plain text, as `jrnl --format txt` also writes
// it) or its JSON export (`jrnl --format json`, older `--export json`),
// told apart by their content. An encrypted journal is refused, saying how
// jrnl decrypts it.
ImportSource ReadJrnl(const QString& path);
// Whether text has a line that begins like jrnl's header "[2024-...] ".
bool LooksLikeJrnlJournal(const QString& text);
// The entries of a jrnl journal file's text (fileName for messages).
void ReadJrnlJournal(const QString& fileText, const QString& fileName, ImportSource& source);
// A folder of UTF-8 or CP932 text files, one entry each: the first line is
// the title. Dated from a heading of jrnl's or this program's exports that
// opens the file, else a date in the file's name, else its modification
// time. This program's own entry files are taken byte for byte.
ImportSource ReadTextFolder(const QString& path);

// A source file read whole, or why it was not.
struct SourceFile {
    std::optional<QByteArray> bytes;
    bool tooLarge = false;
    QString error;  // why it could not be read, when it was not too large
};

// The bytes of the file at path (relative to dirfd, or AT_FDCWD; links
// followed), at most limit of them. Only a regular file is read: a FIFO, a
// device, a socket or a folder is refused at once, before it is opened and
// again on the open descriptor, so that nothing can block the import. A file
// larger than limit is refused as too large without being read.
SourceFile ReadBoundedFile(int dirfd, const QByteArray& path, qsizetype limit);

// "16 MiB": a limit as the messages name it.
QString SizeLimitText(qsizetype limit);

// ReadBoundedFile, with a file that cannot be read noted as a problem under
// where (tooLarge begins the message for one larger than limit).
std::optional<QByteArray> ReadSourceFile(int dirfd, const QByteArray& path, const QString& where,
                                         qsizetype limit, const QString& tooLarge,
                                         ImportSource& source);

// Japanese reason for errno err when a source file cannot be read.
QString ReadErrorReason(int err);
// Why a file of this kind (st_mode) is not read; empty for a regular file.
QString FileKindReason(unsigned mode);

// Sets title and body from a whole text: leading blank lines are passed
// over, the first line is the title, the rest (without trailing blank
// lines) the body. firstLine is the number of the text's first line.
void SplitTitleAndBody(const QString& text, int firstLine, ImportEntry& entry);
