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
#include "diary/files/entry_file.h"
#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/text/entry_name.h"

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

QByteArray Converted(const OpenPgpContext& context, Conversion direction, const QByteArray& bytes,
                     CryptoError* error) {
    QByteArray out;
    *error = direction == Conversion::Encrypt ? context.Encrypt(bytes, &out)
                                              : context.Decrypt(bytes, &out);
    return out;
}

// Whether the file at target already holds what source (its plain text
// plain) becomes: an earlier run wrote it and was cut short.
bool HoldsSameText(int toDir, const QByteArray& target, const QByteArray& plain,
                   const OpenPgpContext& context, Conversion direction) {
    QByteArray there =
        ReadEntryFile(toDir, target.constData(), kEntryReadLimit + 65536, ReadUntil::Limit);
    if (direction == Conversion::Encrypt) {
        QByteArray opened;
        if (!context.Unlocked() || context.Decrypt(there, &opened) != CryptoError::None) {
            return false;
        }
        there = std::move(opened);
    }
    return there == plain;
}

const ConvertedFile* FindFile(const std::vector<ConvertedFile>& files, const struct stat& st) {
    const auto found = std::find_if(files.begin(), files.end(), [&st](const ConvertedFile& file) {
        return file.device == st.st_dev && file.inode == st.st_ino;
    });
    return found == files.end() ? nullptr : &*found;
}

bool FileExists(int dirfd, const QByteArray& name) {
    struct stat st {};
    return fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes bytes as a new file for source at target, or, when target is
// taken by another text, at the next second free in both forms (entry
// names of date and time only). Gives the name written, empty on failure.
QByteArray WriteConverted(int toDir, const QByteArray& target, const QByteArray& bytes,
                          const QByteArray& plain, const OpenPgpContext& context,
                          Conversion direction, ConversionResult* result, bool* already) {
    *already = false;
    SafeWriteResult written = WriteNewFile(
        toDir, bytes, [&target](int) { return target; }, 1, FileMode::Private());
    if (written.error == EEXIST) {
        if (HoldsSameText(toDir, target, plain, context, direction)) {
            *already = true;
            return target;
        }
        const QByteArray plainTarget =
            direction == Conversion::Encrypt ? PlainName(target) : target;
        std::uint64_t number = 0;
        if (!ParseEntryNameNumber(plainTarget, &number)) {
            result->errors.append(
                QStringLiteral("「%1」は別の内容のファイルがすでにあるため、そのままにしました。")
                    .arg(Shown(target)));
            return {};
        }
        for (int step = 1; step <= 1000 && written.error == EEXIST; ++step) {
            const QByteArray plainName = EntryNameOfNumber(number + std::uint64_t(step));
            const QByteArray otherName = EncryptedName(plainName);
            if (FileExists(toDir, plainName) || FileExists(toDir, otherName)) {
                continue;
            }
            const QByteArray name = direction == Conversion::Encrypt ? otherName : plainName;
            written = WriteNewFile(
                toDir, bytes, [&name](int) { return name; }, 1, FileMode::Private());
        }
        if (written.Ok()) {
            result->renamed.append(
                QStringLiteral("「%1」はすでに別の内容であるため、「%2」として残しました。")
                    .arg(Shown(target), Shown(written.name)));
        }
    }
    if (!written.Ok()) {
        result->errors.append(
            QStringLiteral("「%1」を書けませんでした。%2。")
                .arg(Shown(target), FileErrorReason(FileTask::WriteEntry, written.error)));
        return {};
    }
    return written.name;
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

void ConversionResult::Add(ConversionResult other) {
    converted += other.converted;
    errors.append(other.errors);
    renamed.append(other.renamed);
    files.insert(files.end(), other.files.begin(), other.files.end());
}

QByteArray EntryConversionTarget(QByteArrayView name, Conversion direction) {
    if (direction == Conversion::Encrypt) {
        return IsPlainEntryName(name) ? EncryptedName(name) : QByteArray();
    }
    return IsEncryptedEntryName(name) ? PlainName(name) : QByteArray();
}

ConversionResult ConvertFolder(int fromDir, int toDir, const OpenPgpContext& context,
                               Conversion direction, const ConversionTarget& target,
                               const std::vector<ConvertedFile>& done) {
    SweepLeftovers(fromDir);
    ConversionResult result;
    std::vector<QByteArray> names;
    {
        FolderStream stream(fromDir);
        while (const dirent* entry = stream.Valid() ? stream.Next() : nullptr) {
            const QByteArray name(entry->d_name);
            if (!target(name).isEmpty()) {
                names.push_back(name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        struct stat st {};
        if (fstatat(fromDir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            result.errors.append(
                QStringLiteral("「%1」はリンクなので、そのままにしました。").arg(Shown(name)));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            continue;
        }
        const QByteArray wanted = target(name);
        // Another name of a file already converted: a link to its new form,
        // so no name is left holding the old bytes and two names of one
        // file stay one file.
        // (The earlier name is gone by now, so this one may be the last: a
        // file that is still here predates the run, so its identity is no
        // new file's.)
        const ConvertedFile* earlier = FindFile(result.files, st);
        if (!earlier) {
            earlier = FindFile(done, st);
        }
        if (earlier &&
            linkat(earlier->dirfd, earlier->name.constData(), toDir, wanted.constData(), 0) == 0) {
            fsync(toDir);
            if (unlinkat(fromDir, name.constData(), 0) != 0 && errno != ENOENT) {
                result.errors.append(
                    QStringLiteral("「%1」を消せませんでした。%2。")
                        .arg(Shown(name), FileErrorReason(FileTask::DeleteEntry, errno)));
                continue;
            }
            ++result.converted;
            continue;
        }
        QByteArray bytes;
        if (!ReadWhole(fromDir, name, &bytes, &result.errors)) {
            continue;
        }
        CryptoError error = CryptoError::None;
        const QByteArray other = Converted(context, direction, bytes, &error);
        if (error != CryptoError::None) {
            result.errors.append(CryptoErrorText(error, Shown(name)));
            continue;
        }
        const QByteArray& plain = direction == Conversion::Encrypt ? bytes : other;
        bool already = false;
        const QByteArray written =
            WriteConverted(toDir, wanted, other, plain, context, direction, &result, &already);
        if (written.isEmpty()) {
            continue;
        }
        if (unlinkat(fromDir, name.constData(), 0) != 0 && errno != ENOENT) {
            result.errors.append(
                QStringLiteral("「%1」を消せませんでした。%2。")
                    .arg(Shown(name), FileErrorReason(FileTask::DeleteEntry, errno)));
            continue;
        }
        if (!already && st.st_nlink > 1) {
            result.files.push_back({st.st_dev, st.st_ino, toDir, written});
        }
        ++result.converted;
    }
    fsync(fromDir);
    return result;
}

ConversionResult EncryptEntries(int dirfd, const OpenPgpContext& context) {
    return ConvertFolder(dirfd, dirfd, context, Conversion::Encrypt, [](QByteArrayView name) {
        return EntryConversionTarget(name, Conversion::Encrypt);
    });
}

ConversionResult DecryptEntries(int dirfd, const OpenPgpContext& context) {
    return ConvertFolder(dirfd, dirfd, context, Conversion::Decrypt, [](QByteArrayView name) {
        return EntryConversionTarget(name, Conversion::Decrypt);
    });
}
