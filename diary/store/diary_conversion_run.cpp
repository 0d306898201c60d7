/*
 * Converts a diary folder from plain to encrypted form or back in three passes: the entries with
 * their conflict copies, then the versions in the history, then the pictures. The first pass hands
 * its list of converted files to the second, which extends it with the files of each history
 * folder before going on to the next. Errors are collected as text, and a failure in one pass does
 * not keep the later ones from running. In the naming functions an empty result means the file has
 * no name in the other form.
 */
#include "diary/store/diary_conversion_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "diary/crypto/picture_conversion.h"
#include "diary/files/folder_stream.h"
#include "diary/files/unique_fd.h"
#include "diary/history/entry_history.h"
#include "diary/listing/conflict_copy.h"

namespace {

constexpr qsizetype kExtension = 4;  // ".drf", ".gpg"

// A name that is nothing but the ending does not match, which also keeps last() within the name's
// length.
bool EndsWith(QByteArrayView name, QByteArrayView end) {
    return name.size() > end.size() && name.last(end.size()).compare(end, Qt::CaseInsensitive) == 0;
}

// A sync tool puts its mark before the last extension: the copy of X.drf
// is X<mark>.drf, that of X.drf.gpg is X.drf<mark>.gpg.
QByteArray CopyTarget(QByteArrayView name, Conversion direction) {
    if (!IsConflictCopy(name)) {
        return {};
    }
    const QByteArray root = ConflictRoot(name);
    if (direction == Conversion::Encrypt) {
        if (!EndsWith(root, ".drf") || IsEncryptedEntryName(root) || !EndsWith(name, ".drf")) {
            return {};
        }
        const QByteArrayView stem = QByteArrayView(root).chopped(kExtension);
        if (!name.startsWith(stem)) {
            return {};
        }
        // With ".M" standing for the mark, 20260103.M.drf has the root 20260103.drf and an 8-byte
        // stem. The 14 - 4 - 8 = 2 bytes after the stem are the mark, so the result is
        // 20260103.drf.M.gpg.
        return root +
               name.sliced(stem.size(), name.size() - kExtension - stem.size()).toByteArray() +
               kEncryptedSuffix;
    }
    if (!IsEncryptedEntryName(root) || !EndsWith(name, kEncryptedSuffix)) {
        return {};
    }
    const QByteArray plainRoot = PlainName(root);
    if (!name.startsWith(plainRoot)) {
        return {};
    }
    // The same cut backwards: in 20260103.drf.M.gpg the plain root takes 12 bytes and 18 - 4 - 12
    // = 2 are the mark, which goes back before the extension as 20260103.M.drf.
    return plainRoot.chopped(kExtension) +
           name.sliced(plainRoot.size(), name.size() - kExtension - plainRoot.size())
               .toByteArray() +
           plainRoot.last(kExtension);
}

// O_NOFOLLOW and O_DIRECTORY make a symbolic link or a plain file under the name fail to open, so
// the caller gets an invalid descriptor.
UniqueFd OpenAt(int dirfd, const char* name) {
    return UniqueFd(openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

QString Shown(const QByteArray& name) {
    return QString::fromLocal8Bit(name);
}

// Every entry's folder of versions, in byte order.
std::vector<QByteArray> HistoryFolders(int historyDir, Conversion direction) {
    // The names are gathered in full before any is converted, because ConvertHistory adds and
    // removes folders in this same directory.
    std::vector<QByteArray> names;
    FolderStream stream(historyDir);
    while (const dirent* entry = stream.Valid() ? stream.Next() : nullptr) {
        const QByteArray name(entry->d_name);
        struct stat st {};
        if (!EntryConversionTarget(name, direction).isEmpty() &&
            fstatat(historyDir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The versions keep their names (and so their order): only the entry's
// folder takes the other form's name.
ConversionResult ConvertHistory(int dirfd, const OpenPgpContext& context, Conversion direction,
                                const std::vector<ConvertedFile>& entries,
                                std::vector<UniqueFd>& open) {
    ConversionResult result;
    const UniqueFd history = OpenAt(dirfd, kHistoryFolderName);
    if (!history.Valid()) {
        return result;  // no history yet
    }
    std::vector<ConvertedFile> done = entries;
    for (const QByteArray& folder : HistoryFolders(history.Get(), direction)) {
        const QByteArray other = EntryConversionTarget(folder, direction);
        const QString shown = QString::fromLatin1(kHistoryFolderName) + u'/' + Shown(folder);
        // EEXIST is accepted so that a folder left by an interrupted run is filled further. It is
        // also the answer for a file or link under that name; opening it below then fails and is
        // reported.
        if (mkdirat(history.Get(), other.constData(), 0700) != 0 && errno != EEXIST) {
            result.errors.append(QStringLiteral("履歴「%1」を変換できませんでした (%2)。")
                                     .arg(shown, QString::fromLocal8Bit(strerror(errno))));
            continue;
        }
        // Puts the new folder's name on disk before any version is written into it.
        fsync(history.Get());
        UniqueFd from = OpenAt(history.Get(), folder.constData());
        UniqueFd to = OpenAt(history.Get(), other.constData());
        if (!from.Valid() || !to.Valid()) {
            result.errors.append(QStringLiteral("履歴「%1」を開けませんでした。").arg(shown));
            continue;
        }
        ConversionResult versions = ConvertFolder(
            from.Get(), to.Get(), context, direction,
            [](QByteArrayView name) {
                // The target equals the source name in both directions, which works only because
                // from and to are different folders.
                return !name.startsWith('.') && EndsWith(name, ".drf") ? name.toByteArray()
                                                                       : QByteArray();
            },
            done);
        for (QString& error : versions.errors) {
            error = QStringLiteral("履歴「%1」: %2").arg(shown, error);
        }
        // The next folder's conversion gets these files too, along with the entries'.
        done.insert(done.end(), versions.files.begin(), versions.files.end());
        versions.files.clear();
        versions.converted = 0;  // versions are not counted as entries
        result.Add(std::move(versions));
        // AT_REMOVEDIR refuses a folder that still holds something, so versions that were not
        // converted stay where they are.
        from = UniqueFd();
        // Empty now unless something was left, and told.
        if (unlinkat(history.Get(), folder.constData(), AT_REMOVEDIR) == 0) {
            fsync(history.Get());
        }
        // Handed to the caller's list instead of closed here, so the descriptor outlives this loop
        // while done still has the folder's files.
        open.push_back(std::move(to));
    }
    return result;
}

}  // namespace

// A conflict copy whose name CopyTarget cannot take apart falls through to the rule for entries.
QByteArray DiaryConversionTarget(QByteArrayView name, Conversion direction) {
    QByteArray copy = CopyTarget(name, direction);
    return copy.isEmpty() ? EntryConversionTarget(name, direction) : copy;
}

ConversionResult ConvertDiary(int dirfd, const OpenPgpContext& context, Conversion direction) {
    ConversionResult result = ConvertFolder(
        dirfd, dirfd, context, direction,
        [direction](QByteArrayView name) { return DiaryConversionTarget(name, direction); });
    std::vector<UniqueFd> open;  // the folders result.files names
    ConversionResult history = ConvertHistory(dirfd, context, direction, result.files, open);
    result.files.clear();
    result.Add(std::move(history));
    // The entries' pictures, in the folders beside them.
    result.errors += direction == Conversion::Encrypt ? EncryptPictures(dirfd, context)
                                                      : DecryptPictures(dirfd, context);
    return result;
}
