/*
 * Turns one pass over a folder into a sorted list of entry names and the raw bytes behind them.
 * ListFolder drops names by extension first and by file kind second, packs the rest into one byte
 * block and sorts offsets into it, so names[i] and Raw(i) speak of the same file. Decoding comes
 * last, because how a name with bad bytes is listed depends on the other names.
 */
#include "diary/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <utility>

#include "diary/folder_stream.h"

namespace {

// OtherLink is kept apart from NotEntry because ListFolder records every matching link by name,
// even one that leads nowhere.
enum class Kind { NotEntry, Entry, LinkToEntry, OtherLink };

// A regular file, or a link that leads to one. Folders, FIFOs, sockets,
// devices and dangling links are not entries.
Kind KindOf(int dirfd, const dirent* entry) {
    struct stat st {};
    switch (entry->d_type) {
        case DT_REG:
            return Kind::Entry;
        case DT_LNK:
            return fstatat(dirfd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)
                       ? Kind::LinkToEntry
                       : Kind::OtherLink;
        // Some file systems leave d_type unset. The name itself is looked at first, not its
        // target, so that a link can still be told from a regular file.
        case DT_UNKNOWN: {
            if (fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return Kind::NotEntry;
            if (S_ISREG(st.st_mode))
                return Kind::Entry;
            if (!S_ISLNK(st.st_mode))
                return Kind::NotEntry;
            return fstatat(dirfd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)
                       ? Kind::LinkToEntry
                       : Kind::OtherLink;
        }
        default:
            return Kind::NotEntry;
    }
}

// The name with each byte that is not part of valid UTF-8 kept as a lone
// surrogate U+DC80..U+DCFF.
QString EscapedName(const QByteArray& raw) {
    QString name;
    qsizetype pos = 0;
    while (pos < raw.size()) {
        const auto lead = uchar(raw[pos]);
        if (lead < 0x80) {
            name.append(QLatin1Char(char(lead)));
            ++pos;
            continue;
        }
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const QByteArray piece = raw.mid(pos, length);
        const QString text = QString::fromUtf8(piece);
        // Encoding back must give the same bytes, which fails for a broken sequence. In a, 0xE9,
        // .drf the lead asks for three bytes, the round trip fails, 0xE9 becomes U+DCE9 and pos
        // moves by one, so the dot is read on its own.
        if (length > 1 && piece.size() == length && QFile::encodeName(text) == piece) {
            name.append(text);
            pos += length;
        } else {
            name.append(QChar(char16_t(0xDC00 + lead)));
            ++pos;
        }
    }
    return name;
}

}  // namespace

bool HasEntryExtension(const char* name, std::size_t length) {
    // Keeps ext from pointing before the name; the bare name .drf, of length 4, passes.
    if (length < 4)
        return false;
    const char* ext = name + length - 4;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return ext[0] == '.' && lower(ext[1]) == 'd' && lower(ext[2]) == 'r' && lower(ext[3]) == 'f';
}

QString PlainListedName(const QByteArray& raw) {
    QString name = QFile::decodeName(raw);
    if (QFile::encodeName(name) != raw)
        return {};
    return name;
}

FolderListing ListFolder(const QByteArray& folderPath) {
    FolderListing listing;
    listing.dir = OpenFolder(folderPath);
    if (!listing.dir.valid())
        return listing;

    FolderStream stream(listing.dir.get());
    if (!stream.Valid()) {
        return listing;
    }
    while (const dirent* entry = stream.Next()) {
        const size_t length = std::strlen(entry->d_name);
        if (!HasEntryExtension(entry->d_name, length))
            continue;
        const Kind kind = KindOf(listing.dir.get(), entry);
        if (kind == Kind::LinkToEntry || kind == Kind::OtherLink)
            listing.links.emplace_back(entry->d_name, qsizetype(length));
        if (kind == Kind::Entry || kind == Kind::LinkToEntry) {
            // An offset, not a pointer: the block may move as it grows.
            listing.rawStarts.push_back(std::uint32_t(listing.rawBytes.size()));
            // The + 1 takes in the NUL that strcmp and Raw rely on.
            listing.rawBytes.insert(listing.rawBytes.end(), entry->d_name,
                                    entry->d_name + length + 1);
        }
    }
    const char* const bytes = listing.rawBytes.data();
    std::sort(listing.rawStarts.begin(), listing.rawStarts.end(),
              [bytes](std::uint32_t a, std::uint32_t b) {
                  return std::strcmp(bytes + a, bytes + b) < 0;
              });
    std::sort(listing.links.begin(), listing.links.end());

    const qsizetype count = qsizetype(listing.rawStarts.size());
    listing.names.reserve(count);
    QSet<QString> validNames;
    std::vector<qsizetype> invalid;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray raw =
            QByteArray::fromRawData(listing.Raw(i), qsizetype(std::strlen(listing.Raw(i))));
        QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw) {
            // Collected only once a bad name has turned up, so a folder of valid names builds no
            // set.
            if (!invalid.empty())
                validNames.insert(name);
        } else {
            invalid.push_back(i);
        }
        listing.names.append(std::move(name));
    }
    if (!invalid.empty()) {
        // Valid names before the first invalid one were not collected.
        for (qsizetype i = 0; i < invalid.front(); ++i)
            validNames.insert(listing.names.at(i));
    }
    // Two names that differ only in a bad byte, 0x80 and 0x81, both decode to U+FFFD. The first
    // keeps that form; the second finds it in rawByName and gets U+DC81.
    for (const qsizetype i : invalid) {
        // A copy, since rawByName keeps it, unlike the view over the block used in the loop above.
        const QByteArray raw(listing.Raw(i));
        QString& name = listing.names[i];
        if (validNames.contains(name) || listing.rawByName.contains(name)) {
            name = EscapedName(raw);
        }
        listing.rawByName.insert(name, raw);
    }
    return listing;
}
