#pragma once

// The entries that the reliability tests' worker processes save: title and
// body follow from a tag, a sequence number and a size, so that whoever
// finds a file can tell which save wrote it and what it must hold.

#include <QByteArray>
#include <QString>
#include <optional>

namespace rel {

struct SaveId {
    QString tag;  // which process or round saved it (no spaces)
    int seq = 0;  // the save's number within that process
    int kib = 0;  // body size in KiB, roughly
    bool operator==(const SaveId&) const = default;
};

// "保存 <tag> <seq> <kib>"
QString SaveTitle(const SaveId& id);
// About kib KiB of Japanese and ASCII lines, each ended by CR LF; every line
// names the save and its own number, so a file cut anywhere differs from it.
QString SaveBody(const SaveId& id);
// The exact bytes WriteEntry writes for the save: title CR LF body CR LF in
// CP932.
QByteArray SaveFileBytes(const SaveId& id);
// The save a title names, if it is one of ours.
std::optional<SaveId> ParseSaveTitle(const QString& title);

}  // namespace rel
