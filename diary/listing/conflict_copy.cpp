/*
 * Recognises the names that sync tools give to conflict copies and works out which file each copy
 * belongs to. FindMark tries one parser per tool and returns a Mark of offsets and views into the
 * name; the public functions turn it into owned parts, a yes or no, or a root without marks.
 * SeparateConflictCopies runs this over a listing's other names and hides the copies whose root is
 * listed. ConflictCopies packs the names into one block and finds them by binary search, so its
 * names must be in unsigned byte order.
 */
#include "diary/listing/conflict_copy.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The leading dot is part of the mark, so taking the mark off
// "a.sync-conflict-20260103-101112.drf" leaves "a.drf" with a single dot.
constexpr QByteArrayView kSyncthingMark = ".sync-conflict-";
constexpr QByteArrayView kNextcloudMark = " (conflicted copy ";
// Dropbox writes the host's possessive with a plain or a curly apostrophe.
constexpr std::array<QByteArrayView, 2> kDropboxMarks = {"'s conflicted copy ",
                                                         "\xE2\x80\x99s conflicted copy "};

// Empty text is refused here, because std::all_of alone would accept it.
bool AllDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only, and few enough for an int; ValidStamp checks its two- and four-digit parts
// with AllDigits before it calls this. "07" gives 0 * 10 + 0, then 0 * 10 + 7 = 7.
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
    // "" and ".drf" pass, while ".", "drf" and ".tar.gz" fail. This ties a mark to the place just
    // before the last extension.
    return rest.isEmpty() ||
           (rest.size() > 1 && rest.front() == '.' && !rest.sliced(1).contains('.'));
}

// A mark found in a name, without a byte copied: the listing asks this of
// every name that is not the program's own.
struct Mark {
    // The views in a Mark borrow from the name that was parsed, so they are good only while that
    // name stays alive and unchanged.
    SyncTool tool = SyncTool::Syncthing;
    // Cutting [begin, end) out of the name gives the original. For
    // "a.sync-conflict-20260103-101112.drf" begin is 1 and end is 1 + 15 + 15 = 31, where ".drf"
    // starts.
    qsizetype begin = 0;  // where the mark begins
    qsizetype end = 0;    // where the extension put back after it begins
    QByteArrayView computer;
    QByteArrayView user;
    // The date's and time's digits; the time empty for Dropbox.
    QByteArrayView year, month, day, hour, minute, second;
};

bool IsLeap(int year) {
    // 2024 and 2000 are leap years; 1900 is not, as it divides by 100 but not by 400.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Whether the digits make a real date (and time, when given).
bool ValidStamp(const Mark& m) {
    if (!AllDigits(m.year) || !AllDigits(m.month) || !AllDigits(m.day)) {
        return false;
    }
    constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = Number(m.year);
    const int month = Number(m.month);
    const int day = Number(m.day);
    // The month's range is tested before the table is indexed with it, so the order of these
    // conditions matters. February 29 passes for 2024 (28 + 1) and fails for 2023.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > kDays[size_t(month - 1)] + (month == 2 && IsLeap(year) ? 1 : 0)) {
        return false;
    }
    if (m.hour.isEmpty()) {
        return true;
    }
    return AllDigits(m.hour) && AllDigits(m.minute) && AllDigits(m.second) && Number(m.hour) < 24 &&
           Number(m.minute) < 60 && Number(m.second) < 60;
}

// NAME.sync-conflict-YYYYMMDD-HHMMSS[-DEVICE][.EXT]
std::optional<Mark> Syncthing(QByteArrayView name) {
    // The last mark is the one put on latest. In a copy of a copy the earlier mark is followed by
    // more than an extension, so it could not be read first.
    const qsizetype at = name.lastIndexOf(kSyncthingMark);
    if (at < 0) {
        return std::nullopt;
    }
    const QByteArrayView mark = name.sliced(at + kSyncthingMark.size());
    // The stamp is 8 + 1 + 6 = 15 characters. Every fixed slice below relies on this length check,
    // and so does the index 8.
    if (mark.size() < 15 || mark[8] != '-') {
        return std::nullopt;
    }
    Mark m;
    m.tool = SyncTool::Syncthing;
    m.begin = at;
    m.year = mark.first(4);
    m.month = mark.sliced(4, 2);
    m.day = mark.sliced(6, 2);
    m.hour = mark.sliced(9, 2);
    m.minute = mark.sliced(11, 2);
    m.second = mark.sliced(13, 2);
    QByteArrayView rest = mark.sliced(15);
    if (rest.startsWith('-')) {
        // Starts past the hyphen and stops at the first character that is not an upper-case letter
        // or a digit. "-ABCDEFG.drf" ends at 8, which gives the computer "ABCDEFG" and leaves
        // ".drf".
        qsizetype end = 1;
        while (end < rest.size() &&
               ((rest[end] >= 'A' && rest[end] <= 'Z') || (rest[end] >= '0' && rest[end] <= '9'))) {
            ++end;
        }
        m.computer = rest.sliced(1, end - 1);
        if (m.computer.isEmpty()) {
            return std::nullopt;
        }
        rest = rest.sliced(end);
    }
    if (!IsExtension(rest) || !ValidStamp(m)) {
        return std::nullopt;
    }
    // What is left in rest is the tail of the name, so its length alone gives the place where the
    // extension begins.
    m.end = name.size() - rest.size();
    return m;
}

// The position of the ")" that closes a mark begun before it: the last one
// followed by an extension or nothing.
qsizetype ClosingParen(QByteArrayView name, qsizetype from) {
    // Searching from the back passes over parentheses inside a user's name: the ")" of "Ann (home)
    // 2026-01-03 101112)" after "home" is followed by neither an extension nor the end.
    for (qsizetype at = name.size() - 1; at >= from; --at) {
        if (name[at] == ')' && IsExtension(name.sliced(at + 1))) {
            return at;
        }
    }
    return -1;
}

// NAME (conflicted copy [USER ]YYYY-MM-DD HHMMSS)[.EXT]
std::optional<Mark> Nextcloud(QByteArrayView name) {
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
    // The stamp is read from the end because the user's name may have any length and hold spaces.
    // "Ann 2026-01-03 101112" has 21 characters, so the separating space is at 21 - 17 - 1 = 3 and
    // the user is the first 3.
    if (mark.size() < kStamp || (mark.size() > kStamp && mark[mark.size() - kStamp - 1] != ' ')) {
        return std::nullopt;
    }
    const QByteArrayView stamp = mark.last(kStamp);
    if (stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ') {
        return std::nullopt;
    }
    Mark m;
    m.tool = SyncTool::Nextcloud;
    m.begin = at;
    m.end = close + 1;
    m.year = stamp.first(4);
    m.month = stamp.sliced(5, 2);
    m.day = stamp.sliced(8, 2);
    m.hour = stamp.sliced(11, 2);
    m.minute = stamp.sliced(13, 2);
    m.second = stamp.sliced(15, 2);
    if (mark.size() > kStamp) {
        m.user = mark.first(mark.size() - kStamp - 1);
    }
    if (!ValidStamp(m)) {
        return std::nullopt;
    }
    return m;
}

// NAME (HOST's conflicted copy YYYY-MM-DD)[.EXT]
std::optional<Mark> Dropbox(QByteArrayView name) {
    for (const QByteArrayView dropboxMark : kDropboxMarks) {
        const qsizetype at = name.lastIndexOf(dropboxMark);
        if (at < 0) {
            continue;
        }
        // The host is taken to start after the last " (" before the possessive, so an earlier
        // parenthesis in the file's own name stays in the original.
        const qsizetype open = name.first(at).lastIndexOf(" (");
        const qsizetype inside = at + dropboxMark.size();
        // The 11 characters are a ten-character date and its ")". The size is tested before the
        // index, and open + 2 >= at refuses an empty host.
        if (open < 0 || open + 2 >= at || name.size() < inside + 11 || name[inside + 10] != ')' ||
            !IsExtension(name.sliced(inside + 11))) {
            continue;
        }
        const QByteArrayView day = name.sliced(inside, 10);
        if (day[4] != '-' || day[7] != '-') {
            continue;
        }
        Mark m;
        m.tool = SyncTool::Dropbox;
        m.begin = open;
        m.end = inside + 11;
        m.year = day.first(4);
        m.month = day.sliced(5, 2);
        m.day = day.sliced(8, 2);
        m.computer = name.sliced(open + 2, at - open - 2);
        if (ValidStamp(m)) {
            return m;
        }
    }
    return std::nullopt;
}

std::optional<Mark> FindMark(QByteArrayView name) {
    // Most names hold no mark at all.
    if (!name.contains("conflict")) {
        return std::nullopt;
    }
    // The first parser that matches wins. A name marked by two tools gives one mark for each call,
    // and ConflictRoot picks up the other in its next round.
    if (auto m = Syncthing(name)) {
        return m;
    }
    if (auto m = Nextcloud(name)) {
        return m;
    }
    return Dropbox(name);
}

// Byte order, each byte taken as unsigned, as the listing sorts names.
bool Before(QByteArrayView a, QByteArrayView b) {
    const qsizetype common = std::min(a.size(), b.size());
    // memcmp is skipped when either side is empty, since an empty view may have a null pointer. On
    // a tie the shorter name comes first: "a" before "a.drf".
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
    const std::optional<Mark> m = FindMark(name);
    if (!m) {
        return std::nullopt;
    }
    ConflictCopyName copy;
    copy.tool = m->tool;
    copy.original = name.first(m->begin).toByteArray() + name.sliced(m->end).toByteArray();
    copy.computer = m->computer.toByteArray();
    copy.user = m->user.toByteArray();
    copy.marked = m->year.toByteArray() + '/' + m->month.toByteArray() + '/' + m->day.toByteArray();
    if (!m->hour.isEmpty()) {
        copy.marked += ' ' + m->hour.toByteArray() + ':' + m->minute.toByteArray() + ':' +
                       m->second.toByteArray();
    }
    return copy;
}

bool IsConflictCopy(QByteArrayView name) {
    return FindMark(name).has_value();
}

QByteArray ConflictRoot(QByteArrayView name) {
    std::optional<Mark> m = FindMark(name);
    if (!m) {
        return name.toByteArray();
    }
    QByteArray root;
    root.reserve(name.size());
    root.append(name.first(m->begin)).append(name.sliced(m->end));
    // Every mark takes characters away, so this ends.
    while ((m = FindMark(root))) {
        // Both offsets are read before the bytes move. The views in m point into root and are
        // stale after this, so the loop parses root afresh.
        root.remove(m->begin, m->end - m->begin);
    }
    return root;
}

ConflictCopies::ConflictCopies(const QList<QByteArray>& sorted) {
    if (sorted.isEmpty()) {
        return;
    }
    qsizetype bytes = 0;
    for (const QByteArray& name : sorted) {
        bytes += name.size();
    }
    block_.reserve(bytes);
    starts_.reserve(sorted.size() + 1);
    // There is one start more than there are names, so that At needs no special case for the last.
    // Names of 3 and 5 bytes give the starts 0, 3 and 8.
    starts_.append(0);
    for (const QByteArray& name : sorted) {
        block_.append(name);
        starts_.append(std::uint32_t(block_.size()));
    }
}

QList<QByteArray> ConflictCopies::All() const {
    QList<QByteArray> all;
    all.reserve(Size());
    for (qsizetype i = 0; i < Size(); ++i) {
        all.append(At(i).toByteArray());
    }
    return all;
}

qsizetype ConflictCopies::LowerBound(QByteArrayView name) const {
    qsizetype low = 0;
    qsizetype high = Size();
    // Names below low come before the wanted one, and names from high on do not. When all come
    // before it the result is Size(), so callers test the position before using At.
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (Before(At(middle), name)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

bool ConflictCopies::Contains(QByteArrayView name) const {
    const qsizetype at = LowerBound(name);
    return at < Size() && At(at) == name;
}

// Compares the names and not the storage: a set without names may have no starts at all or the
// single start 0.
bool ConflictCopies::operator==(const ConflictCopies& other) const {
    if (Size() != other.Size()) {
        return false;
    }
    for (qsizetype i = 0; i < Size(); ++i) {
        if (At(i) != other.At(i)) {
            return false;
        }
    }
    return true;
}

QList<QByteArray> ConflictCopies::Of(QByteArrayView name) const {
    // Every copy of a file begins with the file's stem, whichever the tool.
    const QByteArrayView stem = Stem(name);
    QList<QByteArray> found;
    // In byte order the names that share a prefix stand together, so the walk can stop at the
    // first one without the stem.
    for (qsizetype at = LowerBound(stem); at < Size() && At(at).startsWith(stem); ++at) {
        // A shared stem is not enough: with the name "a.drf", a copy of "ab.drf" also begins with
        // "a", but its root differs.
        if (ConflictRoot(At(at)) == name) {
            found.append(At(at).toByteArray());
        }
    }
    return found;
}

bool ConflictCopies::Marks(QByteArrayView name) const {
    if (IsEmpty()) {
        return false;
    }
    return Contains(name) || !Of(name).isEmpty();
}

SeparatedListing SeparateConflictCopies(const EntryListing& all) {
    SeparatedListing separated;
    QList<QByteArray> copies;
    std::vector<QByteArray> hidden;
    for (QByteArray& raw : all.OtherNames()) {
        const std::optional<Mark> m = FindMark(raw);
        if (!m) {
            continue;
        }
        // The root of a copy with one mark, made without an allocation: a
        // folder may hold thousands of copies.
        std::array<char, 512> shortRoot{};
        QByteArray longRoot;
        QByteArrayView root;
        const qsizetype tail = raw.size() - m->end;
        // Joins the bytes before and after the mark. A root that does not fit leaves the view
        // empty, which sends the name to ConflictRoot below.
        if (m->begin + tail <= qsizetype(shortRoot.size())) {
            std::memcpy(shortRoot.data(), raw.constData(), size_t(m->begin));
            std::memcpy(shortRoot.data() + m->begin, raw.constData() + m->end, size_t(tail));
            root = QByteArrayView(shortRoot.data(), m->begin + tail);
        }
        // A root that still holds a mark belongs to a copy of a copy, and the rest of its marks
        // must go before the listing is searched.
        if (root.isEmpty() || FindMark(root)) {
            longRoot = ConflictRoot(raw);
            root = longRoot;
        }
        // Only a copy with a listed root is hidden. This has to come before raw is moved into
        // copies, which takes hidden and visible copies alike.
        if (all.Find(root) >= 0) {
            hidden.push_back(raw);
        }
        copies.append(std::move(raw));
    }
    // Both are in the listing's byte order already.
    separated.shown = all.WithoutOthers(hidden);
    separated.copies = ConflictCopies(copies);
    return separated;
}
