#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <ctime>
#include <functional>
#include <optional>

#include "diary/files/file_stamp.h"

// Files written whole or not at all. The bytes go to a new file in the
// target's folder, reach the disk, and only then does the file take its
// name; every failure removes what was made. While it is written the file
// has no name at all where the file system allows that (O_TMPFILE), so a
// process killed half-way leaves nothing behind; elsewhere it has a hidden
// temporary name, which RemoveStaleTemporaries finds later.

// The permissions a written file gets. Every write names them: there is no
// default, so no write can forget them.
class FileMode {
  public:
    // Owner only (0600), whatever the umask: everything of a diary, which is
    // private.
    static constexpr FileMode Private() { return FileMode(0600, true, false); }
    // Read and write for everyone less the umask, as files are made by
    // default: files meant to be shared, such as an exported page.
    static constexpr FileMode Shared() { return FileMode(0666, false, false); }
    // Exactly these bits, whatever the umask: a file written back with the
    // mode it had.
    static constexpr FileMode Exactly(mode_t bits) { return FileMode(bits & 07777, true, false); }
    // The same for a file made anew; a replacement of a regular file keeps
    // that file's own mode, as its owner chose it.
    constexpr FileMode KeepingReplaced() const { return FileMode(bits_, exact_, true); }

    constexpr mode_t Bits() const { return bits_; }
    // Whether the bits are set as they are, the umask left out.
    constexpr bool Exact() const { return exact_; }
    constexpr bool KeepsReplaced() const { return keepReplaced_; }

  private:
    constexpr FileMode(mode_t bits, bool exact, bool keepReplaced)
        : bits_(bits), exact_(exact), keepReplaced_(keepReplaced) {}
    mode_t bits_;
    bool exact_;
    bool keepReplaced_;
};

struct SafeWriteOptions {
    // Start of the hidden temporary names, which sweeps look for.
    QByteArray tempPrefix = ".penlark-";
    // Write without a name where the file system offers it; false always
    // uses a hidden temporary name.
    bool nameless = true;
    // The bytes reach the disk before the file takes its name; false for a
    // cache, which can be made again, so that writing it costs no flush.
    bool durable = true;
    // Replace only: the file at the name (a link followed) must still be in
    // this state just before it is replaced, e.g. as it was when read for
    // editing; a missing file counts as changed. The check and the rename
    // are one step for every writer that passes a state: each holds the
    // file's lock from its check to its rename, so of two saves read from
    // one state only the first is written. The wait for the lock is
    // bounded (EBUSY).
    std::optional<EntryStamp> expected;
    // Replace only: called once the file at the name is checked (under its
    // lock when expected is given) and just before the rename, e.g. to keep
    // what is about to be replaced; a nonzero errno it gives stops the
    // replace, with nothing written, as the result's error.
    std::function<int()> beforeRename;
};

struct SafeWriteResult {
    int error = 0;  // errno of the failure, 0 on success
    // The file at the name was not in the expected state; nothing was
    // written (error is ESTALE).
    bool targetChanged = false;
    QByteArray name;  // the name the file took
    bool Ok() const { return error == 0; }
};

// Gives the bytes the first of nameAt(0), nameAt(1), ... nameAt(attempts - 1)
// that no file (or folder, or link) holds in folder dirfd, with permissions
// mode. Nothing is ever replaced; EEXIST when every name was taken.
SafeWriteResult WriteNewFile(int dirfd, QByteArrayView bytes,
                             const std::function<QByteArray(int)>& nameAt, int attempts,
                             FileMode mode, const SafeWriteOptions& options = {});

// Puts the bytes at name in folder dirfd in place of whatever is there, in
// one rename: readers see the old file or the new one, never a part. A link
// at name is itself replaced, never written through. The new file has
// permissions mode, or, with mode.KeepsReplaced(), those of the regular file
// it replaces. While it is written it is open to no one its mode does not
// let in.
SafeWriteResult ReplaceFile(int dirfd, const QByteArray& name, QByteArrayView bytes, FileMode mode,
                            const SafeWriteOptions& options = {});
// The same for bytes put() writes to the new file's descriptor as it makes
// them (a file too large to be held whole), giving 0 or an errno; a failure
// of put() leaves everything as it was, and is the result's error.
SafeWriteResult ReplaceFileWith(int dirfd, const QByteArray& name,
                                const std::function<int(int fd)>& put, FileMode mode,
                                const SafeWriteOptions& options = {});

// Makes every missing folder on path owner only (0700, whatever the umask),
// as every folder the program makes for a diary's files is; folders that
// are there keep their modes. Gives 0 or the errno of the failure.
int MakePrivateFolders(const QByteArray& path);

// A fresh hidden name: prefix, then this computer's tag (ThisComputerTag),
// the writing process's id and 16 random hex digits, each after a "-", then
// ".tmp". So a sweep can tell a temporary whose writer is gone.
QByteArray TemporaryName(QByteArrayView prefix);

// Twelve hex digits that stand for this computer (its machine id and host
// name), the same in every process.
QByteArray ThisComputerTag();

// Whether name is a TemporaryName of a process of this computer that no
// longer runs. Names of other computers (a diary shared through a sync
// tool), of other forms, and of running processes give false.
bool WriterGone(QByteArrayView name);

// Removes the hidden temporary name in folder dirfd when it is a regular
// file of this user that a writer left: one whose writer is gone
// (WriterGone), or whose contents and name are both older than cutoff (a
// write under way holds its file for seconds at most; another computer's
// writer, met through a sync tool, only by age). Gives whether it went.
bool RemoveIfLeftOver(int dirfd, const char* name, time_t cutoff);

// Removes what writers that were killed left in folder dirfd: the names
// prefix...".tmp" that RemoveIfLeftOver takes, with a cutoff maxAgeSeconds
// before now (the time in seconds since the epoch to measure from, the
// clock's when negative). Gives the number removed.
int RemoveStaleTemporaries(int dirfd, QByteArrayView prefix, qint64 maxAgeSeconds, qint64 now = -1);
