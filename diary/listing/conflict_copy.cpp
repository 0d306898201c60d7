#include "diary/listing/conflict_copy.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr QByteArrayView kSyncthingMark = ".sync-conflict-";
constexpr QByteArrayView kNextcloudMark = " (conflicted copy ";
// Dropbox writes the host's possessive with a plain or a curly apostrophe.
constexpr std::array<QByteArrayView, 2> kDropboxMarks = {"'s conflicted copy ",
                                                         "\xE2\x80\x99s conflicted copy "};

bool AllDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(QByteArrayView digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// The extension a tool put back after its mark: the rest of the name when
// it is empty or a dot and a name part without dots.
bool IsExtension(QByteArrayView rest) {
    return rest.isEmpty() || (rest.size() > 1 && rest.front() == '.' && !rest.sliced(1).contains('.'));
}

// "yyyy/MM/dd" (and " hh:mm:ss") of digits that make a real date (and time).
std::optional<QByteArray> Marked(QByteArrayView year, QByteArrayView month, QByteArrayView day,
                                 std::optional<std::array<QByteArrayView, 3>> time) {
    if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day) ||
        !QDate(Number(year), Number(month), Number(day)).isValid()) {
        return std::nullopt;
    }
    QByteArray text = year.toByteArray() + '/' + month.toByteArray() + '/' + day.toByteArray();
    if (time) {
        const auto& [h, m, s] = *time;
        if (!AllDigits(h) || !AllDigits(m) || !AllDigits(s) ||
            !QTime(Number(h), Number(m), Number(s)).isValid()) {
            return std::nullopt;
        }
        text += ' ' + h.toByteArray() + ':' + m.toByteArray() + ':' + s.toByteArray();
    }
    return text;
}

// NAME.sync-conflict-YYYYMMDD-HHMMSS[-DEVICE][.EXT]
std::optional<ConflictCopyName> Syncthing(QByteArrayView name) {
    const qsizetype at = name.lastIndexOf(kSyncthingMark);
    if (at < 0) {
        return std::nullopt;
    }
    const QByteArrayView mark = name.sliced(at + kSyncthingMark.size());
    if (mark.size() < 15 || mark[8] != '-') {
        return std::nullopt;
    }
    const auto marked = Marked(mark.first(4), mark.sliced(4, 2), mark.sliced(6, 2),
                               std::array{mark.sliced(9, 2), mark.sliced(11, 2), mark.sliced(13, 2)});
    if (!marked) {
        return std::nullopt;
    }
    QByteArrayView rest = mark.sliced(15);
    QByteArrayView device;
    if (rest.startsWith('-')) {
        qsizetype end = 1;
        while (end < rest.size() &&
               ((rest[end] >= 'A' && rest[end] <= 'Z') || (rest[end] >= '0' && rest[end] <= '9'))) {
            ++end;
        }
        device = rest.sliced(1, end - 1);
        if (device.isEmpty()) {
            return std::nullopt;
        }
        rest = rest.sliced(end);
    }
    if (!IsExtension(rest)) {
        return std::nullopt;
    }
    ConflictCopyName copy;
    copy.original = name.first(at).toByteArray() + rest.toByteArray();
    copy.tool = SyncTool::Syncthing;
    copy.computer = device.toByteArray();
    copy.marked = *marked;
    return copy;
}

// The position of the ")" that closes a mark begun before it: the last one
// followed by an extension or nothing.
qsizetype ClosingParen(QByteArrayView name, qsizetype from) {
    for (qsizetype at = name.size() - 1; at >= from; --at) {
        if (name[at] == ')' && IsExtension(name.sliced(at + 1))) {
            return at;
        }
    }
    return -1;
}

// NAME (conflicted copy [USER ]YYYY-MM-DD HHMMSS)[.EXT]
std::optional<ConflictCopyName> Nextcloud(QByteArrayView name) {
    const qsizetype at = name.lastIndexOf(kNextcloudMark);
    if (at < 0) {
        return std::nullopt;
    }
    const qsizetype inside = at + kNextcloudMark.size();
    const qsizetype close = ClosingParen(name, inside);
    if (close < 0) {
        return std::nullopt;
    }
    const QByteArrayView mark = name.sliced(inside, close - inside);
    constexpr qsizetype kStamp = 17;  // YYYY-MM-DD HHMMSS
    if (mark.size() < kStamp || (mark.size() > kStamp && mark[mark.size() - kStamp - 1] != ' ')) {
        return std::nullopt;
    }
    const QByteArrayView stamp = mark.last(kStamp);
    if (stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ') {
        return std::nullopt;
    }
    const auto marked = Marked(stamp.first(4), stamp.sliced(5, 2), stamp.sliced(8, 2),
                               std::array{stamp.sliced(11, 2), stamp.sliced(13, 2), stamp.sliced(15, 2)});
    if (!marked) {
        return std::nullopt;
    }
    ConflictCopyName copy;
    copy.original = name.first(at).toByteArray() + name.sliced(close + 1).toByteArray();
    copy.tool = SyncTool::Nextcloud;
    if (mark.size() > kStamp) {
        copy.user = mark.first(mark.size() - kStamp - 1).toByteArray();
    }
    copy.marked = *marked;
    return copy;
}

// NAME (HOST's conflicted copy YYYY-MM-DD)[.EXT]
std::optional<ConflictCopyName> Dropbox(QByteArrayView name) {
    for (const QByteArrayView dropboxMark : kDropboxMarks) {
        const qsizetype at = name.lastIndexOf(dropboxMark);
        if (at < 0) {
            continue;
        }
        const qsizetype open = name.first(at).lastIndexOf(" (");
        const qsizetype inside = at + dropboxMark.size();
        if (open < 0 || open + 2 >= at || name.size() < inside + 11 || name[inside + 10] != ')' ||
            !IsExtension(name.sliced(inside + 11))) {
            continue;
        }
        const QByteArrayView day = name.sliced(inside, 10);
        if (day[4] != '-' || day[7] != '-') {
            continue;
        }
        const auto marked = Marked(day.first(4), day.sliced(5, 2), day.sliced(8, 2), std::nullopt);
        if (!marked) {
            continue;
        }
        ConflictCopyName copy;
        copy.original = name.first(open).toByteArray() + name.sliced(inside + 11).toByteArray();
        copy.tool = SyncTool::Dropbox;
        copy.computer = name.sliced(open + 2, at - open - 2).toByteArray();
        copy.marked = *marked;
        return copy;
    }
    return std::nullopt;
}

// Byte order, each byte taken as unsigned, as the listing sorts names.
bool Before(QByteArrayView a, QByteArrayView b) {
    const qsizetype common = std::min(a.size(), b.size());
    const int c = common > 0 ? std::memcmp(a.data(), b.data(), size_t(common)) : 0;
    return c < 0 || (c == 0 && a.size() < b.size());
}

// The name's stem: everything before its last dot.
QByteArrayView Stem(QByteArrayView name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.first(dot);
}

}  // namespace

std::optional<ConflictCopyName> ParseConflictCopy(QByteArrayView name) {
    // Cheap refusals first: a listing asks this of every name that is not
    // the program's own.
    if (!name.contains("conflict")) {
        return std::nullopt;
    }
    if (auto copy = Syncthing(name)) {
        return copy;
    }
    if (auto copy = Nextcloud(name)) {
        return copy;
    }
    return Dropbox(name);
}

QByteArray ConflictRoot(QByteArrayView name) {
    QByteArray root = name.toByteArray();
    // Every mark takes characters away, so this ends.
    while (auto copy = ParseConflictCopy(root)) {
        root = std::move(copy->original);
    }
    return root;
}

QList<QByteArray> ConflictCopies::Of(QByteArrayView name) const {
    // Every copy of a file begins with the file's stem, whichever the tool.
    const QByteArrayView stem = Stem(name);
    QList<QByteArray> found;
    auto at = std::lower_bound(copies_.cbegin(), copies_.cend(), stem,
                               [](const QByteArray& a, QByteArrayView b) { return Before(a, b); });
    for (; at != copies_.cend() && at->startsWith(stem); ++at) {
        if (ConflictRoot(*at) == name) {
            found.append(*at);
        }
    }
    return found;
}

bool ConflictCopies::Marks(QByteArrayView name) const {
    if (copies_.isEmpty()) {
        return false;
    }
    return std::binary_search(copies_.cbegin(), copies_.cend(), name,
                              [](QByteArrayView a, QByteArrayView b) { return Before(a, b); }) ||
           !Of(name).isEmpty();
}

SeparatedListing SeparateConflictCopies(const EntryListing& all) {
    SeparatedListing separated;
    QList<QByteArray> copies;
    std::vector<QByteArray> hidden;
    for (QByteArray& raw : all.OtherNames()) {
        if (!IsConflictCopy(raw)) {
            continue;
        }
        if (all.Find(ConflictRoot(raw)) >= 0) {
            hidden.push_back(raw);
        }
        copies.append(std::move(raw));
    }
    // Both are in the listing's byte order already.
    separated.shown = all.WithoutOthers(hidden);
    separated.copies = ConflictCopies(std::move(copies));
    return separated;
}
