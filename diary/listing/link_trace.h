#pragma once

#include <QByteArray>
#include <vector>

// One step of finding a file by its path: the name looked up in a folder.
struct PathLookup {
    QByteArray folder;  // absolute, without links
    QByteArray name;
    bool operator==(const PathLookup&) const = default;
};

// Follows the symbolic link `name` in `folder` (absolute, without links) as
// the system does, through every link on the way, and gives each folder
// looked into with the name looked up there, the link itself first. A change
// to any of these names, or to the file the last one names, can change what
// the link leads to; nothing else can. The walk ends where the system's
// would: at a file, at a name that is missing or cannot be looked into, or
// after 40 links.
std::vector<PathLookup> TraceLink(const QByteArray& folder, const QByteArray& name);
