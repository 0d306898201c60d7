// FolderWatch on its own: which folders it watches, the names it reports,
// when it asks for the folder to be read whole, and the links it follows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diary/listing/folder_watch.h"
#include "diary/listing/link_trace.h"
#include "tests/listing/listing_test_support.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::TempFolder;
using diary_test::WriteRaw;
using listing_test::Canonical;
using listing_test::Overwrite;
using listing_test::Show;

bool Contains(const std::vector<QByteArray>& names, const QByteArray& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A diary folder "diary" in a temporary folder whose path has no links,
// watched from the start, holding a.drf.
class FolderWatchTest : public ::testing::Test {
  protected:
    // The path is made canonical before anything is built on it, so diary_ can be compared byte
    // for byte with CanonicalFolder(). a.drf is written before Start, so its creation is no event,
    // and each test begins with an empty queue.
    void SetUp() override {
        ASSERT_TRUE(temp_.Valid());
        top_ = Canonical(QFile::encodeName(temp_.Path()));
        diary_ = top_ + "/diary";
        ASSERT_EQ(mkdir(diary_.constData(), 0755), 0);
        ASSERT_TRUE(WriteRaw(diary_ + "/a.drf", "a\r\n"));
        ASSERT_EQ(watch_.Start(diary_), FolderWatch::StartResult::Watching);
        ASSERT_TRUE(watch_.NothingPending());
    }
    QByteArray In(const char* name) const { return diary_ + '/' + name; }

    // Declared first and so destroyed last: watch_ is gone before the temporary folder is.
    TempFolder temp_;
    QByteArray top_, diary_;
    FolderWatch watch_;
};

TEST(FolderWatchStart, WatchesOnlyAPlainAbsolutePathToAFolderItCanTrust) {
    const TempFolder temp;
    const QByteArray top = Canonical(QFile::encodeName(temp.Path()));
    ASSERT_EQ(mkdir((top + "/d").constData(), 0755), 0);
    ASSERT_TRUE(WriteRaw(top + "/file", "x"));
    ASSERT_EQ(symlink("d", (top + "/link").constData()), 0);
    // The relative path "d" now names a real folder, so its refusal below comes from its being
    // relative and not from its being missing.
    ASSERT_EQ(chdir(top.constData()), 0);
    using R = FolderWatch::StartResult;
    struct Case {
        QByteArray path;
        R result;
        // Left empty for each refused path, since CanonicalFolder() is compared in those cases
        // too.
        QByteArray canonical;  // when watching
    };
    // The watched spellings all come down to the one canonical path top/d: a trailing slash, a "."
    // part and a link are resolved. A ".." part is refused even where the path leads to a real
    // folder. /proc/self does lead to a folder, so it is told apart from a missing one: Untrusted,
    // not Unavailable.
    const Case cases[] = {
        {top + "/d", R::Watching, top + "/d"},
        {top + "/d/", R::Watching, top + "/d"},
        {top + "/link", R::Watching, top + "/d"},
        {top + "/./d", R::Watching, top + "/d"},
        {"d", R::Unavailable, {}},
        {top + "/d/../d", R::Unavailable, {}},
        {top + "/missing", R::Unavailable, {}},
        {top + "/file", R::Unavailable, {}},
        {"", R::Unavailable, {}},
        {"/proc/self", R::Untrusted, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FolderWatch watch;
        EXPECT_EQ(watch.Start(c.path), c.result);
        EXPECT_EQ(watch.Active(), c.result == R::Watching);
        // Descriptor() is asked for only while the watch is active; when it is not, the left side
        // is false without the call.
        EXPECT_EQ(watch.Active() && watch.Descriptor() >= 0, c.result == R::Watching);
        EXPECT_EQ(watch.CanonicalFolder(), c.canonical);
        // Not watching: every look asks for the folder to be read whole.
        if (c.result != R::Watching) {
            // NothingPending() has to be false here as well: a caller that asks it first and skips
            // Take() would otherwise never learn that the folder needs reading.
            EXPECT_TRUE(watch.Take().rescan);
            EXPECT_FALSE(watch.NothingPending());
            // The way given is a real one, top and the name "d", so the refusal comes from the
            // watch not running.
            EXPECT_FALSE(watch.WatchLink("l.drf", {{top, "d"}}));
        }
    }
    // The working folder belongs to the whole process, so it is moved out of the temporary folder
    // before that goes and before other tests run.
    ASSERT_EQ(chdir("/"), 0);
}

TEST(FolderWatchStart, NetworkAndUserSpaceFileSystemsAreNotTrusted) {
    struct Case {
        long type;
        bool trusted;
    };
    // Where long has 64 bits, 0xFF534D42 as written is 4283649346, but the same 32 bits read as
    // signed give -11317950. Both must be refused, so a comparison of the full long with the
    // unsigned constant alone would not do.
    const Case cases[] = {
        {0xEF53, true},       // ext4
        {0x01021994, true},   // tmpfs
        {0x9123683E, true},   // btrfs
        {0x58465342, true},   // xfs
        {0x794C7630, true},   // overlay
        {0x6969, false},      // NFS
        {0x65735546, false},  // FUSE
        {0x01021997, false},  // 9p
        {0xFF534D42, false},  // CIFS
        // statfs gives a signed field: the same type sign-extended.
        {long(std::int32_t(0xFF534D42u)), false},
        {long(std::int32_t(0xFE534D42u)), false},
        {0x9FA0, false},  // proc
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderWatch::TrustedFileSystem(c.type), c.trusted) << std::hex << c.type;
    }
}

// The cases share one folder and build on each other: the rename turns a.drf into c.drf, which the
// next case removes. Their order therefore matters, and a new case must not use a.drf after the
// rename.
TEST_F(FolderWatchTest, EachKindOfChangeNamesTheNameAndNothingElse) {
    struct Case {
        const char* name;
        std::function<bool()> change;
        std::vector<QByteArray> named;  // each must be reported
    };
    const Case cases[] = {
        {"a name created", [&] { return WriteRaw(In("b.drf"), "b\r\n"); }, {"b.drf"}},
        {"a file written in place", [&] { return Overwrite(In("a.drf"), "x\r\n"); }, {"a.drf"}},
        {"its permissions changed",
         [&] { return chmod(In("a.drf").constData(), 0600) == 0; },
         {"a.drf"}},
        {"a rename",
         [&] { return rename(In("a.drf").constData(), In("c.drf").constData()) == 0; },
         {"a.drf", "c.drf"}},
        {"a name removed", [&] { return unlink(In("c.drf").constData()) == 0; }, {"c.drf"}},
        {"a folder made", [&] { return mkdir(In("sub.drf").constData(), 0755) == 0; }, {"sub.drf"}},
        {"a link made",
         [&] { return symlink("/nowhere", In("l.drf").constData()) == 0; },
         {"l.drf"}},
        {"a name of any kind", [&] { return WriteRaw(In("notes.txt"), "n"); }, {"notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change());
        // Asked before Take(), which empties the queue.
        EXPECT_FALSE(watch_.NothingPending());
        const FolderWatch::Changes changes = watch_.Take();
        EXPECT_FALSE(changes.rescan);
        EXPECT_TRUE(changes.links.empty());
        // One change can raise several events for the same name, so the reported names are checked
        // as a set, in both directions, and a repeated name is allowed.
        for (const QByteArray& name : c.named) {
            EXPECT_TRUE(Contains(changes.names, name)) << name.toStdString();
        }
        for (const QByteArray& name : changes.names) {
            EXPECT_TRUE(Contains(c.named, name)) << "also named: " << name.toStdString();
        }
        // Taken once: the queue is empty again.
        EXPECT_TRUE(watch_.NothingPending());
        const FolderWatch::Changes again = watch_.Take();
        EXPECT_FALSE(again.rescan);
        EXPECT_TRUE(again.names.empty()) << Show(again.names);
    }
}

// Whatever events cannot describe asks for the folder to be read whole.
TEST_F(FolderWatchTest, AFolderMovedReplacedOrChangedItselfAsksForARescan) {
    const QByteArray moved = top_ + "/moved";
    struct Case {
        const char* name;
        std::function<bool()> change;
        // Puts the folder back at diary_ so that the next case can start from it.
        std::function<bool()> undo;
    };
    const Case cases[] = {
        {"its own permissions changed", [&] { return chmod(diary_.constData(), 0700) == 0; },
         [&] { return chmod(diary_.constData(), 0755) == 0; }},
        {"renamed away", [&] { return rename(diary_.constData(), moved.constData()) == 0; },
         [&] { return rename(moved.constData(), diary_.constData()) == 0; }},
        {"replaced by another folder",
         [&] {
             return rename(diary_.constData(), moved.constData()) == 0 &&
                    mkdir(diary_.constData(), 0755) == 0;
         },
         [&] {
             return rmdir(diary_.constData()) == 0 &&
                    rename(moved.constData(), diary_.constData()) == 0;
         }},
        {"its parent renamed, the path leading nowhere",
         [&] { return rename(top_.constData(), (top_ + "-gone").constData()) == 0; },
         [&] { return rename((top_ + "-gone").constData(), top_.constData()) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The undo of the case before runs after its Take() and leaves events of its own; starting
        // again drops them, so the rescan below can come only from this case's change.
        ASSERT_EQ(watch_.Start(diary_), FolderWatch::StartResult::Watching);
        ASSERT_TRUE(c.change());
        EXPECT_TRUE(watch_.Take().rescan);
        ASSERT_TRUE(c.undo());
    }

    // The path led through a link that now leads elsewhere: the folder
    // itself saw nothing.
    const QByteArray via = top_ + "/via";
    ASSERT_EQ(symlink("diary", via.constData()), 0);
    ASSERT_EQ(mkdir((top_ + "/second").constData(), 0755), 0);
    ASSERT_EQ(watch_.Start(via), FolderWatch::StartResult::Watching);
    // The canonical folder is where the link led at the start, not the path that was given.
    EXPECT_EQ(watch_.CanonicalFolder(), diary_);
    ASSERT_EQ(unlink(via.constData()), 0);
    ASSERT_EQ(symlink("second", via.constData()), 0);
    EXPECT_TRUE(watch_.Take().rescan);

    // Starting again drops what was pending.
    ASSERT_EQ(watch_.Start(diary_), FolderWatch::StartResult::Watching);
    ASSERT_TRUE(WriteRaw(In("b.drf"), "b\r\n"));
    // b.drf is never reported after this, so whoever starts a watch again has to read the folder
    // anew to learn of such names.
    ASSERT_EQ(watch_.Start(diary_), FolderWatch::StartResult::Watching);
    const FolderWatch::Changes changes = watch_.Take();
    EXPECT_FALSE(changes.rescan);
    EXPECT_TRUE(changes.names.empty()) << Show(changes.names);
    watch_.Stop();
    EXPECT_FALSE(watch_.Active());
    EXPECT_TRUE(watch_.Take().rescan);
}

// More events than the queue holds: the ones lost ask for a rescan.
TEST_F(FolderWatchTest, AFullQueueAsksForARescan) {
    int limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // The limit stays 0 when the file cannot be read. A very high limit is skipped too, as filling
    // that queue would take too many renames.
    if (limit <= 0 || limit > 200000) {
        GTEST_SKIP() << "queue limit " << limit;
    }
    // Each rename is two events.
    for (int i = 0; i <= limit / 2; ++i) {
        const bool even = i % 2 == 0;
        ASSERT_EQ(rename(In(even ? "a.drf" : "b.drf").constData(),
                         In(even ? "b.drf" : "a.drf").constData()),
                  0);
    }
    EXPECT_TRUE(watch_.Take().rescan);
}

// A link's way to its target is watched: a change on it names the link,
// a change beside it does not.
TEST_F(FolderWatchTest, ALinkIsNamedWhenItsWayOrItsTargetChanges) {
    const QByteArray other = top_ + "/other";
    const QByteArray real = top_ + "/real";
    ASSERT_EQ(mkdir(real.constData(), 0755), 0);
    ASSERT_EQ(symlink("real", other.constData()), 0);
    ASSERT_TRUE(WriteRaw(real + "/t.drf", "t\r\n"));
    ASSERT_TRUE(WriteRaw(real + "/beside.drf", "b\r\n"));
    // diary/l.drf -> ../other/t.drf, other -> real; diary/m.drf -> a.drf.
    ASSERT_EQ(symlink("../other/t.drf", In("l.drf").constData()), 0);
    ASSERT_EQ(symlink("a.drf", In("m.drf").constData()), 0);
    // The links were made while the watch from SetUp was running; starting again drops those
    // events.
    ASSERT_EQ(watch_.Start(diary_), FolderWatch::StartResult::Watching);
    for (const char* link : {"l.drf", "m.drf"}) {
        // The way traced for l.drf is diary/l.drf, top/other, top/real, real/t.drf. Each of these
        // names is watched in its folder, so a change to any of them should name l.drf, while
        // real/beside.drf is in a watched folder but not on the way.
        EXPECT_TRUE(watch_.WatchLink(link, TraceLink(watch_.CanonicalFolder(), link))) << link;
    }
    ASSERT_TRUE(watch_.NothingPending());

    struct Case {
        const char* name;
        std::function<bool()> change;
        std::vector<QByteArray> links;
        std::vector<QByteArray> names;
    };
    // These cases run in order too. After the rename t.drf is written anew, so both t.drf and
    // u.drf end up in real. The last case shows one event reported twice: a.drf as a name of the
    // folder and m.drf as the link leading to it.
    const Case cases[] = {
        {"the target written", [&] { return Overwrite(real + "/t.drf", "u\r\n"); }, {"l.drf"}, {}},
        {"a name beside the target",
         [&] { return Overwrite(real + "/beside.drf", "c\r\n"); },
         {},
         {}},
        {"the target renamed",
         [&] { return rename((real + "/t.drf").constData(), (real + "/u.drf").constData()) == 0; },
         {"l.drf"},
         {}},
        {"the target made again",
         [&] { return WriteRaw(real + "/t.drf", "t\r\n"); },
         {"l.drf"},
         {}},
        {"a link on the way retargeted",
         [&] { return unlink(other.constData()) == 0 && symlink("diary", other.constData()) == 0; },
         {"l.drf"},
         {}},
        {"a name of the folder that another link leads to",
         [&] { return Overwrite(In("a.drf"), "x\r\n"); },
         {"m.drf"},
         {"a.drf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change());
        const FolderWatch::Changes changes = watch_.Take();
        EXPECT_FALSE(changes.rescan);
        // Compared as present or absent for each of the two links, so a link named more than once
        // still passes.
        EXPECT_EQ(Contains(changes.links, "l.drf"), Contains(c.links, "l.drf"))
            << Show(changes.links);
        EXPECT_EQ(Contains(changes.links, "m.drf"), Contains(c.links, "m.drf"))
            << Show(changes.links);
        for (const QByteArray& name : changes.names) {
            EXPECT_TRUE(Contains(c.names, name)) << "named: " << name.toStdString();
        }
        for (const QByteArray& name : c.names) {
            EXPECT_TRUE(Contains(changes.names, name)) << name.toStdString();
        }
    }

    // A way through a file system that does not report every change cannot
    // be watched; the others still are.
    EXPECT_FALSE(
        watch_.WatchLink("p.drf", {{diary_, "p.drf"}, {"/", "proc"}, {"/proc", "version"}}));
    // By now other leads to diary, so l.drf no longer reaches real/t.drf. It is still named,
    // because the watch holds the way as it was traced and does not trace it again by itself.
    ASSERT_TRUE(Overwrite(real + "/t.drf", "v\r\n"));
    EXPECT_TRUE(Contains(watch_.Take().links, "l.drf"));

    // A folder on the way gone takes its watch with it: the folder must be
    // read whole and the watch started again.
    for (const char* name : {"/t.drf", "/u.drf", "/beside.drf"}) {
        // rmdir needs an empty folder, so all three files go first.
        ASSERT_EQ(unlink((real + name).constData()), 0) << name;
    }
    // Takes the events of the removals and shows that they ask for no rescan, so the one below is
    // due to the folder itself going.
    ASSERT_FALSE(watch_.Take().rescan);
    ASSERT_EQ(rmdir(real.constData()), 0);
    EXPECT_TRUE(watch_.Take().rescan);
}

}  // namespace
