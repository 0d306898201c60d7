#include "diary/store/conflict_resolve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

#include "diary/files/entry_file.h"
#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/conflict_copy.h"
#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"

namespace {

QString Failure(const QString& reason) {
    return QStringLiteral("競合を解決できませんでした。%1。").arg(reason);
}

QString ChangedMeanwhile() {
    return Failure(QStringLiteral(
        "読み込んだ後で日記かコピーがほかで変わりました。もう一度開いて確かめてください"));
}

// The name a copy's own entry takes: one second after the entry's for a
// name of the program's form (RestoreEntry moves on while it is taken),
// the entry's own name otherwise (it moves on to "<name>-2.drf").
QByteArray NameAfter(const QByteArray& entry) {
    if (const auto seconds = EntryNameSeconds(QString::fromLatin1(entry))) {
        if (*seconds < LastNameSeconds()) {
            return EntryFileName(*seconds + 1);
        }
    }
    return entry;
}

// Removes the copy while it is still the file that was read, with the
// content it had. Its change time is not compared: keeping it as a version
// by a hard link changes that alone.
int RemoveCopy(int dirfd, const QByteArray& copy, const EntryStamp& read) {
    const EntryStamp now = StampEntryFile(dirfd, copy.constData());
    if (now.device != read.device || now.inode != read.inode || now.size != read.size ||
        now.mtimeNs != read.mtimeNs) {
        return ESTALE;
    }
    if (unlinkat(dirfd, copy.constData(), 0) != 0) {
        return errno;
    }
    fsync(dirfd);
    return 0;
}

}  // namespace

ResolveResult ResolveConflict(EntryStore& store, const QString& entry, const QString& copy,
                              ConflictKeep keep) {
    ResolveResult result;
    const QByteArray copyDisk = store.DiskName(copy);
    const QByteArray entryDisk = store.DiskName(entry);
    if (copyDisk.isEmpty() || !IsConflictCopy(copyDisk) || ConflictRoot(copyDisk) != entryDisk) {
        result.error =
            Failure(QStringLiteral("「%1」は「%2」の競合コピーではありません").arg(copy, entry));
        return result;
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(store.Folder()));
    if (!dir.Valid()) {
        result.error = Failure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    EntryStamp copyStamp;
    const QByteArray copyBytes = ReadEntryFile(dir.Get(), copyDisk.constData(), kEntryReadLimit + 1,
                                               ReadUntil::Limit, &copyStamp);
    if (!copyStamp.Valid()) {
        result.error = Failure(QStringLiteral("競合コピー「%1」が見つかりません").arg(copy));
        return result;
    }
    if (copyStamp.size > kEntryReadLimit || copyBytes.size() != copyStamp.size) {
        result.error = Failure(QStringLiteral("競合コピー「%1」を最後まで読めません").arg(copy));
        return result;
    }
    // An encrypted diary's copy is a message: the entry it becomes is sealed
    // anew from its text, one of its own keeps the file's bytes.
    QByteArray copyText = copyBytes;
    if (store.Encrypted() && keep == ConflictKeep::Copy) {
        const OpenedEntry opened = store.OpenFile(dir.Get(), copyDisk.constData(), kEntryReadLimit);
        if (!opened.Ok()) {
            result.error = Failure(store.OpenFailure(copy, opened).chopped(1));
            return result;
        }
        copyText = opened.bytes;
    }
    const EntryStamp entryStamp = StampEntryFile(dir.Get(), entryDisk.constData());
    result.entry = entry;

    int err = 0;
    switch (keep) {
        case ConflictKeep::Entry: {
            // The copy's text goes to the history of the entry it stands beside.
            const KeepResult kept = store.KeepFileAsVersion(entry, copy);
            if (!kept.Ok()) {
                result.error = Failure(FileErrorReason(FileTask::WriteEntry, kept.error));
                return result;
            }
            err = RemoveCopy(dir.Get(), copyDisk, copyStamp);
            if (err != 0) {
                store.History().Discard(kept.version);
            }
            break;
        }
        case ConflictKeep::Copy: {
            if (entryStamp.Valid()) {
                // The entry's text is kept as a version by the replace.
                bool changed = false;
                const WriteResult written =
                    store.ReplaceEntry(entry, copyText, entryStamp, &changed);
                if (changed) {
                    result.error = ChangedMeanwhile();
                    return result;
                }
                if (!written.ok) {
                    result.error = written.error.isEmpty() ? Failure(QString()) : written.error;
                    return result;
                }
                err = RemoveCopy(dir.Get(), copyDisk, copyStamp);
            } else {
                // No entry under the name: the copy takes it, replacing nothing.
                err = MoveNoReplace(dir.Get(), copyDisk.constData(), dir.Get(),
                                    entryDisk.constData());
                if (err == 0) {
                    fsync(dir.Get());
                }
            }
            break;
        }
        case ConflictKeep::Both: {
            struct stat st {};
            DeletedEntry asEntry;
            asEntry.diskName = NameAfter(entryDisk);
            asEntry.name = QFile::decodeName(asEntry.diskName);
            asEntry.bytes = copyBytes;
            asEntry.bytesKept = true;
            asEntry.mode = fstatat(dir.Get(), copyDisk.constData(), &st, 0) == 0
                               ? unsigned(st.st_mode & 07777)
                               : 0600;
            const RestoreResult restored = store.RestoreEntry(asEntry);
            if (!restored.ok) {
                result.error = restored.error;
                return result;
            }
            result.newEntry = restored.fileName;
            // A copy changed meanwhile stays beside the new entry: every
            // text is still there, and the next look shows the conflict.
            err = RemoveCopy(dir.Get(), copyDisk, copyStamp);
            break;
        }
    }
    if (err == ESTALE) {
        result.error = ChangedMeanwhile();
        return result;
    }
    if (err != 0) {
        result.error = Failure(FileErrorReason(FileTask::WriteEntry, err));
        return result;
    }
    result.ok = true;
    return result;
}
