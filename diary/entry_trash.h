#pragma once

#include <QByteArray>
#include <QString>

// The desktop's trash (the freedesktop.org trash in the user's data folder,
// $XDG_DATA_HOME/Trash), which every file manager can restore from.

// The trash folder a file of folder would go to, when that trash lies on the
// folder's own file system, so that a file moves there by a rename and
// nothing is copied; empty otherwise. Qt would trash a file from any other
// file system into a trash folder it makes at that file system's top, which
// the program does not want: such files are deleted outright instead.
QString HomeTrashFor(const QString& folder);

struct TrashedFile {
    QString path;      // the file in the trash's files/ folder
    QString infoPath;  // its information file in info/
    bool Ok() const { return !path.isEmpty(); }
};

// Moves the file at path (absolute) into the trash through
// QFile::moveToTrash. Not ok, with nothing moved, when the trash cannot take
// it.
TrashedFile MoveToTrash(const QByteArray& path);

// Forgets the trash's information about a file that has been taken back out
// of the trash.
void DropTrashInfo(const TrashedFile& file);
