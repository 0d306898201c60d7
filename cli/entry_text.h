#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

#include "diary/crypto/crypto_error.h"

class EntryStore;
struct EntrySealing;
struct SearchSource;

// One entry as the command line shows and exports it.
struct EntryText {
    QString name;
    QString title;
    QStringList bodyLines;  // every line after the title
    // The size in bytes of a file larger than kEntrySizeLimit, of which
    // nothing was taken (title and body are empty); 0 for an entry read whole.
    qint64 tooLarge = 0;
    // An encrypted entry that could not be opened (nothing taken), and why.
    CryptoError error = CryptoError::None;
    // The body as it was typed: its lines joined by LF.
    QString Body() const { return bodyLines.join(u'\n'); }
};
// The entry read whole, or nothing of it when the file is larger than
// kEntrySizeLimit (tooLarge says so).
EntryText ReadEntryText(const EntryStore& store, const QString& name);
// The same for the entry file `file` in the folder open as dirfd (an empty
// file name reads as a file that cannot be read). Any thread may call it.
EntryText ReadEntryTextAt(int dirfd, const QByteArray& file, const QString& name,
                          const EntrySealing& sealing);

// The same for the bytes an entry file holds (an encrypted entry's,
// decrypted in memory).
EntryText EntryTextOf(const QString& name, const QByteArray& bytes);

// Why entry (error set) could not be opened, naming its file.
QString UnopenedEntryText(const EntryStore& store, const EntryText& entry);

// An entry left alone because its file is larger than kEntrySizeLimit.
struct TooLargeEntry {
    QString name;
    qint64 size = 0;
};

// 「晴れ」(2003/05/14 21:07、20030514210709.drf) は<refusal>。日記が大きすぎます
// ...: why an entry too large for the command is left alone, naming it by
// its title, date and file name. refusal: 表示できません and the like.
QString TooLargeEntryText(const EntryStore& store, const QString& name, qint64 size,
                          const QString& refusal);

// The same for each of entries, a line each; the first ten, then how many
// more there are.
QString TooLargeEntriesText(const EntryStore& store, const std::vector<TooLargeEntry>& entries,
                            const QString& refusal);

// The entries of source whose files are larger than kEntrySizeLimit, from
// their state alone, newest first. Any thread may look while another
// searches the same source.
std::vector<TooLargeEntry> TooLargeEntries(const SearchSource& source);

// name, date ("2003-05-14") and time ("21:07:09") from the name (null for a
// name of another form), and title.
QJsonObject EntryJson(const QString& name, const QString& title);

// "2003/05/14 21:07  晴れ": a line of the list.
QString ListLine(const QString& name, const QString& title);
