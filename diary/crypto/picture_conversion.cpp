/*
 * Converts the pictures in a diary's picture folders between plain and sealed form, in place.
 * EncryptPictures and DecryptPictures differ in the conversion, the naming and the sealed flag
 * they hand to ConvertFolder, which works through one folder from PictureFolders at a time. A
 * picture is read, converted, written under its new name and then removed under its old one, in
 * that order, so the source outlives a failed conversion or write. Failures are gathered as lines
 * of text while the run goes on with the next picture.
 */
#include "diary/crypto/picture_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "diary/crypto/crypto_error.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/entry_file.h"
#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"

namespace {

// The store's picture folders and their sealed pictures
// (diary/store/entry_pictures.h names them so).
constexpr QByteArrayView kFolderSuffix = ".files";
constexpr QByteArrayView kSealedSuffix = ".gpg";
// The store takes in no picture over 200 MB; a message is a little larger.
constexpr qsizetype kPictureReadLimit = qsizetype(201) * 1024 * 1024;
// FilesIn passes over names that begin with a dot, so a temporary with this prefix is not taken
// for a picture.
constexpr QByteArrayView kTempPrefix = ".penlark-";
constexpr qint64 kLeftoverAge = 3600;

QString Shown(const QByteArray& folder, const QByteArray& name) {
    return QString::fromLocal8Bit(folder + '/' + name);
}

// Names in dirfd of regular files for which wanted holds, byte order.
template <typename Wanted>
std::vector<QByteArray> FilesIn(int dirfd, Wanted wanted) {
    // The names are gathered in full before any is converted: converting adds and removes names in
    // this same folder, and a directory read while it changes may or may not show them.
    std::vector<QByteArray> names;
    FolderStream stream(dirfd);
    while (const dirent* e = stream.Valid() ? stream.Next() : nullptr) {
        const QByteArray name(e->d_name);
        struct stat st {};
        if (name.startsWith('.') || !wanted(name) ||
            fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One picture folder's pictures converted by convert (Encrypt or Decrypt)
// to the name target gives.
template <typename Convert, typename Target>
void ConvertFolder(int diary, const QByteArray& folder, bool sealed, Convert convert, Target target,
                   QStringList& errors) {
    // O_NOFOLLOW refuses a folder that became a link after PictureFolders looked at it.
    const UniqueFd dir(
        openat(diary, folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid()) {
        return;
    }
    RemoveStaleTemporaries(dir.Get(), kTempPrefix, kLeftoverAge);
    // With sealed false "a.jpg" is taken and "a.jpg.gpg" passed over; with true it is the reverse.
    // A repeated run thus finds just what is still unconverted.
    const auto wanted = [sealed](const QByteArray& name) {
        return name.endsWith(kSealedSuffix) == sealed;
    };
    for (const QByteArray& name : FilesIn(dir.Get(), wanted)) {
        struct stat st {};
        QByteArray bytes;
        // The limit is 201 * 1048576 = 210763776 bytes. A picture of that size or more is not
        // read, so bytes stays empty, differs from the size found and gets the error line below,
        // as a short read does.
        if (fstatat(dir.Get(), name.constData(), &st, 0) == 0 && st.st_size < kPictureReadLimit) {
            bytes = ReadEntryFile(dir.Get(), name.constData(), kPictureReadLimit, ReadUntil::Limit);
        }
        if (bytes.size() != st.st_size) {
            errors.append(QStringLiteral("写真「%1」を読めなかったため、そのままにしました。")
                              .arg(Shown(folder, name)));
            continue;
        }
        QByteArray converted;
        if (const CryptoError error = convert(bytes, &converted); error != CryptoError::None) {
            errors.append(CryptoErrorText(error, Shown(folder, name)));
            continue;
        }
        const QByteArray to = target(name);
        // A file of both names is one an earlier run left half way: the
        // source is the picture, and it is written again.
        SafeWriteResult written = WriteNewFile(
            dir.Get(), converted, [&to](int) { return to; }, 1, FileMode::Private());
        if (written.error == EEXIST) {
            written = ReplaceFile(dir.Get(), to, converted, FileMode::Private());
        }
        if (!written.Ok()) {
            errors.append(
                QStringLiteral("写真「%1」を書けませんでした。%2。")
                    .arg(Shown(folder, to), FileErrorReason(FileTask::WriteEntry, written.error)));
            continue;
        }
        // ENOENT means the source is already gone, which is the state wanted. After any other
        // failure both files stay, and the next run takes the replace path above.
        if (unlinkat(dir.Get(), name.constData(), 0) != 0 && errno != ENOENT) {
            errors.append(
                QStringLiteral("写真「%1」を消せませんでした。%2。")
                    .arg(Shown(folder, name), FileErrorReason(FileTask::DeleteEntry, errno)));
            continue;
        }
    }
}

std::vector<QByteArray> PictureFolders(int diary) {
    std::vector<QByteArray> folders;
    FolderStream stream(diary);
    while (const dirent* e = stream.Valid() ? stream.Next() : nullptr) {
        const QByteArray name(e->d_name);
        struct stat st {};
        if (!name.startsWith('.') && name.endsWith(kFolderSuffix) &&
            fstatat(diary, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            folders.push_back(name);
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace

QStringList EncryptPictures(int dirfd, const OpenPgpContext& context) {
    QStringList result;
    for (const QByteArray& folder : PictureFolders(dirfd)) {
        ConvertFolder(
            dirfd, folder, false,
            [&context](const QByteArray& plain, QByteArray* message) {
                return context.Encrypt(plain, message);
            },
            [](const QByteArray& name) { return name + kSealedSuffix.toByteArray(); }, result);
    }
    return result;
}

QStringList DecryptPictures(int dirfd, const OpenPgpContext& context) {
    QStringList result;
    for (const QByteArray& folder : PictureFolders(dirfd)) {
        // ConvertFolder hands over just names that end in the suffix, so the length cannot go
        // negative: "a.jpg.gpg" has 9 bytes, and 9 - 4 = 5 leaves "a.jpg".
        ConvertFolder(
            dirfd, folder, true,
            [&context](const QByteArray& message, QByteArray* plain) {
                return context.Decrypt(message, plain);
            },
            [](const QByteArray& name) { return name.first(name.size() - kSealedSuffix.size()); },
            result);
    }
    return result;
}
