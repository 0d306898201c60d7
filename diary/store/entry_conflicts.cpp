/*
 * Finds the entries that have conflict copies and describes each text of a conflict for display.
 * ListConflicts groups the copies by the entry name they derive from and reads the entry and its
 * copies through ReadText. Nothing is cached here: ConflictOf builds the whole list again and
 * picks one conflict out of it.
 */
#include "diary/store/entry_conflicts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QDateTime>
#include <QFile>
#include <map>

#include "diary/listing/entry_list.h"
#include "diary/store/entry_store.h"

namespace {

ConflictText ReadText(const EntryStore& store, const QString& name) {
    ConflictText text;
    text.name = name;
    const QByteArray path = store.LocalPath(name);
    struct stat st {};
    // Anything but a regular file returns with only the name set: exists is false, written is 0
    // and copy is empty, so its label has neither a date nor a computer.
    if (stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return text;
    }
    text.exists = true;
    text.written = qint64(st.st_mtime);
    text.title = store.TitleOfFile(AT_FDCWD, path.constData(), &text.stamp);
    text.copy = ParseConflictCopy(QFile::encodeName(name));
    return text;
}

}  // namespace

std::vector<EntryConflict> ListConflicts(const EntryStore& store) {
    const ConflictCopies copies = store.ReadConflictCopies();
    std::map<QByteArray, std::vector<QByteArray>> byRoot;
    for (const QByteArray& copy : copies.All()) {
        // The map's key order gives the ascending order of the result, and copies under one root
        // keep the order All() gave them.
        byRoot[ConflictRoot(copy)].push_back(copy);
    }
    std::vector<EntryConflict> conflicts;
    for (const auto& [root, names] : byRoot) {
        EntryConflict conflict;
        // The entry is read even when its file is gone; the conflict is then listed with exists
        // false.
        conflict.entry = ReadText(store, QFile::decodeName(root));
        for (const QByteArray& copy : names) {
            conflict.copies.push_back(ReadText(store, QFile::decodeName(copy)));
        }
        conflicts.push_back(std::move(conflict));
    }
    return conflicts;
}

std::optional<EntryConflict> ConflictOf(const EntryStore& store, const QString& name) {
    // Both sides are reduced to the root, so a copy's name finds the same conflict as its entry's
    // name.
    const QByteArray root = ConflictRoot(QFile::encodeName(name));
    for (EntryConflict& conflict : ListConflicts(store)) {
        if (QFile::encodeName(conflict.entry.name) == root) {
            return std::move(conflict);
        }
    }
    return std::nullopt;
}

QString ConflictTextLabel(const ConflictText& text) {
    // The time is shown in the local time zone; 0 stands for unknown.
    QString label = text.written > 0 ? QDateTime::fromSecsSinceEpoch(text.written)
                                               .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) +
                                           QStringLiteral(" に書いた版")
                                     : QStringLiteral("書いた日時のわからない版");
    if (text.copy && !text.copy->computer.isEmpty()) {
        label += text.copy->tool == SyncTool::Syncthing ? QStringLiteral("（端末 %1 の版と競合）")
                                                        : QStringLiteral("（%1 で競合）");
        // The text before the mark is a formatted date or fixed words, so %1 in the added part is
        // the only place arg() can fill.
        label = label.arg(QString::fromUtf8(text.copy->computer));
    }
    return label;
}

QString SyncToolName(SyncTool tool) {
    switch (tool) {
        case SyncTool::Syncthing:
            return QStringLiteral("Syncthing");
        case SyncTool::Nextcloud:
            return QStringLiteral("Nextcloud");
        case SyncTool::Dropbox:
            return QStringLiteral("Dropbox");
    }
    return {};
}
