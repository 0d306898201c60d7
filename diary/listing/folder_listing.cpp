/*
 * Reads a diary folder's names in one pass and sorts them into entries, links, temporaries and
 * strays, by the rules of a plain or a sealed diary. ListFolder tests the name first and asks for
 * the file's kind only when the name could matter, so unrelated files cost no system call of their
 * own. The kind comes from the directory entry where that is enough, and from fstatat for links
 * and unknown types. Names that pass both tests go to EntryListing, in their listed form.
 */
#include "diary/listing/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "diary/files/folder_stream.h"
#include "diary/listing/conflict_copy.h"

namespace {

// Flags of 0 make fstatat follow the link. A dangling link fails there and, like a link to a
// folder, counts as OtherLink.
EntryKind KindOfLink(int dirfd, const char* name) {
    struct stat st {};
    return fstatat(dirfd, name, &st, 0) == 0 && S_ISREG(st.st_mode) ? EntryKind::LinkToEntry
                                                                    : EntryKind::OtherLink;
}

// Some file systems leave d_type as DT_UNKNOWN, so that case must ask the file itself; treating it
// as NotEntry would empty the listing there.
EntryKind KindOf(int dirfd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG:
            return EntryKind::Entry;
        case DT_LNK:
            return KindOfLink(dirfd, entry->d_name);
        case DT_UNKNOWN:
            return KindOfName(dirfd, entry->d_name);
        default:
            return EntryKind::NotEntry;
    }
}

}  // namespace

bool HasEntryExtension(const char* name, std::size_t length) {
    if (length < 4) {
        return false;
    }
    const char* ext = name + length - 4;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return ext[0] == '.' && lower(ext[1]) == 'd' && lower(ext[2]) == 'r' && lower(ext[3]) == 'f';
}

// In sealed form "a.DRF.gpg" gives "a.DRF", but "a.drf.GPG" gives nothing: only the inner
// extension ignores case.
QByteArray ListedEntryName(QByteArrayView name, EntryForm form) {
    if (form == EntryForm::Plain) {
        return HasEntryExtension(name.data(), std::size_t(name.size())) ? name.toByteArray()
                                                                        : QByteArray();
    }
    const QByteArrayView suffix(kSealedSuffix);
    if (!name.endsWith(suffix)) {
        return {};
    }
    const QByteArray listed = name.chopped(suffix.size()).toByteArray();
    if (HasEntryExtension(listed) ||
        (IsConflictCopy(listed) && HasEntryExtension(ConflictRoot(listed)))) {
        return listed;
    }
    return {};
}

bool IsOwnTemporaryName(QByteArrayView name) {
    return name.startsWith(".penlark-") && name.endsWith(".tmp");
}

// Without AT_SYMLINK_NOFOLLOW a link would look like its target and never be reported as a link. A
// name that has vanished meanwhile is NotEntry.
EntryKind KindOfName(int dirfd, const char* name) {
    struct stat st {};
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::NotEntry;
    }
    if (S_ISREG(st.st_mode)) {
        return EntryKind::Entry;
    }
    if (!S_ISLNK(st.st_mode)) {
        return EntryKind::NotEntry;
    }
    return KindOfLink(dirfd, name);
}

// Both early returns leave read false, which tells an unreadable folder from an empty one.
FolderListing ListFolder(const QByteArray& folderPath, EntryForm form) {
    FolderListing listing;
    listing.dir = OpenFolder(folderPath);
    if (!listing.dir.Valid()) {
        return listing;
    }

    FolderStream stream(listing.dir.Get());
    if (!stream.Valid()) {
        return listing;
    }
    listing.read = true;
    // The program's own names become numbers as they are read, so that a
    // large folder is listed without an allocation per name.
    QList<std::uint64_t> own;
    std::vector<QByteArray> other;
    while (const dirent* entry = stream.Next()) {
        const size_t length = std::strlen(entry->d_name);
        QByteArrayView name(entry->d_name, qsizetype(length));
        QByteArray listed;
        if (form == EntryForm::Sealed) {
            listed = ListedEntryName(name, form);
            if (listed.isEmpty() && HasEntryExtension(entry->d_name, length) &&
                !IsOwnTemporaryName(name) && KindOf(listing.dir.Get(), entry) == EntryKind::Entry) {
                listing.strays.emplace_back(name.toByteArray());
                continue;
            }
        } else if (!HasEntryExtension(entry->d_name, length)) {
            // The stray is only noted here; the extension test below then skips it.
            if (!ListedEntryName(name, EntryForm::Sealed).isEmpty() &&
                KindOf(listing.dir.Get(), entry) == EntryKind::Entry) {
                listing.strays.emplace_back(name.toByteArray());
            }
        }
        if (form == EntryForm::Plain ? !HasEntryExtension(entry->d_name, length)
                                     : listed.isEmpty()) {
            if (IsOwnTemporaryName(name)) {
                listing.temporaries.emplace_back(name.toByteArray());
            }
            continue;
        }
        const EntryKind kind = KindOf(listing.dir.Get(), entry);
        // From here on links and names both hold the listed name. The view points into listed,
        // which lives until the end of this round.
        if (form == EntryForm::Sealed) {
            name = listed;
        }
        // A link to an entry is recorded here and also goes on into names; any other link stops at
        // the next test.
        if (kind == EntryKind::LinkToEntry || kind == EntryKind::OtherLink) {
            listing.links.emplace_back(name.toByteArray());
        }
        if (kind != EntryKind::Entry && kind != EntryKind::LinkToEntry) {
            continue;
        }
        std::uint64_t value = 0;
        // For example, "20240131093000.drf" is kept as the number 20240131093000.
        if (EntryListing::ParseOwnName(name, &value)) {
            own.append(value);
        } else {
            other.emplace_back(name.toByteArray());
        }
    }
    std::sort(listing.links.begin(), listing.links.end());
    std::sort(listing.temporaries.begin(), listing.temporaries.end());
    std::sort(listing.strays.begin(), listing.strays.end());
    listing.names = EntryListing::FromNames(std::move(own), std::move(other));
    return listing;
}
