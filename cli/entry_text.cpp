#include "cli/entry_text.h"

#include <fcntl.h>
#include <QFile>
#include <QJsonValue>
#include <algorithm>

#include "diary/files/entry_file.h"
#include "diary/files/folder_stream.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"
#include "diary/text/line_reader.h"

EntryText ReadEntryText(const EntryStore& store, const QString& name) {
    EntryText entry;
    entry.name = name;
    // Two bytes past the limit: a read cut there still ends past it when the
    // cut drops half a character.
    EntryStamp stamp;
    const QByteArray bytes = ReadEntryFile(AT_FDCWD, store.LocalPath(name).constData(),
                                           kEntrySizeLimit + 2, ReadUntil::Limit, &stamp);
    if (!EntrySizeFits(stamp.size) || !EntrySizeFits(bytes.size())) {
        entry.tooLarge = std::max<qint64>(stamp.size, bytes.size());
        return entry;
    }
    entry.title = DecodeCp932(FirstLine(bytes));
    for (const QByteArrayView line : SplitLines(AfterFirstLine(bytes))) {
        entry.bodyLines.append(DecodeCp932(line));
    }
    return entry;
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
    const UniqueFd folder = OpenFolder(source.folder);
    if (!folder.Valid()) {
        return found;
    }
    for (qsizetype i = source.names.size() - 1; i >= 0; --i) {
        const QString& name = source.names.at(i);
        const auto raw = source.rawByName.constFind(name);
        const QByteArray file = raw == source.rawByName.cend() ? QFile::encodeName(name) : *raw;
        const EntryStamp stamp = StampEntryFile(folder.Get(), file.constData());
        if (!EntrySizeFits(stamp.size)) {
            found.push_back({name, stamp.size});
        }
    }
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
