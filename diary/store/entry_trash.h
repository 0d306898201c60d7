#pragma once

#include <QByteArray>
#include <QString>

// The desktop's trash (the freedesktop.org trash in the user's data folder,
// $XDG_DATA_HOME/Trash), which every file manager can restore from.

// The trash folder a file of folder would go to, when that trash lies on the
// folder's own file system, so that a file moves there by a rename and
// nothing is copied; empty otherwise. Files of any other file system are
// deleted outright instead: the program makes no trash of its own at that
// file system's top.
QString HomeTrashFor(const QString& folder);

struct TrashedFile {
    QString path;      // the file in the trash's files/ folder
    QString infoPath;  // its information file in info/
    bool Ok() const { return !path.isEmpty(); }
};

// Why a file did not go to the trash.
enum class TrashRefusal {
    None,
    // No trash on the file's file system (or no data folder to keep one in).
    NoTrashHere,
    // The trash is there but cannot take the file: one of its folders is not
    // a folder, is a link, is not the user's, lies on another file system or
    // cannot be written, or every name tried is taken.
    Unusable,
    // The file itself could not be moved (it is gone, or its folder cannot
    // be written).
    NotMoved,
};

struct TrashMove {
    TrashedFile file;  // on success
    TrashRefusal refusal = TrashRefusal::None;
    QString reason;  // Japanese, without a final "。", when refused
    bool Ok() const { return refusal == TrashRefusal::None; }
};

// Moves the regular file name of folder dirfd, whose absolute path is
// absolutePath, into the home trash as the freedesktop.org trash does it: its
// information file is made first under a name no other file has (O_EXCL),
// then the file is renamed into files/ without replacing anything. Every
// step is bounded, nothing is followed through a link, and nothing is made
// or moved anywhere but in the trash's own folders. On any refusal nothing
// has moved and nothing of the attempt is left.
// With folder set, a folder (an entry's pictures) goes the same way.
TrashMove MoveToTrash(int dirfd, const QByteArray& name, const QByteArray& absolutePath,
                      bool folder = false);

// Forgets the trash's information about a file that has been taken back out
// of the trash.
void DropTrashInfo(const TrashedFile& file);
