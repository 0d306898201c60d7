#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// One entry read from another diary program's files.
struct ImportEntry {
    QDateTime when;  // local time
    QString title;   // one line
    QString body;    // lines ended by LF, without a last line end
    // Where the entry comes from, for messages: 「2011-02.txt の 14日」.
    QString where;
    // Line of the title and of the body's first line in the text that where
    // names; 0 when title or body is a field of its own (lines are then
    // counted within it).
    int titleLine = 0;
    int bodyLine = 0;
};

// Something in the source that cannot become an entry.
struct ImportProblem {
    QString where;
    QString what;
};

struct ImportSource {
    std::vector<ImportEntry> entries;
    std::vector<ImportProblem> problems;
    int emptySkipped = 0;  // entries with no text at all
    QString error;         // the source as a whole cannot be read
};

// RedNotebook's data folder (or one of its month files): YYYY-MM.txt, YAML
// that maps each day of the month to its text (and categories).
ImportSource ReadRedNotebook(const QString& path);
// The file that `jrnl --export json` writes.
ImportSource ReadJrnlJson(const QString& path);
// A folder of UTF-8 or CP932 text files, one entry each: the first line is
// the title. Dated from a date in the file's name, else its modification
// time.
ImportSource ReadTextFolder(const QString& path);

// The bytes of one source file of at most the entry reading limit; nothing,
// with the problem noted under `where` (tooLarge says what is wrong with a
// larger one), when it cannot be read or is larger.
std::optional<QByteArray> ReadSourceFile(const QString& path, const QString& where,
                                         const QString& tooLarge, ImportSource& source);

// Sets title and body from a whole text: leading blank lines are passed
// over, the first line is the title, the rest (without trailing blank
// lines) the body. firstLine is the number of the text's first line.
void SplitTitleAndBody(const QString& text, int firstLine, ImportEntry& entry);
