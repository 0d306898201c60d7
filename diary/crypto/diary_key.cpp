/*
 * Keeps the two files that tell an encrypted diary from a plain one: the key file and the
 * encryption mark. Everything works relative to an open folder descriptor, and the writers and the
 * remover give 0 or an errno. The key file's presence alone decides whether the diary counts as
 * encrypted; the mark is tested separately.
 */
#include "diary/crypto/diary_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>

#include "diary/crypto/diary_conversion.h"
#include "diary/files/entry_file.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"

KeyFileRead ReadDiaryKeyFile(int dirfd) {
    struct stat st {};
    // Follows a link, unlike HasDiaryKeyFile: a link to nowhere counts as present there but gives
    // KeyMissing here.
    if (fstatat(dirfd, kDiaryKeyFileName, &st, 0) != 0) {
        return {{}, errno == ENOENT ? CryptoError::KeyMissing : CryptoError::KeyDamaged};
    }
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kKeyFileSizeLimit) {
        return {{}, CryptoError::KeyDamaged};
    }
    // Asks for one byte past the limit, 65537, so that a file that grew after the size check shows
    // itself as too large instead of being cut to fit.
    QByteArray bytes =
        ReadEntryFile(dirfd, kDiaryKeyFileName, kKeyFileSizeLimit + 1, ReadUntil::Limit);
    if (bytes.isEmpty() || bytes.size() > kKeyFileSizeLimit) {
        return {{}, CryptoError::KeyDamaged};
    }
    return {std::move(bytes), CryptoError::None};
}

bool DiaryIsEncrypted(const QString& folder) {
    // A folder that cannot be opened gives false, the same answer as a plain diary.
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder));
    // The key file alone tells: a look for encrypted entries would read the
    // whole folder before every command and every start.
    return dir.Valid() && HasDiaryKeyFile(dir.Get());
}

bool HasDiaryKeyFile(int dirfd) {
    struct stat st {};
    return fstatat(dirfd, kDiaryKeyFileName, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int WriteDiaryKeyFile(int dirfd, const QByteArray& bytes) {
    // The same name for any attempt, and only one attempt: a taken name ends in EEXIST, not in a
    // second key file.
    const auto name = [](int) { return QByteArray(kDiaryKeyFileName); };
    return WriteNewFile(dirfd, bytes, name, 1, FileMode::Private()).error;
}

bool HasEncryptionMark(int dirfd) {
    struct stat st {};
    return fstatat(dirfd, kEncryptionMarkName, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int WriteEncryptionMark(int dirfd) {
    if (HasEncryptionMark(dirfd)) {
        return 0;
    }
    // For whoever finds the file: what it is for.
    const QByteArray text = QStringLiteral(
                                "Penlark: この日記フォルダーの日記は暗号化されています。鍵ファイル "
                                "%1 がないあいだは、新しい日記を保存しません。\n")
                                .arg(QString::fromLatin1(kDiaryKeyFileName))
                                .toUtf8();
    const auto name = [](int) { return QByteArray(kEncryptionMarkName); };
    const int error = WriteNewFile(dirfd, text, name, 1, FileMode::Private()).error;
    // Another process may make the mark after the check above; it is then there as wanted, so that
    // counts as success.
    return error == EEXIST ? 0 : error;
}

int RemoveEncryptionMark(int dirfd) {
    if (unlinkat(dirfd, kEncryptionMarkName, 0) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    // Syncing the folder is what makes the removal last through a power cut.
    return fsync(dirfd) == 0 ? 0 : errno;
}
