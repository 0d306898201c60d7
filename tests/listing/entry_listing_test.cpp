// EntryListing on its own: the program's own names kept as numbers and any
// other name as its bytes, all in one ascending byte order; positions,
// keys, and the listed forms of names that are not UTF-8.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string_view>
#include <vector>

#include "diary/listing/entry_listing.h"

namespace {

std::vector<QByteArray> Raws(const EntryListing& listing) {
    std::vector<QByteArray> raws;
    for (qsizetype i = 0; i < listing.Size(); ++i) {
        raws.push_back(listing.RawAt(i));
    }
    return raws;
}

// Builds a listing from raw names the way a folder listing does: numbers
// for the program's own names, bytes for the rest.
EntryListing FromRaws(const std::vector<QByteArray>& raws) {
    QList<std::uint64_t> own;
    std::vector<QByteArray> other;
    for (const QByteArray& raw : raws) {
        std::uint64_t value = 0;
        if (EntryListing::ParseOwnName(raw, &value)) {
            own.append(value);
        } else {
            other.push_back(raw);
        }
    }
    return EntryListing::FromNames(std::move(own), std::move(other));
}

std::string Hex(const QByteArray& raw) {
    return raw.toHex(' ').toStdString();
}

// A text of UTF-16 units as written, lone surrogates included (no literal
// of characters can hold one).
QString Units(std::u16string_view units) {
    return QString::fromUtf16(units.data(), qsizetype(units.size()));
}

// Names of both kinds whose orders by number and by bytes could part: a
// prefix of an own name, the same digits in capitals, one digit more or
// less, bytes above 0x7F.
const std::vector<QByteArray> kMixedNames = {
    "20010101000000.drf",
    "19991231235959.drf",
    "00000000000000.drf",
    "99999999999999.drf",
    "20010101000001.drf",
    "20010101000000.DRF",
    "2001010100000.drf",
    "200101010000000.drf",
    "20010101000000.drf.drf",
    "2001010100000a.drf",
    "abc.drf",
    "A.drf",
    " .drf",
    ".drf",
    "\xFF.drf",
    "\xC3\xA9.drf",
    "\xE6\x97\xA5\xE8\xA8\x98.drf",
};

TEST(EntryListing, BothKindsOfNameStandInOneAscendingByteOrderHoweverBuilt) {
    std::vector<QByteArray> sorted = kMixedNames;
    std::sort(sorted.begin(), sorted.end());  // QByteArray compares bytes unsigned

    std::mt19937 random(7);
    std::vector<QByteArray> shuffled = kMixedNames;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<QByteArray> reversed = sorted;
    std::reverse(reversed.begin(), reversed.end());

    struct Way {
        const char* name;
        std::vector<QByteArray> fromNames;  // given to FromNames
        std::vector<QByteArray> inserted;   // then inserted one by one
    };
    const Way ways[] = {
        {"FromNames, shuffled", shuffled, {}},
        {"FromNames, reversed", reversed, {}},
        {"inserted ascending", {}, sorted},
        {"inserted descending", {}, reversed},
        {"inserted shuffled", {}, shuffled},
        {"half each way", std::vector<QByteArray>(shuffled.begin(), shuffled.begin() + 8),
         std::vector<QByteArray>(shuffled.begin() + 8, shuffled.end())},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        EntryListing listing = FromRaws(way.fromNames);
        for (const QByteArray& raw : way.inserted) {
            EXPECT_TRUE(listing.Insert(raw)) << Hex(raw);
        }
        ASSERT_EQ(Raws(listing), sorted);

        std::vector<std::uint64_t> numbers;
        std::vector<QByteArray> others;
        for (qsizetype i = 0; i < listing.Size(); ++i) {
            const QByteArray& raw = sorted[size_t(i)];
            std::uint64_t value = 0;
            if (EntryListing::ParseOwnName(raw, &value)) {
                numbers.push_back(value);
                EXPECT_EQ(listing.KeyAt(i), value) << "an own name's key is its number";
            } else {
                others.push_back(raw);
            }
            EXPECT_EQ(listing.Find(raw), i) << Hex(raw);
            EXPECT_EQ(listing.LowerBound(raw), i) << Hex(raw);
            EXPECT_EQ(listing.FindListed(listing.NameAt(i)), i) << Hex(raw);
            EXPECT_EQ(listing.RawOfKey(listing.KeyAt(i)), raw);
        }
        EXPECT_EQ(listing.OwnNumbers(), numbers);
        EXPECT_EQ(listing.OtherNames(), others);
        EXPECT_EQ(listing.Names().size(), listing.Size());
        EXPECT_EQ(listing.Names().at(0), QStringLiteral(" .drf"));
        EXPECT_EQ(listing.Names().last(), QStringLiteral("\uFFFD.drf"));
    }
}

TEST(EntryListing, LowerBoundAndFindForNamesNotListed) {
    const std::vector<QByteArray> listed = {
        "19991231235959.drf", "20010101000000.DRF",
        "20010101000000.drf", "20010101000000.drfx",
        "20050505050505.drf", "abc.drf",
        "\xFF.drf",
    };
    const EntryListing listing = FromRaws(listed);
    std::vector<QByteArray> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    const QByteArray probes[] = {
        "",
        "0",
        "00000000000000.drf",                    // an own name before all
        "20000101000000.drf",                    // an own name between two
        "20010101000000.dr",                     // a prefix of a listed own name
        QByteArray("20010101000000.drf\0", 19),  // a listed own name and a NUL
        "20010101000000.dRf",
        "20010101000001.drf",
        "99999999999999.drf",  // an own name after every own name, before the others
        "abc.drf.drf",
        "\xFE.drf",
        "\xFF\xFF",
    };
    for (const QByteArray& probe : probes) {
        SCOPED_TRACE(Hex(probe));
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), probe);
        EXPECT_EQ(listing.LowerBound(probe), qsizetype(at - sorted.begin()));
        EXPECT_EQ(listing.Find(probe), -1);
    }
    // A name as listed that no listed name has, or that only looks like one.
    for (const QString& name :
         {QString(), QStringLiteral("20000101000000.drf"), QStringLiteral("abc.DRF"),
          QStringLiteral("2001010100000\u0661.drf"), QStringLiteral("\uFFFE.drf")}) {
        EXPECT_EQ(listing.FindListed(name), -1) << name.toStdString();
    }
    EXPECT_EQ(EntryListing().LowerBound("abc.drf"), 0);
    EXPECT_EQ(EntryListing().Find("abc.drf"), -1);
}

TEST(EntryListing, InsertAndEraseKeepEveryKeyWithItsName) {
    EntryListing listing = FromRaws({"20010101000000.drf", "abc.drf", "\xFF.drf"});
    std::map<QByteArray, std::uint64_t> keys;
    for (qsizetype i = 0; i < listing.Size(); ++i) {
        keys[listing.RawAt(i)] = listing.KeyAt(i);
    }

    struct Step {
        const char* name;
        bool insert;  // else erase
        QByteArray raw;
        bool changes;
    };
    const Step steps[] = {
        {"a new own name", true, "19990101000000.drf", true},
        {"the same again", true, "19990101000000.drf", false},
        {"a new other name", true, "b.drf", true},
        {"a listed other name again", true, "abc.drf", false},
        {"an own name not listed", false, "20020101000000.drf", false},
        {"an other name not listed", false, "zzz.drf", false},
        {"an own name listed", false, "20010101000000.drf", true},
        {"the same again", false, "20010101000000.drf", false},
        {"an other name listed", false, "abc.drf", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = listing.Size();
        EXPECT_EQ(step.insert ? listing.Insert(step.raw) : listing.Erase(step.raw), step.changes);
        EXPECT_EQ(listing.Size(), before + (step.changes ? (step.insert ? 1 : -1) : 0));
        EXPECT_EQ(listing.Find(step.raw) >= 0, step.insert);
        // Every name still listed keeps the key it had.
        for (const auto& [raw, key] : keys) {
            const qsizetype at = listing.Find(raw);
            if (at >= 0) {
                EXPECT_EQ(listing.KeyAt(at), key) << Hex(raw);
            }
        }
        if (step.insert && step.changes) {
            keys[step.raw] = listing.KeyAt(listing.Find(step.raw));
        }
    }
    // An other name's key goes with it: listed again, the name has a key
    // never given out before, and the old key leads nowhere.
    const std::uint64_t oldKey = keys.at("abc.drf");
    EXPECT_TRUE(listing.RawOfKey(oldKey).isEmpty());
    ASSERT_TRUE(listing.Insert("abc.drf"));
    const std::uint64_t newKey = listing.KeyAt(listing.Find("abc.drf"));
    QSet<std::uint64_t> given;
    for (const auto& [raw, key] : keys) {
        given.insert(key);
    }
    EXPECT_FALSE(given.contains(newKey));
    EXPECT_EQ(listing.RawOfKey(newKey), QByteArray("abc.drf"));
    EXPECT_EQ(Raws(listing),
              (std::vector<QByteArray>{"19990101000000.drf", "abc.drf", "b.drf", "\xFF.drf"}));

    // Erasing everything leaves an empty listing that takes names again.
    for (const QByteArray& raw : Raws(listing)) {
        EXPECT_TRUE(listing.Erase(raw));
    }
    EXPECT_TRUE(listing.IsEmpty());
    EXPECT_TRUE(listing.Names().isEmpty());
    EXPECT_TRUE(listing.Insert("\xFF.drf"));
    EXPECT_EQ(listing.NameAt(0), QStringLiteral("\uFFFD.drf"));
}

TEST(EntryListing, CopiesAreApartOnceEitherChanges) {
    EntryListing original = FromRaws({"20010101000000.drf", "abc.drf"});
    EntryListing copy = original;
    ASSERT_TRUE(copy.Insert("20020202000000.drf"));
    ASSERT_TRUE(copy.Insert("\xFF.drf"));
    EXPECT_EQ(Raws(original), (std::vector<QByteArray>{"20010101000000.drf", "abc.drf"}));
    ASSERT_TRUE(original.Erase("abc.drf"));
    EXPECT_EQ(Raws(copy), (std::vector<QByteArray>{"20010101000000.drf", "20020202000000.drf",
                                                   "abc.drf", "\xFF.drf"}));
    EXPECT_EQ(copy.NameAt(copy.Find("abc.drf")), QStringLiteral("abc.drf"));
    EXPECT_EQ(Raws(original), (std::vector<QByteArray>{"20010101000000.drf"}));
}

// A name that is not valid UTF-8 is listed with U+FFFD for its bad bytes;
// when another listed name has that form, each bad byte is a lone surrogate
// U+DC80..U+DCFF instead. The first in byte order keeps the plain form.
TEST(EntryListing, NamesThatAreNotUtf8AreListedSoThatEachLeadsBackToItsFile) {
    // The valid UTF-8 name that a bad name's plain form would be.
    const auto plain = [](const QByteArray& raw) {
        return QFile::encodeName(QFile::decodeName(raw));
    };
    struct Case {
        const char* name;
        std::vector<QByteArray> raws;
        std::map<QByteArray, QString> listed;
    };
    const Case cases[] = {
        {"alone", {"\xFF.drf"}, {{"\xFF.drf", QStringLiteral("\uFFFD.drf")}}},
        {"its plain form taken by a valid name",
         {"\xFF.drf", "\xEF\xBF\xBD.drf"},
         {{"\xFF.drf", Units(u"\xDCFF.drf")}, {"\xEF\xBF\xBD.drf", QStringLiteral("\uFFFD.drf")}}},
        {"three bad names of one plain form",
         {"\xFF.drf", "\xFD.drf", "\xFE.drf"},
         {{"\xFD.drf", QStringLiteral("\uFFFD.drf")},
          {"\xFE.drf", Units(u"\xDCFE.drf")},
          {"\xFF.drf", Units(u"\xDCFF.drf")}}},
        {"good characters kept around the bad byte",
         {"\xE6\x97\xA5\xFF.drf", "\xE6\x97\xA5\xEF\xBF\xBD.drf"},
         {{"\xE6\x97\xA5\xFF.drf", Units(u"\u65E5\xDCFF.drf")},
          {"\xE6\x97\xA5\xEF\xBF\xBD.drf", QStringLiteral("\u65E5\uFFFD.drf")}}},
        {"a character cut short",
         {"\xE6\x97.drf", plain("\xE6\x97.drf")},
         {{"\xE6\x97.drf", Units(u"\xDCE6\xDC97.drf")},
          {plain("\xE6\x97.drf"), QFile::decodeName("\xE6\x97.drf")}}},
        {"an overlong form of a slash",
         {"\xC0\xAF.drf", plain("\xC0\xAF.drf")},
         {{"\xC0\xAF.drf", Units(u"\xDCC0\xDCAF.drf")},
          {plain("\xC0\xAF.drf"), QFile::decodeName("\xC0\xAF.drf")}}},
        {"a surrogate's own bytes",
         {"\xED\xB3\xBF.drf", plain("\xED\xB3\xBF.drf")},
         {{"\xED\xB3\xBF.drf", Units(u"\xDCED\xDCB3\xDCBF.drf")},
          {plain("\xED\xB3\xBF.drf"), QFile::decodeName("\xED\xB3\xBF.drf")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool inserted : {false, true}) {
            SCOPED_TRACE(inserted ? "inserted one by one" : "FromNames");
            EntryListing listing;
            if (inserted) {
                for (const QByteArray& raw : c.raws) {
                    listing.Insert(raw);
                }
            } else {
                listing = FromRaws(c.raws);
            }
            ASSERT_EQ(listing.Size(), qsizetype(c.raws.size()));
            for (const auto& [raw, listed] : c.listed) {
                const qsizetype at = listing.Find(raw);
                ASSERT_GE(at, 0) << Hex(raw);
                EXPECT_EQ(listing.NameAt(at), listed) << Hex(raw);
                EXPECT_EQ(listing.FindListed(listed), at) << Hex(raw);
            }
        }
    }

    // The forms are worked out again as names come and go.
    EntryListing listing = FromRaws({"\xFE.drf", "\xFF.drf"});
    const auto listedOf = [&listing](const QByteArray& raw) {
        return listing.NameAt(listing.Find(raw));
    };
    ASSERT_EQ(listedOf("\xFF.drf"), Units(u"\xDCFF.drf"));
    ASSERT_TRUE(listing.Erase("\xFE.drf"));
    EXPECT_EQ(listedOf("\xFF.drf"), QStringLiteral("\uFFFD.drf"));
    EXPECT_EQ(listing.FindListed(Units(u"\xDCFF.drf")), -1);
    ASSERT_TRUE(listing.Insert("\xFE.drf"));
    EXPECT_EQ(listedOf("\xFE.drf"), QStringLiteral("\uFFFD.drf"));
    EXPECT_EQ(listedOf("\xFF.drf"), Units(u"\xDCFF.drf"));
    ASSERT_TRUE(listing.Insert("\xEF\xBF\xBD.drf"));
    EXPECT_EQ(listedOf("\xEF\xBF\xBD.drf"), QStringLiteral("\uFFFD.drf"));
    EXPECT_EQ(listedOf("\xFE.drf"), Units(u"\xDCFE.drf"));
    EXPECT_EQ(listing.FindListed(QStringLiteral("\uFFFD.drf")), listing.Find("\xEF\xBF\xBD.drf"));
}

TEST(EntryListing, OwnNamesAreFourteenDigitsAndDrf) {
    struct Case {
        QByteArray raw;
        bool own;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"20010203040506.drf", true, 20010203040506ULL},
        {"00000000000000.drf", true, 0},
        {"99999999999999.drf", true, 99999999999999ULL},
        {"20010203040506.DRF", false, 0},
        {"20010203040506.drg", false, 0},
        {"2001020304050.drf", false, 0},
        {"200102030405060.drf", false, 0},
        {"2001020304050a.drf", false, 0},
        {"-2001020304050.drf", false, 0},
        {"+2001020304050.drf", false, 0},
        {" 2001020304050.drf", false, 0},
        {"20010203040506.drf ", false, 0},
        {"20010203040506", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.raw));
        std::uint64_t value = 12345;
        EXPECT_EQ(EntryListing::ParseOwnName(c.raw, &value), c.own);
        if (c.own) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(EntryListing::OwnName(value), c.raw);
        } else {
            EXPECT_EQ(value, 12345u) << "left as it was";
        }
    }
    EXPECT_EQ(EntryListing::OwnName(7), QByteArray("00000000000007.drf"));
}

TEST(EntryListing, DisplayDatesComeFromTheListedNames) {
    const EntryListing listing =
        FromRaws({"20010203040506.drf", "20010203040506.DRF", "abc.drf", "\xFF.drf"});
    const std::map<QByteArray, QString> dates = {
        {"20010203040506.drf", QStringLiteral("2001/02/03 04:05")},
        {"20010203040506.DRF", QStringLiteral("2001/02/03 04:05")},
        {"abc.drf", QStringLiteral("abc./dr/f :")},
        {"\xFF.drf", QStringLiteral("\uFFFD.dr/f/ :")},
    };
    for (const auto& [raw, date] : dates) {
        EXPECT_EQ(listing.DisplayDateAt(listing.Find(raw)), date) << Hex(raw);
    }
}

}  // namespace
