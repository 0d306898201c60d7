// The first scan on a thread of its own, and the listing index kept between
// runs: whatever the folder holds when the list is first filled, and at
// every scan after, is what the list shows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "diary/files/clock.h"
#include "diary/listing/folder_listing.h"
#include "diary/listing/listing_index.h"
#include "diary/store/entry_store.h"
#include "tests/exactness/shown_list.h"
#include "tests/support/diary_test_support.h"

namespace {

using namespace exactness_test;
using diary_test::RawNames;
using diary_test::TempFolder;
using diary_test::WriteRaw;

QString NameAt(int i) {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0))
               .addSecs(60LL * i)
               .toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral(".drf");
}

// The store writes the index for a folder quiet for three seconds; a test
// moves the store's clocks on by a little more rather than wait.
constexpr std::int64_t kQuietWait = std::int64_t(3300) * 1000000;

// The store's clocks back to the system's when it goes.
struct ClockAdvanced {
    ClockAdvanced() = default;
    ClockAdvanced(const ClockAdvanced&) = delete;
    ClockAdvanced& operator=(const ClockAdvanced&) = delete;
    ~ClockAdvanced() { DiaryClock::ResetForTesting(); }
};

class FirstScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        ASSERT_TRUE(cache_.Valid());
    }
    void TearDown() override { DiaryClock::ResetForTesting(); }
    void Put(const QString& name, const QString& text) {
        ASSERT_TRUE(WriteRaw(folder_.File(name), Sjis(text))) << name.toStdString();
    }
    // A store as the program opens one: its index in the cache folder, its
    // first scan started at once.
    std::unique_ptr<EntryStore> Open() const {
        auto store = std::make_unique<EntryStore>(folder_.Path());
        store->UseListingIndex(cache_.Path());
        store->BeginFirstScan();
        return store;
    }
    // Scans with a store opened afresh and checks the list against the
    // folder; gives whether the names came from the index.
    bool OpenScanAndCompare() {
        const std::unique_ptr<EntryStore> store = Open();
        EntryList list;
        store->ScanEntries(list);
        EXPECT_TRUE(store->LastScanWatched());
        const Shown shown = ShownBy(list);
        const Shown expected = Straight(folder_.Path());
        EXPECT_TRUE(shown == expected) << "the scan showed\n"
                                       << Describe(shown) << "the folder holds\n"
                                       << Describe(expected);
        return store->ListedFromIndex();
    }
    QByteArray IndexFile() const {
        return ListingIndexFile(Local(cache_.Path()), Local(folder_.Path()));
    }
    // Writes the index of the folder as it is now, as a store would once the
    // folder has been quiet for a while.
    void SaveIndexNow() {
        FolderListing listing = ListFolder(Local(folder_.Path()));
        ListingIndex index;
        index.folder = StampFolder(Local(folder_.Path()));
        index.names = listing.names;
        index.links = listing.links;
        index.temporaries = listing.temporaries;
        ASSERT_TRUE(SaveListingIndex(IndexFile(), Local(folder_.Path()), index));
    }

    TempFolder folder_;
    TempFolder cache_;
};

TEST_F(FirstScanTest, ChangesMadeWhileTheFirstScanRunsShowAtOnce) {
    for (int i = 0; i < 3000; i += 2) {
        Put(NameAt(i), QStringLiteral("古 %1\r\n").arg(i));
    }
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> started{false};
        std::thread other([&] {
            while (!started) {
            }
            for (int i = 1; i < 200; i += 2) {
                WriteRaw(folder_.File(NameAt(round * 200 + i)), Sjis(QStringLiteral("新\r\n")));
                if (i % 6 == 1) {
                    unlink(Local(folder_.File(NameAt(round * 200 + i - 1))).constData());
                }
            }
        });
        const std::unique_ptr<EntryStore> store = Open();
        started = true;
        other.join();
        EntryList list;
        store->ScanEntries(list);
        EXPECT_TRUE(ShownBy(list) == Straight(folder_.Path()));
        // And it goes on from there.
        Put(NameAt(5000 + round), QStringLiteral("後\r\n"));
        store->ScanEntries(list);
        EXPECT_TRUE(ShownBy(list) == Straight(folder_.Path()));
    }
}

TEST_F(FirstScanTest, TheIndexStandsInForTheFolderOnlyWhileTheFolderIsUnchanged) {
    for (int i = 0; i < 40; ++i) {
        Put(NameAt(i), QStringLiteral("日記 %1\r\n本文\r\n").arg(i));
    }
    Put(QStringLiteral("abc.drf"), QStringLiteral("外の名前\r\n"));
    Put(QStringLiteral("A.DRF"), QStringLiteral("大文字\r\n"));
    ASSERT_TRUE(WriteRaw(Local(folder_.Path()) + "/\xFF.drf", Sjis(QStringLiteral("異\r\n"))));
    ASSERT_TRUE(
        WriteRaw(Local(folder_.Path()) + "/\xEF\xBF\xBD.drf", Sjis(QStringLiteral("替\r\n"))));
    const TempFolder outside;
    ASSERT_TRUE(WriteRaw(outside.File("target"), Sjis(QStringLiteral("繋\r\n"))));
    ASSERT_EQ(symlink(Local(outside.File("target")).constData(),
                      Local(folder_.File("link.drf")).constData()),
              0);
    ASSERT_EQ(symlink(Local(outside.File("later")).constData(),
                      Local(folder_.File("dangling.drf")).constData()),
              0);
    Put(QStringLiteral(".penlark-0123.tmp"), QStringLiteral("途中\r\n"));

    EXPECT_FALSE(OpenScanAndCompare()) << "there is no index yet";
    SaveIndexNow();
    EXPECT_TRUE(OpenScanAndCompare());

    // Files change while no store runs, the folder's names do not: the
    // names come from the index, the titles and links from the files.
    ASSERT_TRUE(WriteRaw(folder_.File(NameAt(39)), Sjis(QStringLiteral("書き換え\r\n"))));
    ASSERT_TRUE(WriteRaw(outside.File("later"), Sjis(QStringLiteral("後から\r\n"))));
    ASSERT_EQ(unlink(Local(outside.File("target")).constData()), 0);
    EXPECT_TRUE(OpenScanAndCompare());

    // Any change of the folder's names puts the index out of use.
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"an entry added", [&] { Put(NameAt(100), QStringLiteral("新\r\n")); }},
        {"an entry removed",
         [&] { ASSERT_EQ(unlink(Local(folder_.File(NameAt(3))).constData()), 0); }},
        {"an entry renamed",
         [&] {
             ASSERT_EQ(rename(Local(folder_.File(NameAt(4))).constData(),
                              Local(folder_.File(NameAt(200))).constData()),
                       0);
         }},
        {"a file that is no entry added", [&] { Put(QStringLiteral("notes.txt"), QString()); }},
        {"the folder's permissions changed",
         [&] { ASSERT_EQ(chmod(Local(folder_.Path()).constData(), 0750), 0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        SaveIndexNow();
        ASSERT_TRUE(OpenScanAndCompare());
        change.make();
        EXPECT_FALSE(OpenScanAndCompare());
    }
}

// With the names from the index, the list is shown before the watch runs;
// meanwhile every scan checks the folder's stamp and the stamps of the files
// whose titles it holds. Whatever changes then, before or after the watch
// takes over, shows at the next scan.
TEST_F(FirstScanTest, ChangesBeforeTheWatchRunsShowAtTheNextScan) {
    for (int i = 0; i < 30; ++i) {
        Put(NameAt(i), QStringLiteral("日記 %1\r\n").arg(i));
    }
    const TempFolder outside;
    ASSERT_TRUE(WriteRaw(outside.File("target"), Sjis(QStringLiteral("繋\r\n"))));
    ASSERT_EQ(symlink(Local(outside.File("target")).constData(),
                      Local(folder_.File("link.drf")).constData()),
              0);
    struct Change {
        const char* what;
        std::function<void(int)> make;
    };
    const Change changes[] = {
        {"a title rewritten in place",
         [&](int round) {
             ASSERT_TRUE(WriteRaw(folder_.File(NameAt(29)),
                                  Sjis(QStringLiteral("書き換え %1\r\n").arg(round))));
         }},
        {"a linked file rewritten",
         [&](int round) {
             ASSERT_TRUE(
                 WriteRaw(outside.File("target"), Sjis(QStringLiteral("繋 %1\r\n").arg(round))));
         }},
        {"an entry added", [&](int round) { Put(NameAt(100 + round), QStringLiteral("新\r\n")); }},
        {"an entry removed",
         [&](int round) { unlink(Local(folder_.File(NameAt(28 - round))).constData()); }},
    };
    for (int round = 0; round < 6; ++round) {
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            SaveIndexNow();
            const std::unique_ptr<EntryStore> store = Open();
            EntryList list;
            store->ScanEntries(list);
            ASSERT_TRUE(store->ListedFromIndex());
            ASSERT_TRUE(ShownBy(list) == Straight(folder_.Path()));
            change.make(round);
            store->ScanEntries(list);
            EXPECT_TRUE(ShownBy(list) == Straight(folder_.Path())) << "before the watch runs";
            // A listing of the folder waits for the watch to take over.
            EXPECT_EQ(store->ReadListing(), Straight(folder_.Path()).listing);
            store->ScanEntries(list);
            EXPECT_TRUE(ShownBy(list) == Straight(folder_.Path()));
            change.make(round + 10);
            store->ScanEntries(list);
            EXPECT_TRUE(ShownBy(list) == Straight(folder_.Path())) << "with the watch";
        }
    }
}

TEST_F(FirstScanTest, ADamagedOrForeignIndexIsNotUsed) {
    for (int i = 0; i < 20; ++i) {
        Put(NameAt(i), QStringLiteral("日記 %1\r\n").arg(i));
    }
    SaveIndexNow();
    ASSERT_TRUE(OpenScanAndCompare());
    QFile file(QFile::decodeName(IndexFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    struct Damage {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    const Damage damages[] = {
        {"cut short", good.left(good.size() - 9)},
        {"one bit changed", flipped},
        {"empty", QByteArray()},
        {"something else", QByteArray(4096, 'x')},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        ASSERT_TRUE(WriteRaw(IndexFile(), damage.bytes));
        EXPECT_FALSE(OpenScanAndCompare());
    }
    // Another folder's index put in its place.
    const TempFolder other;
    ASSERT_TRUE(WriteRaw(other.File(NameAt(0)), "他\r\n"));
    ListingIndex foreign;
    foreign.folder = StampFolder(Local(folder_.Path()));
    foreign.names = ListFolder(Local(other.Path())).names;
    ASSERT_TRUE(SaveListingIndex(IndexFile(), Local(other.Path()), foreign));
    EXPECT_FALSE(OpenScanAndCompare());
}

// The store writes the index itself once the folder has been quiet for a
// few seconds, never for a folder that has just changed, never with the
// straight scan, and never into the diary folder.
TEST_F(FirstScanTest, TheStoreWritesTheIndexOnlyForAQuietFolder) {
    for (int i = 0; i < 10; ++i) {
        Put(NameAt(i), QStringLiteral("日記 %1\r\n").arg(i));
    }
    {
        const std::unique_ptr<EntryStore> store = Open();
        EntryList list;
        store->ScanEntries(list);
    }
    EXPECT_FALSE(QFile::exists(QFile::decodeName(IndexFile()))) << "written for a folder just made";

    // Quiet now: three seconds and a little more, on the store's clocks.
    DiaryClock::AdvanceForTesting(kQuietWait);
    {
        EntryStore straight(folder_.Path());
        straight.SetScanMode(EntryStore::ScanMode::FullRescan);
        straight.UseListingIndex(cache_.Path());
        EntryList list;
        straight.ScanEntries(list);
    }
    EXPECT_FALSE(QFile::exists(QFile::decodeName(IndexFile()))) << "written by a straight scan";
    for (const QString& inside : {folder_.Path(), folder_.File(QStringLiteral("cache/deeper"))}) {
        EntryStore inDiary(folder_.Path());
        inDiary.UseListingIndex(inside);
        EntryList list;
        inDiary.ScanEntries(list);
    }
    {
        const std::unique_ptr<EntryStore> store = Open();
        EntryList list;
        store->ScanEntries(list);
        // A listing waits for the watch, which the index is written under;
        // on a loaded machine the store could otherwise go before it ran.
        EXPECT_EQ(store->ReadListing(), Straight(folder_.Path()).listing);
    }
    EXPECT_TRUE(QFile::exists(QFile::decodeName(IndexFile())));
    EXPECT_EQ(RawNames(folder_.Path()).size(), 10u) << "something written in the diary folder";
    EXPECT_TRUE(OpenScanAndCompare());
    DiaryClock::ResetForTesting();

    // A change, and the store gone before the folder is quiet again: the
    // index keeps the old stamp and is not used.
    {
        const std::unique_ptr<EntryStore> store = Open();
        EntryList list;
        store->ScanEntries(list);
        Put(NameAt(50), QStringLiteral("新\r\n"));
        store->ScanEntries(list);
    }
    EXPECT_FALSE(OpenScanAndCompare());
}

// While the store scans, it looks at the folder for the index at most once a
// second, and writes it only once the folder has been quiet for three: on the
// store's clock, the folder made at 0 is not yet quiet at 2.6, the look at
// 3.1 comes too soon after the one at 2.6, and the one at 3.7 writes it.
TEST_F(FirstScanTest, TheIndexIsLookedForAtMostOnceASecond) {
    for (int i = 0; i < 10; ++i) {
        Put(NameAt(i), QStringLiteral("日記 %1\r\n").arg(i));
    }
    const std::unique_ptr<EntryStore> store = Open();
    EntryList list;
    store->ScanEntries(list);
    ASSERT_TRUE(store->LastScanWatched());
    struct Step {
        std::int64_t advanceMs;
        bool written;
    };
    const Step steps[] = {{2600, false}, {500, false}, {600, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.advanceMs);
        DiaryClock::AdvanceForTesting(step.advanceMs * 1000000);
        store->ScanEntries(list);
        EXPECT_EQ(QFile::exists(QFile::decodeName(IndexFile())), step.written);
    }
}

// A diary in a busy folder (a home folder, /tmp): the names coming and going
// beside it are no reason to leave the index unwritten.
TEST_F(FirstScanTest, NamesChangingBesideTheDiaryDoNotHoldTheIndexBack) {
    const QString diary = folder_.File(QStringLiteral("diary"));
    ASSERT_TRUE(QDir().mkdir(diary));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(
            WriteRaw(diary + QLatin1Char('/') + NameAt(i), Sjis(QStringLiteral("日記\r\n"))));
    }
    const QByteArray index = ListingIndexFile(Local(cache_.Path()), Local(diary));
    {
        // Gone after the store, which writes the index as it goes.
        const ClockAdvanced later;
        EntryStore store(diary);
        store.UseListingIndex(cache_.Path());
        EntryList list;
        store.ScanEntries(list);
        ASSERT_TRUE(store.LastScanWatched());
        DiaryClock::AdvanceForTesting(kQuietWait);
        // More names than a watch's queue holds (16384 events), and a
        // folder, come and go beside the diary.
        const QByteArray beside = Local(folder_.File(QStringLiteral("beside")));
        for (int i = 0; i < 10000; ++i) {
            ASSERT_TRUE(WriteRaw(beside, "x"));
            ASSERT_EQ(unlink(beside.constData()), 0);
        }
        ASSERT_TRUE(QDir().mkdir(folder_.File(QStringLiteral("another"))));
    }
    ASSERT_TRUE(QFile::exists(QFile::decodeName(index)));
    EntryStore again(diary);
    again.UseListingIndex(cache_.Path());
    again.BeginFirstScan();
    EntryList list;
    again.ScanEntries(list);
    EXPECT_TRUE(again.ListedFromIndex());
    EXPECT_TRUE(ShownBy(list) == Straight(diary));
}

}  // namespace
