/*
 * Keeps an entry's pictures as files in a folder beside the entry, or in a staging folder until
 * the entry is first saved. A new picture arrives as an open descriptor, is checked with the
 * caller's PictureCheck and then takes the first free name; with a seal set, it stays in memory
 * until it is sealed. Removing a saved entry's picture puts its bytes in the history before the
 * file goes, so a failed step leaves the picture in place. An EntryPictures object holds names and
 * a seal but no open files, and an empty entry name is what makes it a staging one. SealWith must
 * therefore run before the attach it should affect.
 */
#include "diary/store/entry_pictures.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include "diary/files/clock.h"
#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/conflict_copy.h"
#include "diary/listing/entry_opening.h"
#include "diary/store/entry_trash.h"

namespace {

constexpr QByteArrayView kPictureSuffix = ".files";
// Marks the files an attach is still writing inside a picture folder. The leading dot keeps them
// out of List and MoveInto, and the prefix is what the sweeps pass to RemoveStaleTemporaries.
constexpr QByteArrayView kTempPrefix = ".penlark-";
constexpr QByteArrayView kStagingPrefix = ".penlark-staging-";
// Names tried for a picture whose own name is taken: "a.jpg", "a-2.jpg"...
constexpr int kNameAttempts = 1000;

// The sentence adds its own closing "。", so why must come without one.
QString Failure(const QString& why) {
    return QStringLiteral("写真を添えられませんでした。%1。").arg(why);
}

// O_NOFOLLOW refuses a link as the last part of name only; links further up the path are still
// followed. Callers read errno straight after a failure, so nothing that may change it belongs in
// between. With an absolute name, openat ignores the descriptor at.
UniqueFd OpenDir(int at, const char* name) {
    return UniqueFd(openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The picture folder, made owner only when missing and make is set. A link
// in its place is never followed: *why says so.
UniqueFd OpenPictureFolder(const QByteArray& path, bool make, QString* why) {
    // With make false a missing folder is simply an error, so removing or resolving a picture does
    // not create an empty folder as a side effect.
    if (make && MakePrivateFolders(path) != 0) {
        *why = FileErrorReason(FileTask::WriteEntry, errno);
        return UniqueFd();
    }
    UniqueFd fd = OpenDir(AT_FDCWD, path.constData());
    if (!fd.Valid()) {
        // The open's errno is saved first because the lstat below may overwrite it. The open alone
        // cannot tell a link from a plain file in the folder's place, so lstat decides which
        // message fits.
        const int err = errno;
        struct stat st {};
        if (lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            *why =
                QStringLiteral("写真のフォルダー %1 がリンクで、ふつうのフォルダーではありません")
                    .arg(QFileInfo(QFile::decodeName(path)).fileName());
        } else if (err == ENOTDIR || err == ELOOP) {
            *why = QStringLiteral("写真のフォルダー %1 がフォルダーではありません")
                       .arg(QFileInfo(QFile::decodeName(path)).fileName());
        } else {
            *why = FileErrorReason(FileTask::WriteEntry, err);
        }
    }
    return fd;
}

// "a.jpg", "a-2.jpg", "a-3.jpg"... (a name without a dot: "a", "a-2").
QByteArray NameAt(const QByteArray& name, int attempt) {
    if (attempt == 0) {
        return name;
    }
    // The number goes before the last dot: attempt 1 turns "a.jpg" into "a-2.jpg", and "a.tar.gz"
    // into "a.tar-2.gz". With no dot, or with the only dot in front, it goes at the end, so that
    // the result does not start with the number.
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = '-' + QByteArray::number(attempt + 1);
    if (dot <= 0) {
        return name + number;
    }
    return name.left(dot) + number + name.mid(dot);
}

// Gives file of fromDir a free name of NameAt's in toDir without replacing
// anything; the name taken, empty on failure (*err set).
QByteArray MoveToFreeName(int fromDir, const QByteArray& file, int toDir, const QByteArray& name,
                          int* err) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Each try is a single rename that refuses to replace, not a look followed by a rename, so
        // a file that appears meanwhile under the same name is not overwritten.
        const QByteArray target = NameAt(name, attempt);
        *err = MoveNoReplace(fromDir, file.constData(), toDir, target.constData());
        if (*err == 0) {
            return target;
        }
        // Only a taken name is worth another try. Other errors, such as a missing source, would
        // repeat for every name.
        if (*err != EEXIST) {
            return {};
        }
    }
    // All 1000 names were taken, and *err still holds EEXIST from the last try, so the caller has
    // a reason to show.
    return {};
}

// Copies what is left of from into to; 0 or the errno.
int CopyAll(int from, int to) {
    // Reading starts at the descriptor's current offset and does not rewind. A caller that has
    // written to or read from the descriptor must seek to 0 first, as AttachBytes does.
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0) {
            // A signal that came before any byte was read is no failure; the read is simply made
            // again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        const int err = WriteAll(to, QByteArrayView(buffer.data(), got));
        if (err != 0) {
            return err;
        }
    }
}

// Removes folder name of dirfd and every file directly in it.
void RemoveFlatFolder(int dirfd, const char* name) {
    {
        // The inner block closes the folder before it is removed. Names are gathered first and
        // deleted afterwards, since deleting entries while the stream is being read could make it
        // skip some.
        const UniqueFd dir = OpenDir(dirfd, name);
        if (dir.Valid()) {
            QList<QByteArray> files;
            FolderStream stream(dir.Get());
            while (const dirent* e = stream.Next()) {
                const QByteArrayView file(e->d_name);
                if (file != "." && file != "..") {
                    files.append(file.toByteArray());
                }
            }
            for (const QByteArray& file : files) {
                // Flag 0 removes files and links but not directories. A subfolder therefore
                // survives, and the AT_REMOVEDIR call below then fails and leaves the folder
                // standing. Results are not reported to the caller.
                unlinkat(dir.Get(), file.constData(), 0);
            }
        }
    }
    unlinkat(dirfd, name, AT_REMOVEDIR);
}

// Reads all of fd from its start (a memory file).
QByteArray ReadWhole(int fd, int* err) {
    QByteArray bytes;
    std::array<char, 1 << 16> buffer{};
    *err = lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
    // A failed seek sets *err and the loop is not entered. An interrupted read matches none of the
    // branches and just goes round again. On a read error the bytes gathered so far are still
    // returned, so callers must test *err rather than the result's size.
    while (*err == 0) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno != EINTR) {
            *err = errno;
        } else if (got == 0) {
            break;
        } else if (got > 0) {
            bytes.append(buffer.data(), got);
        }
    }
    return bytes;
}

}  // namespace

QByteArray EntryPicture::ShownName() const {
    QByteArray name = fileName;
    if (sealed) {
        // sizeof counts the closing NUL, hence the minus 1: ".gpg" gives 5 - 1 = 4, and
        // "a.jpg.gpg" becomes "a.jpg".
        name.chop(qsizetype(sizeof(kSealedPictureSuffix)) - 1);
    }
    return name;
}

QByteArray ReadPicture(const EntryPicture& picture, const EntrySealing& sealing,
                       CryptoError* error) {
    // The picture's own flag replaces the caller's, because a folder may hold plain and sealed
    // pictures side by side. The rest of sealing is used as given.
    EntrySealing how = sealing;
    how.sealed = picture.sealed;
    OpenedEntry opened = OpenEntryFile(AT_FDCWD, QFile::encodeName(picture.path).constData(),
                                       kPictureSizeLimit, ReadUntil::Limit, how);
    // A file over kPictureSizeLimit is reported as DamagedEntry, in place of whatever error the
    // open gave.
    if (error) {
        *error = opened.tooLarge ? CryptoError::DamagedEntry : opened.error;
    }
    return opened.Ok() ? std::move(opened.bytes) : QByteArray();
}

QByteArray PictureFolderName(QByteArrayView entryDiskName) {
    QByteArrayView stem = entryDiskName;
    // The order matters, since ".gpg" is the outer suffix: "X.drf.gpg" loses it first, then
    // ".drf", and gives "X.files". A plain "X.drf" gives the same folder, so an entry keeps its
    // pictures' folder when it changes between the two forms.
    if (stem.endsWith(".gpg")) {
        stem.chop(4);
    }
    if (stem.endsWith(".drf")) {
        stem.chop(4);
    }
    return stem.toByteArray() + kPictureSuffix.toByteArray();
}

QByteArray PictureHistoryKey(QByteArrayView entryDiskName, QByteArrayView picture) {
    return PictureFolderName(entryDiskName) + '@' + picture.toByteArray();
}

bool IsPictureHistoryKey(QByteArrayView key) {
    return key.contains(".files@");
}

bool PictureNameAllowed(QByteArrayView name) {
    // The size is in bytes, not characters. From 240 bytes, NameAt's longest number "-1000" and
    // the ".gpg" suffix lead to 249, still within the usual file name limit of 255. Refusing a
    // leading dot keeps pictures apart from temporaries and held names, which are hidden files in
    // the same folder.
    if (name.isEmpty() || name.startsWith('.') || name.contains('/') || name.contains("..") ||
        name.size() > 240) {
        return false;
    }
    // Without the cast, the bytes of UTF-8 text from 0x80 up would be negative where char is
    // signed, would compare below 0x20, and would get every Japanese name refused.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

EntryPictures::EntryPictures(QString diaryFolder, QByteArray entryDiskName)
    : diaryFolder_(std::move(diaryFolder)), entry_(std::move(entryDiskName)) {}

EntryPictures::EntryPictures(QString diaryFolder, QByteArray entry, QByteArray staging)
    : diaryFolder_(std::move(diaryFolder)),
      entry_(std::move(entry)),
      staging_(std::move(staging)) {}

EntryPictures EntryPictures::Staging(QString diaryFolder) {
    // The folder name keeps TemporaryName's form apart from its ending. RemoveStaleStaging puts
    // ".tmp" back to ask WriterGone about it, so the two places must change together.
    QByteArray name = TemporaryName(kStagingPrefix);
    name.chop(4);  // ".tmp": a folder, not a file a write left
    return EntryPictures(std::move(diaryFolder), QByteArray(), std::move(name));
}

QByteArray EntryPictures::FolderBytes() const {
    QByteArray folder = QFile::encodeName(diaryFolder_);
    if (!folder.endsWith('/')) {
        folder += '/';
    }
    // The staging folder sits one level deeper, under kStagingFolderName, and its parent is shared
    // by all the staging folders of the diary.
    if (IsStaging()) {
        return folder + kStagingFolderName + '/' + staging_;
    }
    return folder + PictureFolderName(entry_);
}

QString EntryPictures::FolderPath() const {
    return QFile::decodeName(FolderBytes());
}

QList<EntryPicture> EntryPictures::List() const {
    QList<EntryPicture> pictures;
    const QByteArray path = FolderBytes();
    const UniqueFd dir = OpenDir(AT_FDCWD, path.constData());
    if (!dir.Valid()) {
        return pictures;
    }
    bool temporaries = false;
    FolderStream stream(dir.Get());
    while (const dirent* e = stream.Next()) {
        const QByteArrayView name(e->d_name);
        // Only names with kTempPrefix ask for a sweep. A staging picture hidden as ".removed-..."
        // is skipped here too but does not count as a temporary, so its removal can still be
        // undone.
        if (name.startsWith('.')) {
            temporaries = temporaries || name.startsWith(kTempPrefix);
            continue;
        }
        struct stat st {};
        // The link itself is looked at, not its target, so links, subfolders and files that
        // vanished since the name was read are passed over.
        if (fstatat(dir.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        EntryPicture picture;
        picture.fileName = name.toByteArray();
        picture.path = QFile::decodeName(path + '/' + picture.fileName);
        picture.size = st.st_size;
        picture.sealed = name.endsWith(kSealedPictureSuffix);
        if (IsConflictCopy(name)) {
            picture.conflictOf = ConflictRoot(name);
        }
        pictures.append(std::move(picture));
    }
    if (temporaries) {
        // What an attach cut short left goes when the folder is next read,
        // so that no start has to look into every entry's folder: at once
        // when its writer is gone, after an hour otherwise.
        RemoveStaleTemporaries(dir.Get(), kTempPrefix, 3600);
    }
    // The folder gives names in no set order. Sorting is by bytes, so "B.jpg" comes before
    // "a.jpg".
    std::sort(pictures.begin(), pictures.end(),
              [](const EntryPicture& a, const EntryPicture& b) { return a.fileName < b.fileName; });
    return pictures;
}

int EntryPictures::Count() const {
    return int(List().size());
}

PictureAttach EntryPictures::Attach(const QString& source, const PictureCheck& check) const {
    PictureAttach result;
    // The name is checked before the source is opened. A link as source is followed, so what gets
    // copied is the file it points to, under the link's own name.
    const QByteArray name = QFile::encodeName(QFileInfo(source).fileName());
    if (!PictureNameAllowed(name)) {
        result.error = Failure(QStringLiteral("ファイル名「%1」は使えません（「..」や改行、"
                                              "「/」を含む名前、「.」で始まる名前）")
                                   .arg(QFileInfo(source).fileName()));
        return result;
    }
    // O_NONBLOCK: a FIFO opens at once rather than waiting for a writer, and
    // is then refused as what it is.
    const UniqueFd fd(
        open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        result.error = Failure(QStringLiteral("%1 を開けません（%2）")
                                   .arg(source, FileErrorReason(FileTask::WritePage, errno)));
        return result;
    }
    return AttachFrom(fd.Get(), name, check);
}

PictureAttach EntryPictures::AttachBytes(const QByteArray& name, QByteArrayView bytes,
                                         const PictureCheck& check) const {
    PictureAttach result;
    if (!PictureNameAllowed(name)) {
        result.error =
            Failure(QStringLiteral("ファイル名「%1」は使えません").arg(QFile::decodeName(name)));
        return result;
    }
    // A nameless memory file, so that pasted bytes take the same way as a file.
    const UniqueFd fd(memfd_create("penlark-picture", MFD_CLOEXEC));
    // Writing leaves the offset at the end of the memory file. Without the seek back to 0 the copy
    // that follows would read nothing.
    if (!fd.Valid() || WriteAll(fd.Get(), bytes) != 0 || lseek(fd.Get(), 0, SEEK_SET) != 0) {
        result.error = Failure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    return AttachFrom(fd.Get(), name, check);
}

PictureAttach EntryPictures::AttachFrom(int sourceFd, const QByteArray& name,
                                        const PictureCheck& check) const {
    PictureAttach result;
    struct stat st {};
    // Type and size are asked of the open descriptor, not of a path, so the answers concern the
    // very file that will be copied.
    if (fstat(sourceFd, &st) != 0) {
        result.error = Failure(FileErrorReason(FileTask::WritePage, errno));
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = Failure(
            QStringLiteral("「%1」はふつうのファイルではありません").arg(QFile::decodeName(name)));
        return result;
    }
    if (st.st_size > kPictureSizeLimit) {
        result.error = Failure(
            QStringLiteral("「%1」は大きすぎます（200 MB まで）").arg(QFile::decodeName(name)));
        return result;
    }
    // Attach needed O_NONBLOCK just for the open. Now that the source is known to be a regular
    // file the flag is cleared, so that the copy uses ordinary blocking reads.
    const int flags = fcntl(sourceFd, F_GETFL);
    if (flags >= 0) {
        fcntl(sourceFd, F_SETFL, flags & ~O_NONBLOCK);
    }
    QString why;
    const QByteArray folder = FolderBytes();
    // The folder is made only after the source has passed the checks above, so a source refused
    // for its type or size leaves no empty folder behind.
    const UniqueFd dir = OpenPictureFolder(folder, true, &why);
    if (!dir.Valid()) {
        result.error = Failure(why);
        return result;
    }
    // The way parts here, before any temporary exists on disk, so that a picture to be sealed is
    // not written plain into the folder.
    if (seal_) {
        return AttachSealed(sourceFd, dir.Get(), name, check);
    }
    // The temporary lies in the folder where the picture will stay, so giving it its final name is
    // a rename within one directory. O_EXCL makes the open fail rather than reuse a file already
    // there.
    const QByteArray temp = TemporaryName(kTempPrefix);
    UniqueFd out(openat(dir.Get(), temp.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.Valid()) {
        result.error = Failure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    auto drop = [&] { unlinkat(dir.Get(), temp.constData(), 0); };
    // The umask can take bits away from the mode given to openat; fchmod sets exactly 0600. From
    // here each step runs only while err is 0, so the first failure is the one reported.
    int err = fchmod(out.Get(), 0600) == 0 ? 0 : errno;
    if (err == 0) {
        err = CopyAll(sourceFd, out.Get());
    }
    // The data is flushed before the rename. Otherwise a crash could leave the final name in place
    // with its contents not yet on the disk.
    if (err == 0 && fsync(out.Get()) != 0) {
        err = errno;
    }
    if (err == 0) {
        // Some file systems report a failed write only at close, so the result of closing counts
        // like any other step.
        err = out.CloseChecked();
    }
    if (err != 0) {
        drop();
        result.error = Failure(FileErrorReason(FileTask::WriteEntry, err));
        return result;
    }
    // The copy is what is checked, so that what was read is what stays.
    if (!check || !check(QFile::decodeName(folder + '/' + temp))) {
        // A missing check refuses the picture just as a failed one does. Every failure from the
        // copy onward must drop the temporary, since result carries no trace of it.
        drop();
        result.error = Failure(QStringLiteral("「%1」は読める画像ではありません（PNG、JPEG、GIF、"
                                              "WebP、TIFF などの画像を選んでください）")
                                   .arg(QFile::decodeName(name)));
        return result;
    }
    result.fileName = MoveToFreeName(dir.Get(), temp, dir.Get(), name, &err);
    if (result.fileName.isEmpty()) {
        drop();
        result.error = Failure(FileErrorReason(FileTask::WriteEntry, err));
        return result;
    }
    // Syncing the folder makes the new name itself last through a crash; the fsync of the file
    // covered only its contents.
    fsync(dir.Get());
    result.ok = true;
    return result;
}

PictureAttach EntryPictures::AttachSealed(int sourceFd, int dir, const QByteArray& name,
                                          const PictureCheck& check) const {
    PictureAttach result;
    // The plain picture stays in memory: a nameless memory file the check
    // reads through its descriptor's path, never the disk.
    const UniqueFd plain(memfd_create("penlark-picture", MFD_CLOEXEC));
    int err = plain.Valid() ? CopyAll(sourceFd, plain.Get()) : errno;
    QByteArray bytes;
    if (err == 0) {
        // The copy left the offset at the end, and ReadWhole rewinds before it reads. The bytes
        // are taken before the check runs, so the check works on the same content that is sealed
        // afterwards.
        bytes = ReadWhole(plain.Get(), &err);
    }
    if (err != 0) {
        result.error = Failure(FileErrorReason(FileTask::WriteEntry, err));
        return result;
    }
    // On Linux, opening this path gives the same memory file with an offset of its own, so the
    // check reads from the start. It works while plain is open and only within this process.
    const QString inMemory = QStringLiteral("/proc/self/fd/%1").arg(plain.Get());
    if (!check || !check(inMemory)) {
        result.error = Failure(QStringLiteral("「%1」は読める画像ではありません（PNG、JPEG、GIF、"
                                              "WebP、TIFF などの画像を選んでください）")
                                   .arg(QFile::decodeName(name)));
        return result;
    }
    QString why;
    // The seal replaces bytes in place, so after this call the variable holds the sealed form and
    // the plain one must not be expected there.
    if (!seal_(bytes, &why)) {
        result.error = Failure(why);
        return result;
    }
    const SafeWriteResult written = WriteNewFile(
        dir, bytes, [&](int attempt) { return NameAt(name, attempt) + kSealedPictureSuffix; },
        kNameAttempts, FileMode::Private());
    if (!written.Ok()) {
        result.error = Failure(FileErrorReason(FileTask::WriteEntry, written.error));
        return result;
    }
    result.ok = true;
    result.fileName = written.name;
    return result;
}

PictureRemove EntryPictures::Remove(const QByteArray& fileName, EntryHistory& history) const {
    PictureRemove result;
    QString why;
    const UniqueFd dir = OpenPictureFolder(FolderBytes(), false, &why);
    if (!dir.Valid() || !PictureNameAllowed(fileName)) {
        // When the folder did open and it was the name that was refused, why is empty and the
        // general "no such picture" text is used.
        result.error = QStringLiteral("写真を外せませんでした。%1。")
                           .arg(why.isEmpty() ? QStringLiteral("その写真はありません") : why);
        return result;
    }
    if (!IsStaging()) {
        const KeepResult kept =
            history.KeepFile(dir.Get(), fileName, PictureHistoryKey(entry_, fileName));
        if (!kept.Ok()) {
            result.error = QStringLiteral("写真を外せませんでした。履歴に残せません（%1）。")
                               .arg(FileErrorReason(FileTask::WriteEntry, kept.error));
            return result;
        }
        result.removed.version = kept.version;
    }
    if (IsStaging()) {
        int err = 0;
        // The hidden name goes into heldName, and that is how Restore later knows to rename the
        // file back instead of reading the history. Renaming to a free name lets two removed
        // pictures of the same name be held together, the second "a.jpg" as ".removed-a-2.jpg".
        result.removed.heldName =
            MoveToFreeName(dir.Get(), fileName, dir.Get(), ".removed-" + fileName, &err);
        if (result.removed.heldName.isEmpty()) {
            result.error = QStringLiteral("写真を外せませんでした。%1。")
                               .arg(FileErrorReason(FileTask::DeleteEntry, err));
            return result;
        }
        result.removed.fileName = fileName;
        result.ok = true;
        return result;
    }
    if (unlinkat(dir.Get(), fileName.constData(), 0) != 0) {
        const int err = errno;
        // The picture is still in its folder, so the version kept a moment ago would stand for a
        // removal that did not happen; it is taken out of the history again.
        if (result.removed.version.Valid()) {
            history.Discard(result.removed.version);
        }
        result.removed = {};
        result.error = QStringLiteral("写真を外せませんでした。%1。")
                           .arg(FileErrorReason(FileTask::DeleteEntry, err));
        return result;
    }
    fsync(dir.Get());
    result.removed.fileName = fileName;
    result.ok = true;
    return result;
}

PictureAttach EntryPictures::Restore(const RemovedPicture& removed,
                                     const EntryHistory& history) const {
    PictureAttach result;
    if (!removed.heldName.isEmpty()) {
        QString why;
        const UniqueFd dir = OpenPictureFolder(FolderBytes(), false, &why);
        // This reason stands when the folder cannot be opened; otherwise MoveToFreeName overwrites
        // it.
        int err = ENOENT;
        if (dir.Valid()) {
            result.fileName =
                MoveToFreeName(dir.Get(), removed.heldName, dir.Get(), removed.fileName, &err);
        }
        result.ok = !result.fileName.isEmpty();
        if (!result.ok) {
            result.error = QStringLiteral("外した写真を戻せませんでした。%1。")
                               .arg(FileErrorReason(FileTask::WriteEntry, err));
        }
        return result;
    }
    bool whole = false;
    const QByteArray bytes = history.ReadVersion(removed.version, &whole);
    // A version that could not be read whole is refused, so that a cut or damaged picture is not
    // put back as if it were complete.
    if (!removed.Valid() || !whole) {
        result.error = QStringLiteral("外した写真を戻せませんでした。履歴にありません。");
        return result;
    }
    QString why;
    const UniqueFd dir = OpenPictureFolder(FolderBytes(), true, &why);
    if (!dir.Valid()) {
        result.error = QStringLiteral("外した写真を戻せませんでした。%1。").arg(why);
        return result;
    }
    // Neither check nor seal_ is used here: the bytes are written as the history gives them. If
    // "a.jpg" has been attached anew meanwhile, the restored one becomes "a-2.jpg".
    const SafeWriteResult written = WriteNewFile(
        dir.Get(), bytes, [&](int attempt) { return NameAt(removed.fileName, attempt); },
        kNameAttempts, FileMode::Private());
    if (!written.Ok()) {
        result.error = QStringLiteral("外した写真を戻せませんでした。%1。")
                           .arg(FileErrorReason(FileTask::WriteEntry, written.error));
        return result;
    }
    result.ok = true;
    result.fileName = written.name;
    return result;
}

PictureAttach EntryPictures::ResolveCopy(const QByteArray& copy, Keep keep,
                                         EntryHistory& history) const {
    PictureAttach result;
    auto failed = [&](const QString& why) {
        result.error = QStringLiteral("写真の競合を解決できませんでした。%1。").arg(why);
        return result;
    };
    QString why;
    const UniqueFd dir = OpenPictureFolder(FolderBytes(), false, &why);
    if (!dir.Valid()) {
        return failed(why);
    }
    struct stat st {};
    // The name is checked before it is used as a path in the folder. An ordinary picture is
    // refused here, since the cases below delete or rename the file.
    if (!PictureNameAllowed(copy) || !IsConflictCopy(copy) ||
        fstatat(dir.Get(), copy.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
        return failed(QStringLiteral("その写真は同期ソフトのコピーではありません"));
    }
    const QByteArray root = ConflictRoot(copy);
    // Both the copy and the picture are kept under the root's key, so they form one line of
    // versions. For staging the key is empty, and version() then reports success without keeping
    // anything.
    const QByteArray key = IsStaging() ? QByteArray() : PictureHistoryKey(entry_, root);
    auto version = [&](const QByteArray& file) {
        if (key.isEmpty()) {
            return 0;
        }
        return history.KeepFile(dir.Get(), file, key).error;
    };
    int err = 0;
    switch (keep) {
        case Keep::Picture:
            // The deletion hangs on the history's answer: if the copy could not be kept, it stays
            // in the folder and the error is reported.
            err = version(copy);
            if (err == 0 && unlinkat(dir.Get(), copy.constData(), 0) != 0) {
                err = errno;
            }
            result.fileName = root;
            break;
        case Keep::Copy:
            // The picture may be gone while its copy remains. Then there is nothing to keep, and
            // the rename just gives the copy the root's name.
            if (fstatat(dir.Get(), root.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                err = version(root);
            }
            if (err == 0 &&
                renameat(dir.Get(), copy.constData(), dir.Get(), root.constData()) != 0) {
                err = errno;
            }
            result.fileName = root;
            break;
        case Keep::Both:
            // Counting starts at 1 because attempt 0 is the picture's own name. The copy of
            // "a.jpg" thus becomes "a-2.jpg" even if "a.jpg" itself is missing. If no name is
            // free, err is left at EEXIST.
            for (int attempt = 1; attempt < kNameAttempts; ++attempt) {
                const QByteArray target = NameAt(root, attempt);
                err = MoveNoReplace(dir.Get(), copy.constData(), dir.Get(), target.constData());
                if (err != EEXIST) {
                    result.fileName = target;
                    break;
                }
            }
            break;
    }
    if (err != 0) {
        // The cases above set the name before the outcome is known, so a failure has to clear it.
        result.fileName.clear();
        return failed(FileErrorReason(FileTask::WriteEntry, err));
    }
    fsync(dir.Get());
    result.ok = true;
    return result;
}

QString EntryPictures::MoveInto(const QByteArray& entryDiskName) const {
    const QByteArray from = FolderBytes();
    const UniqueFd source = OpenDir(AT_FDCWD, from.constData());
    if (!source.Valid()) {
        // A staging folder is made with its first picture, so a missing one means there is nothing
        // to move, which counts as success.
        return errno == ENOENT ? QString() : FileErrorReason(FileTask::WriteEntry, errno);
    }
    const EntryPictures target(diaryFolder_, entryDiskName);
    QString why;
    const UniqueFd dir = OpenPictureFolder(target.FolderBytes(), true, &why);
    if (!dir.Valid()) {
        return why;
    }
    QList<QByteArray> names;
    {
        FolderStream stream(source.Get());
        while (const dirent* e = stream.Next()) {
            const QByteArrayView name(e->d_name);
            // Hidden files stay behind: temporaries and pictures the user removed before saving.
            // Discard deletes them with the folder.
            if (!name.startsWith('.')) {
                names.append(name.toByteArray());
            }
        }
    }
    // Sorting makes the numbers given to clashing names the same whatever order the folder is read
    // in.
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        int err = 0;
        if (MoveToFreeName(source.Get(), name, dir.Get(), name, &err).isEmpty()) {
            // Pictures already moved stay with the entry and the others stay in staging. Discard
            // is not reached, so nothing is lost, and another call would go on with what is left.
            return FileErrorReason(FileTask::WriteEntry, err);
        }
    }
    fsync(dir.Get());
    Discard();
    return {};
}

void EntryPictures::Discard() const {
    // This guard keeps the removal away from a saved entry's folder, so Discard has no effect on
    // an object that names an entry.
    if (!IsStaging()) {
        return;
    }
    const QByteArray top = QFile::encodeName(diaryFolder_) + '/' + kStagingFolderName;
    const UniqueFd dir = OpenDir(AT_FDCWD, top.constData());
    if (dir.Valid()) {
        RemoveFlatFolder(dir.Get(), staging_.constData());
    }
}

QSet<QByteArray> PictureFolderNames(const QString& diaryFolder) {
    QSet<QByteArray> names;
    const UniqueFd dir = OpenDir(AT_FDCWD, QFile::encodeName(diaryFolder).constData());
    if (!dir.Valid()) {
        return names;
    }
    FolderStream stream(dir.Get());
    while (const dirent* e = stream.Next()) {
        const QByteArrayView name(e->d_name);
        if (!name.endsWith(kPictureSuffix) || name.startsWith('.')) {
            continue;
        }
        struct stat st {};
        // Some file systems do not fill in d_type and give DT_UNKNOWN; only then is a stat spent
        // on the name. A link is not taken for a folder either way.
        if (e->d_type == DT_DIR ||
            (e->d_type == DT_UNKNOWN &&
             fstatat(dir.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))) {
            names.insert(name.toByteArray());
        }
    }
    return names;
}

int RemoveStaleStaging(const QString& diaryFolder, qint64 maxAgeSeconds, qint64 now) {
    const QByteArray top = QFile::encodeName(diaryFolder) + '/' + kStagingFolderName;
    const UniqueFd dir = OpenDir(AT_FDCWD, top.constData());
    if (!dir.Valid()) {
        return 0;
    }
    if (now < 0) {
        now = DiaryClock::WallNs() / 1000000000;
    }
    // With now at 10000 and an age of 3600 the cutoff is 6400, and a folder counts as old when its
    // times lie before that.
    const time_t cutoff = time_t(now - maxAgeSeconds);
    QList<QByteArray> gone;
    {
        FolderStream stream(dir.Get());
        while (const dirent* e = stream.Next()) {
            const QByteArrayView name(e->d_name);
            if (!name.startsWith(kStagingPrefix)) {
                continue;
            }
            struct stat st {};
            if (fstatat(dir.Get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
                continue;
            }
            // WriterGone reads the TemporaryName form, ".tmp" and all. A
            // window of this computer may stay open for hours: its folder
            // goes only with its program; another computer's goes by age.
            const bool ours =
                name.sliced(kStagingPrefix.size()).startsWith(ThisComputerTag() + "-");
            // Both times must be old. A sync tool may set mtime back to the original's, but ctime
            // shows when the folder last changed on this disk, so one that has just arrived is not
            // swept at once.
            const bool old = st.st_mtime < cutoff && st.st_ctime < cutoff;
            if (ours ? WriterGone(name.toByteArray() + ".tmp") : old) {
                gone.append(name.toByteArray());
            }
        }
    }
    for (const QByteArray& name : gone) {
        RemoveFlatFolder(dir.Get(), name.constData());
    }
    return int(gone.size());
}

int RemoveStalePictureTemporaries(const QString& diaryFolder, qint64 maxAgeSeconds, qint64 now) {
    const UniqueFd diary = OpenDir(AT_FDCWD, QFile::encodeName(diaryFolder).constData());
    if (!diary.Valid()) {
        return 0;
    }
    int removed = 0;
    for (const QByteArray& folder : PictureFolderNames(diaryFolder)) {
        // Opened relative to the diary's descriptor and without following links; a folder that has
        // gone or been replaced since the listing is skipped.
        const UniqueFd dir = OpenDir(diary.Get(), folder.constData());
        if (dir.Valid()) {
            removed += RemoveStaleTemporaries(dir.Get(), kTempPrefix, maxAgeSeconds, now);
        }
    }
    return removed;
}

DeletedPictures TakeEntryPictures(const QString& diaryFolder, const QByteArray& entryDiskName,
                                  EntryHistory& history, QString* error) {
    DeletedPictures taken;
    const EntryPictures pictures(diaryFolder, entryDiskName);
    const QByteArray path = QFile::encodeName(pictures.FolderPath());
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return taken;  // none, or a link the program never made: left alone
    }
    const UniqueFd dir = OpenDir(AT_FDCWD, path.constData());
    if (!dir.Valid()) {
        *error = FileErrorReason(FileTask::DeleteEntry, errno);
        return taken;
    }
    // Set only once the folder is known to exist and open. RestoreEntryPictures takes an empty
    // folderName to mean there is nothing to bring back.
    taken.folderName = PictureFolderName(entryDiskName);
    for (const EntryPicture& picture : pictures.List()) {
        const KeepResult kept = history.KeepFile(
            dir.Get(), picture.fileName, PictureHistoryKey(entryDiskName, picture.fileName));
        if (!kept.Ok()) {
            // The versions kept so far are taken back and an empty record is returned. The folder
            // has not been touched yet, so a failure here leaves all the pictures where they were.
            for (const RemovedPicture& done : taken.kept) {
                history.Discard(done.version);
            }
            *error = QStringLiteral("写真を履歴に残せません（%1）")
                         .arg(FileErrorReason(FileTask::WriteEntry, kept.error));
            return {};
        }
        // The empty third value is heldName, which makes Restore read these pictures from the
        // history.
        taken.kept.append({picture.fileName, kept.version, {}});
    }
    QByteArray folder = QFile::encodeName(diaryFolder);
    const UniqueFd diary = OpenDir(AT_FDCWD, folder.constData());
    if (!folder.endsWith('/')) {
        folder += '/';
    }
    if (diary.Valid() && !HomeTrashFor(diaryFolder).isEmpty()) {
        // The trash is handed an absolute path as well, worked out here because diaryFolder may be
        // a relative one.
        const QByteArray absolute = QFile::encodeName(
            QFileInfo(QFile::decodeName(folder + taken.folderName)).absoluteFilePath());
        const TrashMove moved = MoveToTrash(diary.Get(), taken.folderName, absolute, true);
        if (moved.Ok()) {
            taken.trashedPath = moved.file.path;
            taken.trashInfoPath = moved.file.infoPath;
            return taken;
        }
    }
    // No trash to take it: the history holds every picture.
    if (diary.Valid()) {
        // Also reached when a trash exists but the move failed. Both trash paths stay empty then,
        // which sends RestoreEntryPictures to the history.
        RemoveFlatFolder(diary.Get(), taken.folderName.constData());
    }
    return taken;
}

QString RestoreEntryPictures(const QString& diaryFolder, const DeletedPictures& pictures,
                             const QByteArray& entryDiskName, const EntryHistory& history) {
    if (pictures.folderName.isEmpty()) {
        return {};
    }
    const QByteArray target = PictureFolderName(entryDiskName);
    if (!pictures.trashedPath.isEmpty()) {
        const UniqueFd diary = OpenDir(AT_FDCWD, QFile::encodeName(diaryFolder).constData());
        // The whole folder comes back in one rename. It fails if the trash was emptied or if the
        // entry already has a picture folder, and then the pictures are put back one by one below.
        if (diary.Valid() &&
            MoveNoReplace(AT_FDCWD, QFile::encodeName(pictures.trashedPath).constData(),
                          diary.Get(), target.constData()) == 0) {
            // The trash's record is dropped only after the folder has left the trash; on failure
            // it must go on describing what is still there.
            DropTrashInfo({pictures.trashedPath, pictures.trashInfoPath});
            fsync(diary.Get());
            return {};
        }
    }
    const EntryPictures back(diaryFolder, entryDiskName);
    for (const RemovedPicture& kept : pictures.kept) {
        const PictureAttach put = back.Restore(kept, history);
        if (!put.ok) {
            // Stops at the first failure; the pictures put back before it stay in place.
            return put.error;
        }
    }
    return {};
}

int RestorePicturesFromHistory(const QString& diaryFolder, const QByteArray& oldDiskName,
                               const QByteArray& entryDiskName, const EntryHistory& history) {
    const QByteArray prefix = PictureFolderName(oldDiskName) + '@';
    QList<QByteArray> keys;
    {
        const UniqueFd dir = OpenDir(AT_FDCWD, history.FolderPath().constData());
        if (!dir.Valid()) {
            return 0;
        }
        FolderStream stream(dir.Get());
        while (const dirent* e = stream.Next()) {
            const QByteArrayView name(e->d_name);
            if (name.startsWith(prefix) && name.size() > prefix.size()) {
                keys.append(name.toByteArray());
            }
        }
    }
    std::sort(keys.begin(), keys.end());
    const EntryPictures back(diaryFolder, entryDiskName);
    const QString folder = back.FolderPath();
    int restored = 0;
    for (const QByteArray& key : keys) {
        const QByteArray picture = key.mid(prefix.size());
        const QList<HistoryVersion> versions = history.Versions(key);
        // The name comes from the disk here, not from an attach, so it is checked again before it
        // is joined to a path. A picture already there is skipped, because Restore would otherwise
        // add a second one as "a-2.jpg".
        if (versions.isEmpty() || !PictureNameAllowed(picture) ||
            QFileInfo::exists(folder + u'/' + QFile::decodeName(picture))) {
            continue;
        }
        restored += back.Restore({picture, versions.first(), {}}, history).ok ? 1 : 0;
    }
    return restored;
}
