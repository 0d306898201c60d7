/*
 * Keeps entry names in byte order as 64-bit keys: a name of the program's own form is its number,
 * and any other name gets a key marked with kOtherBit that leads to its bytes and listed text in
 * others_. Lookups halve keys_ by the order of the names, not of the keys, so a new key has to go
 * where LowerBound or a merge puts it. AddOther fills others_ alone; its callers place the key in
 * keys_ and then run Relist, which rebuilds the way from listed text back to key.
 */
#include "diary/listing/entry_listing.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "diary/text/entry_name.h"

namespace {

// Byte order, each byte taken as unsigned (the order of strcmp).
int CompareBytes(QByteArrayView a, QByteArrayView b) {
    // When the common part is equal the shorter name comes first, so "ab" sorts before "abc".
    // memcmp is skipped for an empty view, whose data pointer may be null.
    const qsizetype common = std::min(a.size(), b.size());
    const int c = common > 0 ? std::memcmp(a.data(), b.data(), size_t(common)) : 0;
    if (c != 0) {
        return c;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The name with each byte that is not part of valid UTF-8 kept as a lone
// surrogate U+DC80..U+DCFF.
QString EscapedName(const QByteArray& raw) {
    // The bytes 41 E9 42 become A, U+DCE9, B: E9 announces three bytes but only two are left, so
    // it is escaped alone and the next byte is examined afresh.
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
        // Encoding the text back must give the same bytes, which rejects malformed sequences that
        // decoding turned into replacement characters.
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

std::uint64_t NextOtherSerial() {
    // One counter serves all listings in the process, so a name erased and inserted again gets a
    // new key and cannot pick up a title remembered under the old one. Relaxed order is enough,
    // since the numbers need only differ.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

bool EntryListing::ParseOwnName(QByteArrayView raw, std::uint64_t* value) {
    return ParseEntryNameNumber(raw, value);
}

QByteArray EntryListing::OwnName(std::uint64_t value) {
    return EntryNameOfNumber(value);
}

std::uint64_t EntryListing::AddOther(QByteArray raw) {
    const std::uint64_t key = kOtherBit | NextOtherSerial();
    Other other;
    // An ASCII name (a sync tool's copy of an entry, say) reads as itself
    // in any locale; only others need the round trip.
    if (std::all_of(raw.cbegin(), raw.cend(), [](char c) { return uchar(c) < 0x80; })) {
        other.listed = QString::fromLatin1(raw);
        other.validUtf8 = true;
    } else {
        other.listed = QFile::decodeName(raw);
        other.validUtf8 = QFile::encodeName(other.listed) == raw;
    }
    other.raw = std::move(raw);
    hasInvalid_ = hasInvalid_ || !other.validUtf8;
    others_.insert(key, std::move(other));
    return key;
}

void EntryListing::Relist() {
    // Valid names take their listed text first, so an invalid name cannot push one out of the
    // lookup. The forms are derived again from the raw bytes, so they do not depend on the order
    // of insertions.
    otherByListed_.clear();
    std::vector<std::pair<QByteArray, std::uint64_t>> invalid;
    hasInvalid_ = false;
    for (auto it = others_.begin(); it != others_.end(); ++it) {
        if (it->validUtf8) {
            otherByListed_.insert(it->listed, it.key());
        } else {
            invalid.emplace_back(it->raw, it.key());
        }
    }
    if (invalid.empty()) {
        return;
    }
    hasInvalid_ = true;
    // In byte order, the first name to take a form keeps it.
    std::sort(invalid.begin(), invalid.end());
    for (const auto& [raw, key] : invalid) {
        Other& other = others_[key];
        QString listed = QFile::decodeName(raw);
        // Read as UTF-8, the bytes 61 E8 and 61 E9 both decode to "a" and a replacement character.
        // 61 E8 sorts first and keeps that text; 61 E9 is then listed as "a" followed by U+DCE9.
        if (otherByListed_.contains(listed)) {
            listed = EscapedName(raw);
        }
        other.listed = listed;
        otherByListed_.insert(listed, key);
    }
}

EntryListing EntryListing::FromNames(QList<std::uint64_t> own, std::vector<QByteArray> other) {
    EntryListing listing;
    // Both inputs are sorted on their own and then merged; for own names the order of the numbers
    // is the byte order. Duplicates are not dropped, so each name has to be given once.
    if (!std::is_sorted(own.cbegin(), own.cend())) {
        std::sort(own.begin(), own.end());
    }
    if (other.empty()) {
        listing.keys_ = std::move(own);
        return listing;
    }
    const auto byBytes = [](const QByteArray& a, const QByteArray& b) {
        return CompareBytes(a, b) < 0;
    };
    if (!std::is_sorted(other.begin(), other.end(), byBytes)) {
        std::sort(other.begin(), other.end(), byBytes);
    }
    listing.keys_.reserve(qsizetype(own.size()) + qsizetype(other.size()));
    qsizetype o = 0;
    char text[kEntryNameLength];
    for (QByteArray& raw : other) {
        while (o < own.size()) {
            FormatEntryName(own.at(o), text);
            if (CompareBytes(QByteArrayView(text, kEntryNameLength), raw) >= 0) {
                break;
            }
            listing.keys_.append(own.at(o++));
        }
        listing.keys_.append(listing.AddOther(std::move(raw)));
    }
    for (; o < own.size(); ++o) {
        listing.keys_.append(own.at(o));
    }
    listing.Relist();
    return listing;
}

QByteArray EntryListing::RawAt(qsizetype position) const {
    const std::uint64_t key = keys_.at(position);
    return IsOther(key) ? others_.value(key).raw : OwnName(key);
}

QByteArray EntryListing::RawOfKey(std::uint64_t key) const {
    return IsOther(key) ? others_.value(key).raw : OwnName(key);
}

QString EntryListing::NameAt(qsizetype position) const {
    const std::uint64_t key = keys_.at(position);
    if (IsOther(key)) {
        return others_.value(key).listed;
    }
    char text[kEntryNameLength];
    FormatEntryName(key, text);
    return QString::fromLatin1(text, kEntryNameLength);
}

QString EntryListing::DisplayDateAt(qsizetype position) const {
    const std::uint64_t key = keys_.at(position);
    return IsOther(key) ? EntryDisplayDate(others_.value(key).listed)
                        : EntryDisplayDateOfNumber(key);
}

bool EntryListing::KeyBeforeRaw(std::uint64_t key, QByteArrayView raw) const {
    if (IsOther(key)) {
        // Looked up in place: a search compares with many names.
        const auto other = others_.constFind(key);
        return CompareBytes(other != others_.cend() ? QByteArrayView(other->raw) : QByteArrayView(),
                            raw) < 0;
    }
    char text[kEntryNameLength];
    FormatEntryName(key, text);
    return CompareBytes(QByteArrayView(text, kEntryNameLength), raw) < 0;
}

qsizetype EntryListing::LowerBound(QByteArrayView raw) const {
    // Finds the first position whose name is not before raw, or the size when there is none. With
    // four names of which two sort before raw, mid is 2, then 1, and the result is 2.
    std::uint64_t value = 0;
    const bool own = ParseOwnName(raw, &value);
    qsizetype low = 0;
    qsizetype high = keys_.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        const std::uint64_t key = keys_.at(mid);
        // Two names of the program's own form compare as their numbers.
        const bool before = own && !IsOther(key) ? key < value : KeyBeforeRaw(key, raw);
        if (before) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

qsizetype EntryListing::Find(QByteArrayView raw) const {
    const qsizetype at = LowerBound(raw);
    if (at >= keys_.size()) {
        return -1;
    }
    const std::uint64_t key = keys_.at(at);
    if (IsOther(key)) {
        const auto other = others_.constFind(key);
        return other != others_.cend() && other->raw == raw ? at : -1;
    }
    std::uint64_t value = 0;
    return ParseOwnName(raw, &value) && value == key ? at : -1;
}

qsizetype EntryListing::FindListed(const QString& name) const {
    const auto other = otherByListed_.constFind(name);
    if (other != otherByListed_.cend()) {
        return Find(others_.value(*other).raw);
    }
    if (name.size() != kEntryNameLength) {
        return -1;
    }
    const QByteArray raw = name.toLatin1();
    // toLatin1 replaces characters it cannot hold, so the result is compared with the original
    // text before the name counts as a match.
    return ParseOwnName(raw) && QLatin1String(raw) == name ? Find(raw) : -1;
}

bool EntryListing::Insert(QByteArrayView raw) {
    if (Find(raw) >= 0) {
        return false;
    }
    const qsizetype at = LowerBound(raw);
    std::uint64_t value = 0;
    if (ParseOwnName(raw, &value)) {
        keys_.insert(at, value);
        return true;
    }
    // The copy gives the listing its own bytes, as a view does not keep the caller's alive. Relist
    // goes through all other names at each such insertion, so WithOthers, which runs it once,
    // suits many names better.
    keys_.insert(at, AddOther(raw.toByteArray()));
    Relist();
    return true;
}

bool EntryListing::Erase(QByteArrayView raw) {
    const qsizetype at = Find(raw);
    if (at < 0) {
        return false;
    }
    const std::uint64_t key = keys_.at(at);
    keys_.remove(at);
    if (IsOther(key)) {
        others_.remove(key);
        // With this name gone, an invalid name that had to be escaped may get the plain decoded
        // text back, so the listed text of a remaining name can change.
        Relist();
    }
    return true;
}

QStringList EntryListing::Names() const {
    QStringList names;
    names.reserve(keys_.size());
    for (qsizetype i = 0; i < keys_.size(); ++i) {
        names.append(NameAt(i));
    }
    return names;
}

std::vector<QByteArray> EntryListing::OtherNames() const {
    std::vector<QByteArray> names;
    for (const std::uint64_t key : keys_) {
        if (IsOther(key)) {
            names.push_back(others_.value(key).raw);
        }
    }
    return names;
}

std::vector<std::uint64_t> EntryListing::OwnNumbers() const {
    std::vector<std::uint64_t> numbers;
    // Each record in others_ has one key in keys_, so the difference is the number of own names.
    numbers.reserve(size_t(keys_.size() - others_.size()));
    for (const std::uint64_t key : keys_) {
        if (!IsOther(key)) {
            numbers.push_back(key);
        }
    }
    return numbers;
}

EntryListing EntryListing::WithoutOthers(const std::vector<QByteArray>& sorted) const {
    if (sorted.empty()) {
        return *this;
    }
    const auto byBytes = [](const QByteArray& a, const QByteArray& b) {
        return CompareBytes(a, b) < 0;
    };
    // Built anew rather than copied and cut: the names left out may be most
    // of the other names (a folder of conflict copies), and the ones kept
    // keep their keys.
    EntryListing kept;
    kept.keys_.reserve(keys_.size());
    for (const std::uint64_t key : keys_) {
        if (!IsOther(key)) {
            kept.keys_.append(key);
            continue;
        }
        const auto other = others_.constFind(key);
        // The binary search needs sorted to ascend in byte order. Names of the own form never get
        // here and stay listed even when sorted holds them.
        if (other == others_.cend() ||
            std::binary_search(sorted.begin(), sorted.end(), other->raw, byBytes)) {
            continue;
        }
        kept.keys_.append(key);
        kept.others_.insert(key, *other);
    }
    kept.Relist();
    return kept;
}

EntryListing EntryListing::WithOthers(std::vector<QByteArray> sorted) const {
    if (sorted.empty()) {
        return *this;
    }
    EntryListing merged;
    merged.others_ = others_;
    merged.keys_.reserve(keys_.size() + qsizetype(sorted.size()));
    qsizetype at = 0;
    for (QByteArray& raw : sorted) {
        // With a and c listed and b and d in sorted, a is taken before b and c before d, giving a,
        // b, c, d. The names in sorted must ascend, must not be listed yet and must not have the
        // own form, since AddOther gives each one a new key.
        while (at < keys_.size() && KeyBeforeRaw(keys_.at(at), raw)) {
            merged.keys_.append(keys_.at(at++));
        }
        merged.keys_.append(merged.AddOther(std::move(raw)));
    }
    for (; at < keys_.size(); ++at) {
        merged.keys_.append(keys_.at(at));
    }
    merged.Relist();
    return merged;
}
