#include "diary/crypto/diary_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "diary/crypto/crypto_error.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/crypto/picture_conversion.h"
#include "diary/files/entry_file.h"
#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"

namespace {

// The hidden temporaries of the entry store's writes, which ReplaceFile
// makes too; one whose writer is gone is removed at once, any other after
// an hour (another computer's, met through a sync tool).
constexpr QByteArrayView kTempPrefix = ".penlark-";
constexpr qint64 kLeftoverAge = 3600;

bool EndsWithDrf(QByteArrayView name) {
    return name.size() > 4 && name.last(4).compare(".drf", Qt::CaseInsensitive) == 0;
}

bool IsPlainEntryName(QByteArrayView name) {
    return !name.startsWith('.') && EndsWithDrf(name);
}

enum class Form { Plain, Encrypted };

// The names of one form, in byte order, regular files only (a link is
// left where it leads, and told).
std::vector<QByteArray> NamesOf(int dirfd, Form form, QStringList* errors) {
    std::vector<QByteArray> names;
    FolderStream stream(dirfd);
    while (const dirent* entry = stream.Valid() ? stream.Next() : nullptr) {
        const QByteArray name(entry->d_name);
        if (form == Form::Plain ? !IsPlainEntryName(name) : !IsEncryptedEntryName(name)) {
            continue;
        }
        struct stat st {};
        if (fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (errors) {
                errors->append(QStringLiteral("「%1」はリンクなので、そのままにしました。")
                                   .arg(QString::fromLocal8Bit(name)));
            }
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

QString Shown(const QByteArray& name) {
    return QString::fromLocal8Bit(name);
}

// The whole file, or an error line: a file beyond the read limit is not
// cut down to it.
bool ReadWhole(int dirfd, const QByteArray& name, QByteArray* bytes, QStringList* errors) {
    struct stat st {};
    if (fstatat(dirfd, name.constData(), &st, 0) != 0 || st.st_size >= kEntryReadLimit) {
        errors->append(QStringLiteral("「%1」は大きすぎるか読めないため、そのままにしました。")
                           .arg(Shown(name)));
        return false;
    }
    *bytes = ReadEntryFile(dirfd, name.constData(), kEntryReadLimit, ReadUntil::Limit);
    if (bytes->size() != st.st_size) {
        errors->append(
            QStringLiteral("「%1」を読めなかったため、そのままにしました。").arg(Shown(name)));
        return false;
    }
    return true;
}

// Puts bytes at target, then lets the source go. A new target takes its
// name straight from a file that had none, so that a kill leaves no
// temporary behind; one an earlier run left (the source is still there) is
// replaced.
bool Replace(int dirfd, const QByteArray& source, const QByteArray& target, const QByteArray& bytes,
             QStringList* errors) {
    SafeWriteResult written = WriteNewFile(
        dirfd, bytes, [&target](int) { return target; }, 1, FileMode::Private());
    if (written.error == EEXIST) {
        written = ReplaceFile(dirfd, target, bytes, FileMode::Private());
    }
    if (!written.Ok()) {
        errors->append(
            QStringLiteral("「%1」を書けませんでした。%2。")
                .arg(Shown(target), FileErrorReason(FileTask::WriteEntry, written.error)));
        return false;
    }
    if (unlinkat(dirfd, source.constData(), 0) != 0 && errno != ENOENT) {
        errors->append(QStringLiteral("「%1」を消せませんでした。%2。")
                           .arg(Shown(source), FileErrorReason(FileTask::DeleteEntry, errno)));
        return false;
    }
    return true;
}

// What a run that was killed while it replaced a file left: a hidden
// temporary of a writer that is gone.
void SweepLeftovers(int dirfd) {
    RemoveStaleTemporaries(dirfd, kTempPrefix, kLeftoverAge);
}

}  // namespace

bool IsEncryptedEntryName(QByteArrayView name) {
    return !name.startsWith('.') && name.endsWith(kEncryptedSuffix) &&
           EndsWithDrf(name.first(name.size() - 4));
}

QByteArray EncryptedName(QByteArrayView plainName) {
    return plainName.toByteArray() + kEncryptedSuffix;
}

QByteArray PlainName(QByteArrayView encryptedName) {
    return encryptedName.first(encryptedName.size() - 4).toByteArray();
}

bool HoldsPlainEntries(int dirfd) {
    return !NamesOf(dirfd, Form::Plain, nullptr).empty();
}

std::vector<QByteArray> PlainEntryNames(int dirfd) {
    return NamesOf(dirfd, Form::Plain, nullptr);
}

bool HoldsEncryptedEntries(int dirfd) {
    return !NamesOf(dirfd, Form::Encrypted, nullptr).empty();
}

ConversionResult EncryptEntries(int dirfd, const OpenPgpContext& context) {
    SweepLeftovers(dirfd);
    ConversionResult result;
    for (const QByteArray& name : NamesOf(dirfd, Form::Plain, &result.errors)) {
        QByteArray plain;
        if (!ReadWhole(dirfd, name, &plain, &result.errors)) {
            continue;
        }
        QByteArray message;
        if (const CryptoError error = context.Encrypt(plain, &message);
            error != CryptoError::None) {
            result.errors.append(CryptoErrorText(error, Shown(name)));
            continue;
        }
        // A file of both names is one an earlier run left half way: the
        // plain one is the entry, and it is written again.
        if (Replace(dirfd, name, EncryptedName(name), message, &result.errors)) {
            ++result.converted;
        }
    }
    result.errors += EncryptPictures(dirfd, context);
    return result;
}

ConversionResult DecryptEntries(int dirfd, const OpenPgpContext& context) {
    SweepLeftovers(dirfd);
    ConversionResult result;
    for (const QByteArray& name : NamesOf(dirfd, Form::Encrypted, &result.errors)) {
        QByteArray message;
        if (!ReadWhole(dirfd, name, &message, &result.errors)) {
            continue;
        }
        QByteArray plain;
        if (const CryptoError error = context.Decrypt(message, &plain);
            error != CryptoError::None) {
            result.errors.append(CryptoErrorText(error, Shown(name)));
            continue;
        }
        if (Replace(dirfd, name, PlainName(name), plain, &result.errors)) {
            ++result.converted;
        }
    }
    result.errors += DecryptPictures(dirfd, context);
    return result;
}
