#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The names of a diary folder's entry files in ascending byte order, kept
// small for large diaries: a name of the program's own form
// (yyyymmddhhmmss.drf) is one 64-bit number, and only other names keep their
// bytes. Copies share their data until one of them is changed.
//
// Every listed name has a key that stays with it for as long as it is
// listed: the number itself for the program's own names, a number never
// given out before for any other name.
class EntryListing {
  public:
    // Whether raw is a name of the program's own form; its number in *value.
    static bool ParseOwnName(QByteArrayView raw, std::uint64_t* value = nullptr);
    // The name of the program's own form for a number below 10^14.
    static QByteArray OwnName(std::uint64_t value);

    // Builds a listing from names in any order, without repeats: numbers of
    // the program's own names, and the bytes of every other name.
    static EntryListing FromNames(QList<std::uint64_t> own, std::vector<QByteArray> other);

    qsizetype Size() const { return keys_.size(); }
    bool IsEmpty() const { return keys_.isEmpty(); }

    std::uint64_t KeyAt(qsizetype position) const { return keys_.at(position); }
    // The name on disk of a listed key; empty when no listed name has it.
    QByteArray RawOfKey(std::uint64_t key) const;
    // The name on disk.
    QByteArray RawAt(qsizetype position) const;
    // The name as listed: the UTF-8 name, or for a name that is not valid
    // UTF-8 its bytes with U+FFFD for the bad ones; when that form is taken
    // by another listed name, each bad byte is a lone surrogate
    // U+DC80..U+DCFF instead, so every listed name leads back to its file.
    QString NameAt(qsizetype position) const;
    // yyyy/mm/dd hh:mm from the listed name (EntryDisplayDate).
    QString DisplayDateAt(qsizetype position) const;

    // Position of raw, or -1.
    qsizetype Find(QByteArrayView raw) const;
    // Position of the name as listed, or -1.
    qsizetype FindListed(const QString& name) const;
    // Where raw stands or would stand.
    qsizetype LowerBound(QByteArrayView raw) const;

    // Adds raw (an entry name); false when it is listed already.
    bool Insert(QByteArrayView raw);
    // Removes raw; false when it is not listed.
    bool Erase(QByteArrayView raw);

    // Every listed name, ascending.
    QStringList Names() const;
    // The names that are not of the program's own form, ascending by bytes.
    std::vector<QByteArray> OtherNames() const;
    // The numbers of the program's own names, ascending.
    std::vector<std::uint64_t> OwnNumbers() const;
    // This listing without the given names (not of the program's own form,
    // ascending by bytes); every name left keeps its key. Costs one look at
    // each listed name.
    EntryListing WithoutOthers(const std::vector<QByteArray>& sorted) const;
    // This listing with the given names added (none of the program's own
    // form, none listed already, ascending by bytes); every name listed
    // keeps its key. Costs one look at each name.
    EntryListing WithOthers(std::vector<QByteArray> sorted) const;

  private:
    static constexpr std::uint64_t kOtherBit = std::uint64_t(1) << 63;
    static bool IsOther(std::uint64_t key) { return (key & kOtherBit) != 0; }

    struct Other {
        QByteArray raw;
        QString listed;
        bool validUtf8 = true;
    };

    bool KeyBeforeRaw(std::uint64_t key, QByteArrayView raw) const;
    std::uint64_t AddOther(QByteArray raw);
    // The listed forms of names that are not valid UTF-8 depend on the other
    // names; they are worked out again after every change among them.
    void Relist();

    QList<std::uint64_t> keys_;  // ascending by the names' bytes
    QHash<std::uint64_t, Other> others_;
    QHash<QString, std::uint64_t> otherByListed_;
    bool hasInvalid_ = false;
};
