// Sync tools' conflict copies: which names are copies and of what, and how a
// folder holding them is shown: each entry once, its copies as a mark on
// it, a copy whose entry is gone as an entry of its own, kept true by the
// change watch as the folder changes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <functional>
#include <string>
#include <vector>

#include "diary/listing/conflict_copy.h"
#include "diary/listing/entry_cache.h"
#include "diary/listing/entry_list.h"
#include "diary/listing/entry_listing.h"
#include "diary/listing/folder_watch.h"
#include "tests/listing/listing_test_support.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::TempFolder;
using diary_test::WriteRaw;
using listing_test::Canonical;

// One file name and what ParseConflictCopy must read out of it. The marked text has a time of day
// for Syncthing and Nextcloud, and the date alone for Dropbox, whose mark carries no time.
struct CopyCase {
    const char* name;
    const char* original;
    SyncTool tool;
    const char* computer;
    const char* user;
    const char* marked;
};

// Taking the mark out must give back the original name byte for byte. In the Dropbox rows the
// computer's name ends at the apostrophe and s directly before "conflicted copy", straight or
// curly, so an earlier apostrophe, as in "Taro’s MacBook", stays part of the name.
TEST(ConflictCopyName, EachToolsMarkIsReadBeforeTheLastExtension) {
    const CopyCase cases[] = {
        {"20260102030405.sync-conflict-20260103-101112-ABCDEFG.drf", "20260102030405.drf",
         SyncTool::Syncthing, "ABCDEFG", "", "2026/01/03 10:11:12"},
        // Older Syncthing names no device.
        {"20260102030405.sync-conflict-20260103-101112.drf", "20260102030405.drf",
         SyncTool::Syncthing, "", "", "2026/01/03 10:11:12"},
        // Any file the program keeps: the mark goes before the last extension.
        {"20260102030405.drf.sync-conflict-20260103-101112-Q2W3E4R.gpg", "20260102030405.drf.gpg",
         SyncTool::Syncthing, "Q2W3E4R", "", "2026/01/03 10:11:12"},
        {"notes.sync-conflict-20251231-235959-AAAAAAA", "notes", SyncTool::Syncthing, "AAAAAAA", "",
         "2025/12/31 23:59:59"},
        // A copy of a copy: one mark taken off.
        {"a.sync-conflict-20260101-000000-AAAAAAA.sync-conflict-20260102-000000-BBBBBBB.drf",
         "a.sync-conflict-20260101-000000-AAAAAAA.drf", SyncTool::Syncthing, "BBBBBBB", "",
         "2026/01/02 00:00:00"},
        {"20260102030405 (conflicted copy 2026-01-03 101112).drf", "20260102030405.drf",
         SyncTool::Nextcloud, "", "", "2026/01/03 10:11:12"},
        {"20260102030405 (conflicted copy hanako 2026-01-03 101112).drf", "20260102030405.drf",
         SyncTool::Nextcloud, "", "hanako", "2026/01/03 10:11:12"},
        {"日記 (conflicted copy 2026-01-03 101112).drf", "日記.drf", SyncTool::Nextcloud, "", "",
         "2026/01/03 10:11:12"},
        {"20260102030405 (taro-pc's conflicted copy 2026-01-03).drf", "20260102030405.drf",
         SyncTool::Dropbox, "taro-pc", "", "2026/01/03"},
        {"20260102030405 (Taro’s MacBook's conflicted copy 2026-01-03).drf", "20260102030405.drf",
         SyncTool::Dropbox, "Taro’s MacBook", "", "2026/01/03"},
        {"20260102030405 (taro-pc’s conflicted copy 2026-01-03).drf", "20260102030405.drf",
         SyncTool::Dropbox, "taro-pc", "", "2026/01/03"},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto copy = ParseConflictCopy(c.name);
        // The optional is dereferenced below, so a name that does not parse ends the test here.
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(copy->original, QByteArray(c.original));
        EXPECT_EQ(copy->tool, c.tool);
        EXPECT_EQ(copy->computer, QByteArray(c.computer));
        EXPECT_EQ(copy->user, QByteArray(c.user));
        EXPECT_EQ(copy->marked, QByteArray(c.marked));
    }
    // ParseConflictCopy takes off one mark, the last; ConflictRoot goes on until none is left, so
    // the same doubly marked name that gave another copy above gives "a.drf" here.
    EXPECT_EQ(
        ConflictRoot(
            "a.sync-conflict-20260101-000000-AAAAAAA.sync-conflict-20260102-000000-BBBBBBB.drf"),
        "a.drf");
    EXPECT_EQ(ConflictRoot("20260102030405.drf"), "20260102030405.drf");
}

// Each name misses a real mark by one detail: an impossible date or time, a missing bracket or
// space, or a part left out. Without these checks a user's own file could be taken for a copy and
// disappear from the list behind another entry.
TEST(ConflictCopyName, NamesThatOnlyLookLikeCopiesAreNone) {
    const char* const names[] = {
        "20260102030405.drf",
        "sync-conflict.drf",
        "a.sync-conflict-.drf",
        "a.sync-conflict-20260103.drf",
        "a.sync-conflict-2026010-101112-ABC.drf",
        "a.sync-conflict-20260230-101112-ABC.drf",  // no 30 February
        "a.sync-conflict-20260103-246000-ABC.drf",  // no such time
        "a.sync-conflict-20260103-101112-abc.drf",  // device ids are capitals
        "a.sync-conflict-20260103-101112-ABC.drf.tmp.x",
        "a.sync-conflict-20260103-101112-.drf",
        "a (conflicted copy).drf",
        "a (conflicted copy 2026-01-03).drf",
        "a (conflicted copy 2026-13-03 101112).drf",
        "a (conflicted copy 2026-01-03 101112.drf",
        "a (conflicted copy hanako2026-01-03 101112).drf",
        "a (taro's conflicted copy 2026-01-32).drf",
        "a (taro's conflicted copy 2026-01-03.drf",
        "a's conflicted copy 2026-01-03).drf",
        "a ('s conflicted copy 2026-01-03).drf",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ParseConflictCopy(name).has_value());
        // A name without a valid mark is its own root, so callers can group any name by its root
        // without parsing it first.
        EXPECT_EQ(ConflictRoot(name), QByteArray(name));
    }
}

// Copies are grouped by root, not by a shared beginning of the name. The fourth name has one digit
// more than the entry asked for, so it must stay out of that entry's group although it begins with
// the same digits.
TEST(ConflictCopies, EachFileFindsItsOwnCopiesAmongOthers) {
    QList<QByteArray> sorted{
        "20260102030405 (conflicted copy 2026-01-03 101112).drf",
        "20260102030405.sync-conflict-20260103-101112-AAAAAAA.drf",
        "20260102030405.sync-conflict-20260103-101112-AAAAAAA.sync-conflict-20260104-000000-"
        "BBBBBBB.drf",
        "202601020304050.sync-conflict-20260103-101112-AAAAAAA.drf",
        "x.drf.sync-conflict-20260103-101112-AAAAAAA.gpg",
    };
    // The names are handed over in byte order, the order in which All() is also expected to return
    // them in the next test.
    std::sort(sorted.begin(), sorted.end());
    const ConflictCopies copies(sorted);
    const QList<QByteArray> ofEntry = copies.Of("20260102030405.drf");
    // The three are the Nextcloud copy, the Syncthing copy and the copy of that copy, whose root
    // is the entry too.
    EXPECT_EQ(ofEntry.size(), 3);
    EXPECT_FALSE(ofEntry.contains("202601020304050.sync-conflict-20260103-101112-AAAAAAA.drf"));
    EXPECT_EQ(copies.Of("x.drf.gpg"),
              QList<QByteArray>{"x.drf.sync-conflict-20260103-101112-AAAAAAA.gpg"});
    // Taking the mark out of the last name leaves "x.drf.gpg", so "x.drf" has no copy even though
    // the copy's name starts with it.
    EXPECT_TRUE(copies.Of("x.drf").isEmpty());
    EXPECT_TRUE(copies.Marks("20260102030405.drf"));
    // A copy's own name is marked as well; that is how a copy standing in for a missing entry
    // still shows as a conflict.
    EXPECT_TRUE(copies.Marks("202601020304050.sync-conflict-20260103-101112-AAAAAAA.drf"));
    EXPECT_FALSE(copies.Marks("20260102030406.drf"));
    EXPECT_FALSE(ConflictCopies().Marks("20260102030405.drf"));
}

// Takes the raw names out in listing order, so a failed comparison covers both the names and their
// order.
std::vector<QByteArray> Raws(const EntryListing& listing) {
    std::vector<QByteArray> raws;
    for (qsizetype i = 0; i < listing.Size(); ++i) {
        raws.push_back(listing.RawAt(i));
    }
    return raws;
}

// The copy's entry is present, so the copy leaves the shown names; the orphan's entry is not, so
// it stays among them. Both remain in the set of copies, whether shown or not.
TEST(SeparateConflictCopies, ACopyShowsAsAMarkWhileItsEntryIsThereAndAsAnEntryWhenNot) {
    const QByteArray own = "20260102030405.drf";
    const QByteArray copy = "20260102030405.sync-conflict-20260103-101112-AAAAAAA.drf";
    const QByteArray orphan = "20250101000000 (conflicted copy 2026-01-03 101112).drf";
    const QByteArray foreign = "abc.drf";
    // The program's own names go in as numbers and come out as names: 20260102030405 is listed as
    // "20260102030405.drf". They are given newest first here, while the listing is expected oldest
    // first.
    const EntryListing all =
        EntryListing::FromNames({20260102030405ULL, 20240101000000ULL}, {copy, orphan, foreign});
    const SeparatedListing separated = SeparateConflictCopies(all);
    EXPECT_EQ(Raws(separated.shown),
              (std::vector<QByteArray>{"20240101000000.drf", orphan, own, foreign}));
    QList<QByteArray> sorted{copy, orphan};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(separated.copies.All(), sorted);
    // Every name left keeps its key, so titles read before stay with it.
    for (qsizetype i = 0; i < separated.shown.Size(); ++i) {
        // Positions shift once a copy is taken out, so the key is looked up in the full listing by
        // raw name, not by the same index.
        EXPECT_EQ(separated.shown.KeyAt(i), all.KeyAt(all.Find(separated.shown.RawAt(i))));
    }
    // Every other name left is still found by its listed form, one that is
    // not valid UTF-8 among them.
    const QByteArray latin1 = "caf\xe9.drf";
    // The byte 0xe9 followed by a full stop is not valid UTF-8, so this name's listed text does
    // not turn back into the same bytes, and FindListed cannot rely on converting it.
    const EntryListing mixed =
        EntryListing::FromNames({20260102030405ULL}, {copy, latin1, foreign});
    const SeparatedListing kept = SeparateConflictCopies(mixed);
    ASSERT_EQ(kept.shown.Size(), 3);
    for (qsizetype i = 0; i < mixed.Size(); ++i) {
        if (mixed.RawAt(i) != copy) {
            EXPECT_EQ(kept.shown.FindListed(mixed.NameAt(i)), kept.shown.Find(mixed.RawAt(i)));
            // The comparison above would also hold if both lookups found nothing, so the name must
            // really be there.
            EXPECT_GE(kept.shown.Find(mixed.RawAt(i)), 0);
        }
    }
    // The copy that was taken out can no longer be reached by its listed name either.
    EXPECT_EQ(kept.shown.FindListed(QString::fromLatin1(copy)), -1);

    // A folder without copies is shown as it is.
    const EntryListing plain = EntryListing::FromNames({20260102030405ULL}, {foreign});
    const SeparatedListing same = SeparateConflictCopies(plain);
    EXPECT_EQ(Raws(same.shown), Raws(plain));
    EXPECT_TRUE(same.copies.IsEmpty());
}

// The folder changed from outside, as a sync tool changes it: after each
// step the list the cache keeps shows what a fresh reading would, each
// entry once, the mark where a copy is.
TEST(ConflictCopiesInTheCache, TheWatchKeepsEntriesAndMarksTrue) {
    TempFolder temp;
    ASSERT_TRUE(temp.Valid());
    const QByteArray diary = Canonical(QFile::encodeName(temp.Path()));
    const auto in = [&](const QByteArray& name) { return diary + '/' + name; };
    const QByteArray entry = "20260102030405.drf";
    const QByteArray copy = "20260102030405.sync-conflict-20260103-101112-AAAAAAA.drf";
    ASSERT_TRUE(WriteRaw(in(entry), "mine\r\n"));
    ASSERT_TRUE(WriteRaw(in("20260101000000.drf"), "older\r\n"));
    FolderWatch watch;
    // The watch starts before the cache reads the folder, so that a change made during the reading
    // is reported and not lost.
    ASSERT_EQ(watch.Start(diary), FolderWatch::StartResult::Watching);
    EntryCache cache;
    cache.Rebuild(diary, watch);
    EntryList list;
    // The last argument names the list's holder; Update below is given the same list and holder,
    // which is how the cache keeps this list up to date.
    cache.Fill(list, diary + '/', &cache);

    struct Step {
        const char* what;
        std::function<bool()> change;
        std::vector<QByteArray> shown;  // oldest first
        std::vector<bool> marked;       // by shown position
    };
    // The steps run in order on one folder, each starting from what the one before left, so they
    // cannot be reordered or dropped singly. In the second, the copy takes the entry's place and
    // keeps the mark; in the third it goes back to being only a mark.
    const Step steps[] = {
        {"a copy arrives",
         [&] { return WriteRaw(in(copy), "theirs\r\n"); },
         {"20260101000000.drf", entry},
         {false, true}},
        {"the entry goes",
         [&] { return unlink(in(entry).constData()) == 0; },
         {"20260101000000.drf", copy},
         {false, true}},
        {"the entry comes back",
         [&] { return WriteRaw(in(entry), "mine again\r\n"); },
         {"20260101000000.drf", entry},
         {false, true}},
        {"the copy goes",
         [&] { return unlink(in(copy).constData()) == 0; },
         {"20260101000000.drf", entry},
         {false, false}},
        {"a sync tool's own files",
         [&] {
             // None of these may appear, although several contain an entry's name, such as
             // "20260105000000.drf.part". The chain stops at the first call that fails, and the
             // step then fails as a whole.
             return mkdir(in(".stfolder").constData(), 0755) == 0 &&
                    mkdir(in(".stversions").constData(), 0755) == 0 &&
                    WriteRaw(in(".stignore"), "") &&
                    WriteRaw(in(".syncthing.20260105000000.drf.tmp"), "half") &&
                    WriteRaw(in(".~lock.20260101000000.drf#"), "") &&
                    WriteRaw(in("20260105000000.drf.part"), "half") &&
                    mkdir(in(".dropbox.cache").constData(), 0755) == 0;
         },
         {"20260101000000.drf", entry},
         {false, false}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.change());
        FolderWatch::Changes changes = watch.Take();
        // A rescan would call for reading the folder anew; ruling it out makes sure that the
        // result below comes from the events alone.
        ASSERT_FALSE(changes.rescan);
        ASSERT_TRUE(cache.Update(diary, watch, std::move(changes), &list, &cache));
        EXPECT_EQ(Raws(cache.Shown()), step.shown);
        // The counts must agree before the loop, since a longer list would make the unsigned
        // position below wrap round.
        ASSERT_EQ(list.Count(), int(step.shown.size()));
        for (int i = 0; i < list.Count(); ++i) {
            // The list runs newest first and the step's names oldest first, so the index is turned
            // round: with two names, row 0 is position 1 and row 1 is position 0.
            const size_t position = step.shown.size() - 1 - size_t(i);
            EXPECT_EQ(list.NameAt(i), QString::fromUtf8(step.shown[position]));
            EXPECT_EQ(list.ConflictAt(i), step.marked[position]) << i;
        }
        // A second watch and cache read the folder from nothing at every step. Comparing with them
        // catches a leftover in the updated cache, such as a copy still remembered after its file
        // went.
        FolderWatch freshWatch;
        ASSERT_EQ(freshWatch.Start(diary), FolderWatch::StartResult::Watching);
        EntryCache fresh;
        fresh.Rebuild(diary, freshWatch);
        EXPECT_EQ(Raws(fresh.Shown()), step.shown);
        EXPECT_EQ(fresh.Copies(), cache.Copies());
    }
}

}  // namespace
