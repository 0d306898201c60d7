#include "cli/entry_text.h"

#include <fcntl.h>
#include <QJsonValue>
#include <algorithm>

#include "cli/entry_stream.h"
#include "diary/files/entry_file.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"

namespace {

// Position of the next CR or LF at or after from, or -1; the same line
// ends as SplitLines finds in the file's bytes (CP932 trail bytes are never
// CR or LF, and each one decodes to one unit).
qsizetype NextBreak(QStringView text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            return i;
        }
    }
    return -1;
}

qsizetype BreakLength(QStringView text, qsizetype at) {
    return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
}

EntryText EntryOf(const QString& name, const QByteArray& bytes, const EntryStamp& stamp) {
    EntryText entry;
    entry.name = name;
    if (!EntrySizeFits(stamp.size) || !EntrySizeFits(bytes.size())) {
        entry.tooLarge = std::max<qint64>(stamp.size, bytes.size());
        return entry;
    }
    // The whole file decoded in one pass, then cut into its lines.
    const QString text = DecodeCp932(bytes);
    const QStringView view(text);
    qsizetype end = NextBreak(view, 0);
    if (end < 0) {
        entry.title = text;
        return entry;
    }
    entry.title = view.first(end).toString();
    qsizetype start = end + BreakLength(view, end);
    while (start < view.size()) {
        end = NextBreak(view, start);
        if (end < 0) {
            entry.bodyLines.append(view.sliced(start).toString());
            break;
        }
        entry.bodyLines.append(view.sliced(start, end - start).toString());
        start = end + BreakLength(view, end);
    }
    return entry;
}

// Two bytes past the limit: a read cut there still ends past it when the
// cut drops half a character.
EntryText OpenedText(const QString& name, const OpenedEntry& opened, bool sealed) {
    if (!opened.Ok()) {
        EntryText entry;
        entry.name = name;
        entry.error = opened.error;
        entry.tooLarge = opened.tooLarge ? opened.stamp.size : 0;
        return entry;
    }
    EntryStamp stamp = opened.stamp;
    if (sealed) {
        stamp.size = opened.bytes.size();  // the plain entry's, not the message's
    }
    return EntryOf(name, opened.bytes, stamp);
}

}  // namespace

EntryText ReadEntryText(const EntryStore& store, const QString& name) {
    return OpenedText(name, store.OpenEntry(name, kEntrySizeLimit + 2), store.Encrypted());
}

QString UnopenedEntryText(const EntryStore& store, const EntryText& entry) {
    OpenedEntry opened;
    opened.error = entry.error;
    return store.OpenFailure(entry.name, opened);
}

EntryText EntryTextOf(const QString& name, const QByteArray& bytes) {
    EntryStamp stamp;
    stamp.size = bytes.size();
    return EntryOf(name, bytes, stamp);
}

EntryText ReadEntryTextAt(int dirfd, const QByteArray& file, const QString& name,
                          const EntrySealing& sealing) {
    if (file.isEmpty()) {
        return EntryOf(name, {}, {});
    }
    return OpenedText(
        name,
        OpenEntryFile(dirfd, file.constData(), kEntrySizeLimit + 2, ReadUntil::Limit, sealing),
        sealing.sealed);
}

QString TooLargeEntryText(const EntryStore& store, const QString& name, qint64 size,
                          const QString& refusal) {
    // A name of another form holds no date to show.
    const QString where =
        EntryNameOnLocalClock(name) ? EntryDisplayDate(name) + QStringLiteral("、") + name : name;
    return QStringLiteral("「%1」(%2) は%3。%4。")
        .arg(store.ReadEntryTitle(name), where, refusal, EntryTooLargeReason(size));
}

QString TooLargeEntriesText(const EntryStore& store, const std::vector<TooLargeEntry>& entries,
                            const QString& refusal) {
    constexpr size_t kNamed = 10;
    QStringList lines;
    for (size_t i = 0; i < entries.size() && i < kNamed; ++i) {
        lines.append(TooLargeEntryText(store, entries[i].name, entries[i].size, refusal));
    }
    if (entries.size() > kNamed) {
        lines.append(
            QStringLiteral("ほかに %1 件の日記が大きすぎます。").arg(entries.size() - kNamed));
    }
    return lines.join(u'\n');
}

std::vector<TooLargeEntry> TooLargeEntries(const SearchSource& source) {
    std::vector<TooLargeEntry> found;
    // The states are taken several at a time, as the entries are read.
    StreamEntries(
        source,
        [](const StreamEntry& at, StreamBlock& block) {
            if (at.file.isEmpty()) {
                return;
            }
            const EntryStamp stamp = StampEntryFile(at.dirfd, at.file.constData());
            if (!EntrySizeFits(stamp.size)) {
                block.tooLarge.push_back({at.name, stamp.size});
            }
        },
        [&found](StreamBlock& block) {
            found.insert(found.end(), block.tooLarge.begin(), block.tooLarge.end());
            return true;
        },
        StreamOptions{.blockSize = 256});
    return found;
}

QJsonObject EntryJson(const QString& name, const QString& title) {
    // A name whose time the local clock skips gives no date or time.
    const bool dated = EntryNameOnLocalClock(name);
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("date"), dated ? QJsonValue(EntryIsoDate(name)) : QJsonValue());
    object.insert(QStringLiteral("time"), dated ? QJsonValue(EntryIsoTime(name)) : QJsonValue());
    object.insert(QStringLiteral("title"), title);
    return object;
}

QString ListLine(const QString& name, const QString& title) {
    return EntryDisplayDate(name) + QStringLiteral("  ") + title;
}
