#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <functional>

#include "diary/crypto/crypto_error.h"
#include "diary/history/entry_history.h"

struct EntrySealing;

// An entry's pictures: ordinary image files, copied in (never linked), in a
// folder of the entry's own beside its file, "NAME.files/" for "NAME.drf".
// The listing reads only "*.drf" directly in the diary folder, so the folder
// is never taken for an entry. Before an entry's first save its pictures
// wait in a staging folder of the program's own,
//
//   .penlark-staging/<TemporaryName(".penlark-staging-")>/
//
// and move into place with the save; one a killed program left is swept at
// the next start as the store's temporaries are.

inline constexpr char kStagingFolderName[] = ".penlark-staging";
// The largest picture file taken in.
inline constexpr qint64 kPictureSizeLimit = qint64(200) * 1024 * 1024;

// Whether the file at path is an image the program can read; the windows
// ask Qt's image plugins. The data layer knows no image format.
using PictureCheck = std::function<bool(const QString& path)>;

// Turns a picture's bytes into what its file holds (an encrypted diary's
// OpenPGP message, EntryStore::SealEntryBytes); false, with the Japanese
// reason in *why, when it cannot. Unset, pictures are kept as they are.
using PictureSeal = std::function<bool(QByteArray& bytes, QString* why)>;
// The suffix a sealed picture's file takes: "a.jpg.gpg" holds "a.jpg".
inline constexpr char kSealedPictureSuffix[] = ".gpg";

// The picture folder's bare name for an entry's bare file name:
// "20260102030405.drf" gives "20260102030405.files".
QByteArray PictureFolderName(QByteArrayView entryDiskName);
// The key under which the history keeps the versions of one picture of an
// entry: "<picture folder>@<picture>" (a key never names a file of the diary
// folder, so the history lists no picture as a deleted entry).
QByteArray PictureHistoryKey(QByteArrayView entryDiskName, QByteArrayView picture);
// Whether a history key is one of PictureHistoryKey's.
bool IsPictureHistoryKey(QByteArrayView key);

// Whether name may be a picture's name: not empty, not hidden, no "/", no
// "..", no line break or other control character.
bool PictureNameAllowed(QByteArrayView name);

struct EntryPicture {
    QByteArray fileName;  // bare name in the picture folder
    QString path;         // full path
    qint64 size = 0;
    // The sync tool's conflict copy's root when this file is one ("a.jpg" for
    // "a.sync-conflict-20260101-101010-ABC.jpg"); empty otherwise.
    QByteArray conflictOf;
    // An encrypted diary's picture: the file is an OpenPGP message of the
    // picture's bytes (ReadPicture opens it).
    bool sealed = false;
    bool IsConflictCopy() const { return !conflictOf.isEmpty(); }
    // The picture's own name: fileName without a sealed file's suffix.
    QByteArray ShownName() const;
};

// The picture's bytes, decrypted in memory when it is sealed (with the
// key sealing holds; CryptoError::Locked while there is none); empty, with
// *error set, when it cannot be read.
QByteArray ReadPicture(const EntryPicture& picture, const EntrySealing& sealing,
                       CryptoError* error = nullptr);

struct PictureAttach {
    bool ok = false;
    QByteArray fileName;  // the name it took in the folder
    QString error;        // Japanese, ready to show, on failure
};

// A picture removed from an entry, kept so that the removal can be undone.
struct RemovedPicture {
    QByteArray fileName;
    HistoryVersion version;  // its bytes in the history
    QByteArray heldName;     // a staging picture's hidden name in its folder
    bool Valid() const { return version.Valid() || !heldName.isEmpty(); }
};

struct PictureRemove {
    bool ok = false;
    RemovedPicture removed;
    QString error;
};

// The pictures of one entry, or of an entry not yet saved (Staging). Every
// call opens, uses and closes its files.
class EntryPictures {
  public:
    // The pictures of the entry whose bare file name is entryDiskName.
    EntryPictures(QString diaryFolder, QByteArray entryDiskName);
    // A new staging folder's pictures (the folder is made with the first
    // picture).
    static EntryPictures Staging(QString diaryFolder);

    const QString& DiaryFolder() const { return diaryFolder_; }
    const QByteArray& EntryName() const { return entry_; }
    // Pictures attached from now on are sealed so, never written plain: the
    // file is checked from memory, then sealed and written as
    // "NAME.gpg" (StorePictureSeal of diary/store/picture_seal.h gives an
    // encrypted diary's).
    void SealWith(PictureSeal seal) { seal_ = std::move(seal); }
    bool IsStaging() const { return entry_.isEmpty(); }
    // The folder's full path (it may not exist).
    QString FolderPath() const;

    // The pictures, by name ascending; hidden files (temporaries) left out.
    // Nothing when the folder is missing, or is a link.
    QList<EntryPicture> List() const;
    int Count() const;

    // Copies the file at source into the folder under its own name, or the
    // first free "stem-2.ext", "stem-3.ext"... The copy is written under a
    // hidden name, flushed, checked with check and only then given its name,
    // so it is there whole or not at all. Refused, with nothing added: a
    // source that is not a regular file (a FIFO, a device), one over
    // kPictureSizeLimit, one check does not read, a name PictureNameAllowed
    // refuses, a picture folder that is a link, a full disk.
    PictureAttach Attach(const QString& source, const PictureCheck& check) const;
    // The same for bytes (an image pasted), under name.
    PictureAttach AttachBytes(const QByteArray& name, QByteArrayView bytes,
                              const PictureCheck& check) const;

    // Removes a picture, keeping it in history first (refused when it
    // cannot be kept). A staging picture, never saved, is not kept in the
    // history: it is only hidden in its folder until the entry is saved or
    // dropped, so that the removal can be undone.
    PictureRemove Remove(const QByteArray& fileName, EntryHistory& history) const;
    // Puts a removed picture back from the history, under its own name or
    // the next free one.
    PictureAttach Restore(const RemovedPicture& removed, const EntryHistory& history) const;

    // Resolves a sync tool's conflict copy of a picture (EntryPicture::
    // conflictOf), as an entry's copy is resolved: Picture keeps the picture
    // and the copy goes to the history; Copy puts the copy in the picture's
    // place, the picture kept in the history first; Both gives the copy a
    // name of its own ("a-2.png"). The versions are the picture's own.
    enum class Keep { Picture, Copy, Both };
    PictureAttach ResolveCopy(const QByteArray& copy, Keep keep, EntryHistory& history) const;

    // Moves a staging folder's pictures to the entry entryDiskName, saved
    // just now; gives the error, empty on success (the staging folder is then
    // gone). Pictures are moved by renames, never copied.
    QString MoveInto(const QByteArray& entryDiskName) const;
    // Removes the staging folder and what it holds (an entry never saved).
    void Discard() const;

  private:
    EntryPictures(QString diaryFolder, QByteArray entry, QByteArray staging);
    QByteArray FolderBytes() const;
    PictureAttach AttachFrom(int sourceFd, const QByteArray& name, const PictureCheck& check) const;
    PictureAttach AttachSealed(int sourceFd, int dir, const QByteArray& name,
                               const PictureCheck& check) const;

    QString diaryFolder_;
    QByteArray entry_;    // bare entry name, empty for staging
    QByteArray staging_;  // staging folder's bare name
    PictureSeal seal_;
};

// The picture folders in the diary folder (bare names, "NAME.files"), in one
// read of the folder: what an export looks up before it reads any entry's.
QSet<QByteArray> PictureFolderNames(const QString& diaryFolder);

// Removes staging folders a killed program left in the diary: this
// computer's once their program no longer runs (a window may stay open for
// hours), another computer's (met through a sync tool) after maxAgeSeconds.
// Gives the number removed.
int RemoveStaleStaging(const QString& diaryFolder, qint64 maxAgeSeconds = 3600, qint64 now = -1);

// Removes the hidden temporaries (".penlark-*.tmp") that an attach cut
// short left in the diary's picture folders, by RemoveStaleTemporaries's
// rule. Gives the number removed.
int RemoveStalePictureTemporaries(const QString& diaryFolder, qint64 maxAgeSeconds = 3600,
                                  qint64 now = -1);

// What happened to a deleted entry's pictures, so that undo brings them back.
struct DeletedPictures {
    QByteArray folderName;  // the picture folder's bare name it had
    QString trashedPath;    // the folder in the desktop's trash; empty when removed
    QString trashInfoPath;
    QList<RemovedPicture> kept;  // every picture, kept in the history
    bool Any() const { return !kept.isEmpty(); }
};

// Keeps every picture of the entry entryDiskName in the history, then moves
// the picture folder to the desktop's trash (or removes it where there is
// none). Nothing for an entry without pictures. On failure the pictures stay
// where they are and error says why.
DeletedPictures TakeEntryPictures(const QString& diaryFolder, const QByteArray& entryDiskName,
                                  EntryHistory& history, QString* error);
// Brings a deleted entry's pictures back beside the entry, now named
// entryDiskName (its own name, or the one its restore took): from the trash
// when they are still there, else from the history.
QString RestoreEntryPictures(const QString& diaryFolder, const DeletedPictures& pictures,
                             const QByteArray& entryDiskName, const EntryHistory& history);

// Brings back from the history the pictures the entry once named
// oldDiskName had (each picture's newest version), beside the entry now
// named entryDiskName, leaving any picture there as it is: a deleted
// entry restored from its history gets its pictures again. Gives the
// number brought back.
int RestorePicturesFromHistory(const QString& diaryFolder, const QByteArray& oldDiskName,
                               const QByteArray& entryDiskName, const EntryHistory& history);
