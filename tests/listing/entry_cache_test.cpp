// EntryCache on its own: brought up to date by the watch's events, it holds
// what a fresh reading of the folder would, titles included; restored from
// an index, it looks at its links again; without a watch, it finds files
// written in place by their stamps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diary/listing/entry_cache.h"
#include "diary/listing/entry_list.h"
#include "diary/listing/folder_listing.h"
#include "diary/listing/folder_watch.h"
#include "diary/listing/listing_index.h"
#include "tests/listing/listing_test_support.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::TempFolder;
using diary_test::Titles;
using diary_test::WriteRaw;
using listing_test::Canonical;
using listing_test::Overwrite;
using listing_test::Show;

std::vector<QByteArray> Raws(const EntryListing& listing) {
    std::vector<QByteArray> raws;
    for (qsizetype i = 0; i < listing.Size(); ++i) {
        raws.push_back(listing.RawAt(i));
    }
    return raws;
}

// A diary folder beside a folder "other" that its links lead into; the
// cache read with the watch running, and a list it filled.
class EntryCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.Valid());
        top_ = Canonical(QFile::encodeName(temp_.Path()));
        diary_ = top_ + "/diary";
        other_ = top_ + "/other";
        ASSERT_EQ(mkdir(diary_.constData(), 0755), 0);
        ASSERT_EQ(mkdir(other_.constData(), 0755), 0);
        ASSERT_TRUE(WriteRaw(In("20010101000000.drf"), "first\r\n"));
        ASSERT_TRUE(WriteRaw(In("20020202000000.drf"), "second\r\n"));
        ASSERT_TRUE(WriteRaw(In("abc.drf"), "abc\r\n"));
        ASSERT_TRUE(WriteRaw(other_ + "/t.drf", "target\r\n"));
        ASSERT_EQ(symlink("../other/t.drf", In("link.drf").constData()), 0);
    }
    QByteArray In(const char* name) const { return diary_ + '/' + name; }
    void Start() {
        ASSERT_EQ(watch_.Start(diary_), FolderWatch::StartResult::Watching);
        cache_.Rebuild(diary_, watch_);
        ASSERT_TRUE(cache_.Valid());
        cache_.Fill(list_, diary_ + '/', this);
        ASSERT_TRUE(cache_.Holds(list_, this));
    }
    // Brings the cache up to date as a scan does.
    void Scan() {
        FolderWatch::Changes changes = watch_.Take();
        ASSERT_FALSE(changes.rescan);
        ASSERT_TRUE(cache_.Update(diary_, watch_, std::move(changes), &list_, this));
    }
    // What a fresh reading of the folder holds: names, links, temporaries
    // and every title.
    void ExpectAsFresh() const {
        FolderWatch freshWatch;
        ASSERT_EQ(freshWatch.Start(diary_), FolderWatch::StartResult::Watching);
        EntryCache fresh;
        fresh.Rebuild(diary_, freshWatch);
        EntryList freshList;
        fresh.Fill(freshList, diary_ + '/', &fresh);
        EXPECT_EQ(Raws(cache_.Listing()), Raws(fresh.Listing())) << Show(Raws(cache_.Listing()));
        EXPECT_EQ(cache_.Links(), fresh.Links()) << Show(cache_.Links());
        EXPECT_EQ(cache_.Temporaries(), fresh.Temporaries()) << Show(cache_.Temporaries());
        EXPECT_TRUE(cache_.Holds(list_, this));
        EXPECT_EQ(list_.Count(), freshList.Count());
        EXPECT_EQ(Titles(list_), Titles(freshList));
    }

    TempFolder temp_;
    QByteArray top_, diary_, other_;
    FolderWatch watch_;
    EntryCache cache_;
    EntryList list_;
};

TEST_F(EntryCacheTest, AReadingListsEntriesAndLinksToThemAndTracksTheRest) {
    ASSERT_EQ(symlink("missing.drf", In("dangling.drf").constData()), 0);
    ASSERT_EQ(symlink("../other", In("folder-link.drf").constData()), 0);
    ASSERT_EQ(mkdir(In("folder.drf").constData(), 0755), 0);
    ASSERT_EQ(mkfifo(In("pipe.drf").constData(), 0600), 0);
    ASSERT_TRUE(WriteRaw(In("notes.txt"), "n"));
    ASSERT_TRUE(WriteRaw(In("CAPS.DRF"), "caps\r\n"));
    ASSERT_TRUE(WriteRaw(In(".penlark-1.tmp"), "t"));
    Start();
    EXPECT_EQ(Raws(cache_.Listing()),
              (std::vector<QByteArray>{"20010101000000.drf", "20020202000000.drf", "CAPS.DRF",
                                       "abc.drf", "link.drf"}));
    EXPECT_EQ(cache_.Links(),
              (std::vector<QByteArray>{"dangling.drf", "folder-link.drf", "link.drf"}));
    EXPECT_EQ(cache_.Temporaries(), (std::vector<QByteArray>{".penlark-1.tmp"}));
    // Newest first; a link's title is its target's.
    EXPECT_EQ(Titles(list_), (std::vector<QString>{QStringLiteral("target"), QStringLiteral("abc"),
                                                   QStringLiteral("caps"), QStringLiteral("second"),
                                                   QStringLiteral("first")}));
}

// Every kind of change, applied through the watch's events, leaves the
// cache and the list it holds as a fresh reading would: no name missed, no
// title kept from before. Each step begins with every title read.
TEST_F(EntryCacheTest, AfterEachChangeTheCacheHoldsWhatAFreshReadingWould) {
    Start();
    struct Step {
        const char* name;
        std::function<bool()> change;
    };
    const QByteArray t = other_ + "/t.drf";
    const Step steps[] = {
        {"an entry of the program's own name added",
         [&] { return WriteRaw(In("20030303000000.drf"), "third\r\n"); }},
        {"another name added", [&] { return WriteRaw(In("x.drf"), "x\r\n"); }},
        {"an entry written in place", [&] { return Overwrite(In("abc.drf"), "abc 2\r\n"); }},
        {"an entry removed", [&] { return unlink(In("x.drf").constData()) == 0; }},
        {"an entry renamed",
         [&] {
             return rename(In("20030303000000.drf").constData(), In("y.drf").constData()) == 0;
         }},
        {"an entry replaced by another file under its name",
         [&] {
             return WriteRaw(In("z.tmp"), "replaced\r\n") &&
                    rename(In("z.tmp").constData(), In("abc.drf").constData()) == 0;
         }},
        {"an entry replaced by a folder",
         [&] {
             return unlink(In("y.drf").constData()) == 0 &&
                    mkdir(In("y.drf").constData(), 0755) == 0;
         }},
        {"a link's target written", [&] { return Overwrite(t, "target 2\r\n"); }},
        {"a link's target removed", [&] { return unlink(t.constData()) == 0; }},
        {"a link's target made again", [&] { return WriteRaw(t, "target 3\r\n"); }},
        {"a link retargeted to another entry",
         [&] {
             return unlink(In("link.drf").constData()) == 0 &&
                    symlink("abc.drf", In("link.drf").constData()) == 0;
         }},
        {"the entry it now leads to written",
         [&] { return Overwrite(In("abc.drf"), "abc 3\r\n"); }},
        {"the old target written, no longer followed",
         [&] { return Overwrite(t, "target 4\r\n"); }},
        {"a second name of an entry's file",
         [&] {
             return link(In("20010101000000.drf").constData(), In("hard.drf").constData()) == 0;
         }},
        {"that file written through its second name",
         [&] { return Overwrite(In("hard.drf"), "first 2\r\n"); }},
        {"a temporary made", [&] { return WriteRaw(In(".penlark-2.tmp"), "t"); }},
        {"the temporary removed", [&] { return unlink(In(".penlark-2.tmp").constData()) == 0; }},
        {"a name that is no entry", [&] { return WriteRaw(In("notes.txt"), "n"); }},
        {"every entry removed",
         [&] {
             for (const QByteArray& raw : Raws(cache_.Listing())) {
                 if (unlink(In(raw.constData()).constData()) != 0) {
                     return false;
                 }
             }
             return true;
         }},
        {"an entry in the emptied folder", [&] { return WriteRaw(In("new.drf"), "new\r\n"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        (void)Titles(list_);
        ASSERT_TRUE(step.change());
        Scan();
        ExpectAsFresh();
    }
}

// A file with two names, written or removed through the one whose title was
// never read: the other name's title is read again too.
TEST_F(EntryCacheTest, AFileChangedThroughANameNeverReadRenewsItsOtherNames) {
    ASSERT_EQ(link(In("20010101000000.drf").constData(), In("hard.drf").constData()), 0);
    Start();
    const auto hard = [this] { return list_.Count() - 1 - int(list_.Names().Find("hard.drf")); };
    struct Step {
        const char* name;
        std::function<bool()> change;
        QString title;
    };
    const Step steps[] = {
        {"written in place", [&] { return Overwrite(In("20010101000000.drf"), "first 2\r\n"); },
         QStringLiteral("first 2")},
        {"written, then removed",
         [&] {
             return Overwrite(In("20010101000000.drf"), "first 3\r\n") &&
                    unlink(In("20010101000000.drf").constData()) == 0;
         },
         QStringLiteral("first 3")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_FALSE(list_.TitleAt(hard()).isEmpty());
        ASSERT_TRUE(step.change());
        Scan();
        EXPECT_FALSE(list_.TitleRead(hard()));
        EXPECT_EQ(list_.TitleAt(hard()), step.title);
    }
}

TEST_F(EntryCacheTest, AnUpdateThatChangesNothingKeepsTheListAsItIs) {
    Start();
    const std::uint64_t generation = list_.Generation();
    (void)Titles(list_);
    struct Step {
        const char* name;
        std::function<bool()> change;
    };
    const Step steps[] = {
        {"nothing at all", [] { return true; }},
        {"a name that is no entry", [&] { return WriteRaw(In("notes.txt"), "n"); }},
        {"a file beside a link's target", [&] { return WriteRaw(other_ + "/u.drf", "u\r\n"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.change());
        Scan();
        EXPECT_EQ(list_.Generation(), generation);
        for (int i = 0; i < list_.Count(); ++i) {
            EXPECT_TRUE(list_.TitleRead(i)) << i;
        }
    }
    // A list the cache does not hold is left alone; it must be filled.
    EntryList elsewhere;
    cache_.Fill(elsewhere, diary_ + '/', &elsewhere);
    ASSERT_TRUE(WriteRaw(In("n.drf"), "n\r\n"));
    FolderWatch::Changes changes = watch_.Take();
    ASSERT_TRUE(cache_.Update(diary_, watch_, std::move(changes), &list_, this));
    EXPECT_FALSE(cache_.Holds(elsewhere, &elsewhere));
    EXPECT_EQ(elsewhere.Count(), 4);
    EXPECT_EQ(list_.Count(), 5);
    // A folder gone cannot be updated: it must be read whole.
    ASSERT_EQ(rename(diary_.constData(), (diary_ + "-gone").constData()), 0);
    EXPECT_FALSE(
        cache_.Update(diary_, watch_, FolderWatch::Changes{{}, {"n.drf"}, {}}, &list_, this));
    ASSERT_EQ(rename((diary_ + "-gone").constData(), diary_.constData()), 0);
    cache_.Clear();
    EXPECT_FALSE(cache_.Update(diary_, watch_, FolderWatch::Changes{}, &list_, this));
    EXPECT_FALSE(cache_.Holds(list_, this));
}

// An index's names are taken only for the folder as it was; its links are
// looked at again, since what they lead to can change without the folder.
TEST_F(EntryCacheTest, RestoredNamesHaveTheirLinksLookedAtAgain) {
    ASSERT_EQ(symlink("../other/later.drf", In("later.drf").constData()), 0);
    Start();
    const ListingIndex index = cache_.ToIndex(StampFolder(diary_));
    ASSERT_EQ(index.links, (std::vector<QByteArray>{"later.drf", "link.drf"}));
    // Outside the folder: its stamp stays as it was.
    ASSERT_EQ(unlink((other_ + "/t.drf").constData()), 0);
    ASSERT_TRUE(WriteRaw(other_ + "/later.drf", "later\r\n"));
    ASSERT_TRUE(StampFolder(diary_) == index.folder);

    EntryCache restored;
    ASSERT_TRUE(restored.Restore(diary_, index));
    EXPECT_EQ(Raws(restored.Listing()),
              (std::vector<QByteArray>{"20010101000000.drf", "20020202000000.drf", "abc.drf",
                                       "later.drf"}));
    EXPECT_EQ(restored.Links(), index.links);

    // Without a watch, a link's target is looked at on every scan.
    EntryList held;
    restored.Fill(held, diary_ + '/', &restored);
    ASSERT_EQ(held.TitleAt(0), QStringLiteral("later"));
    ASSERT_TRUE(Overwrite(other_ + "/later.drf", "later 2\r\n"));
    ASSERT_EQ(watch_.Start(diary_), FolderWatch::StartResult::Watching);
    ASSERT_TRUE(restored.Update(diary_, watch_, watch_.Take(), &held, &restored));
    EXPECT_EQ(held.TitleAt(0), QStringLiteral("later 2"));

    // A folder changed since gives nothing, and the cache stays as it was.
    ASSERT_TRUE(WriteRaw(In("n.drf"), "n\r\n"));
    EXPECT_FALSE(restored.Restore(diary_, index));
    EXPECT_EQ(restored.Listing().Size(), 4);
}

// Before any watch runs, files written in place are found by their stamps,
// and a file changed lately is read again whatever its stamp says.
TEST_F(EntryCacheTest, WithoutAWatchTitlesAreCheckedByTheirFilesStamps) {
    Start();
    EntryCache provisional;
    ASSERT_TRUE(provisional.Restore(diary_, cache_.ToIndex(StampFolder(diary_))));
    EntryList held;
    provisional.Fill(held, diary_ + '/', &provisional);
    const auto indexOf = [&held](const char* raw) {
        return held.Count() - 1 - int(held.Names().Find(raw));
    };
    // Long after every file's last change.
    const std::int64_t later = std::int64_t(time(nullptr) + 3600) * 1000000000;
    struct Case {
        const char* name;
        std::function<bool()> change;
        std::int64_t recentNs;
        std::vector<const char*> reread;
    };
    const Case cases[] = {
        {"nothing changed", [] { return true; }, later, {}},
        {"an entry written in place",
         [&] { return Overwrite(In("abc.drf"), "abc 2\r\n"); },
         later,
         {"abc.drf"}},
        {"a link's target written",
         [&] { return Overwrite(other_ + "/t.drf", "t 2\r\n"); },
         later,
         {"link.drf"}},
        {"nothing changed, but lately",
         [] { return true; },
         0,
         {"20010101000000.drf", "20020202000000.drf", "abc.drf", "link.drf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)Titles(held);
        ASSERT_TRUE(c.change());
        ASSERT_TRUE(provisional.Revalidate(diary_, &held, &provisional, c.recentNs));
        for (const char* raw :
             {"20010101000000.drf", "20020202000000.drf", "abc.drf", "link.drf"}) {
            const bool reread =
                std::find_if(c.reread.begin(), c.reread.end(), [raw](const char* r) {
                    return std::string(r) == raw;
                }) != c.reread.end();
            EXPECT_EQ(held.TitleRead(indexOf(raw)), !reread) << raw;
        }
    }
    EXPECT_EQ(held.TitleAt(indexOf("abc.drf")), QStringLiteral("abc 2"));
    EXPECT_EQ(held.TitleAt(indexOf("link.drf")), QStringLiteral("t 2"));

    ASSERT_EQ(rename(diary_.constData(), (diary_ + "-gone").constData()), 0);
    EXPECT_FALSE(provisional.Revalidate(diary_, &held, &provisional, later));
    ASSERT_EQ(rename((diary_ + "-gone").constData(), diary_.constData()), 0);
    EXPECT_FALSE(EntryCache().Revalidate(diary_, &held, &provisional, later));
}

}  // namespace
