// Every scan shows the folder as it is, whatever another program did to it
// between two scans, with the change watch and without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "tests/exactness/shown_list.h"
#include "tests/support/diary_test_support.h"

namespace {

using namespace exactness_test;
using diary_test::kCannotRun;
using diary_test::Sjis;
using diary_test::TempFolder;
using diary_test::WriteRaw;
using ScanMode = EntryStore::ScanMode;

// Writes content to path without going through a new file: the same file,
// rewritten where it lies (O_TRUNC when truncate), its times set back to
// what they were before, as an editor that keeps times would leave it.
bool RewriteInPlace(const QString& path, const QByteArray& content, bool truncate) {
    // The times are read before the open, because O_TRUNC alone already changes the modification
    // time.
    struct stat before {};
    if (stat(Local(path).constData(), &before) != 0) {
        return false;
    }
    // Without O_TRUNC the content covers only its own length: 弐 written over 二 replaces two bytes
    // and leaves the line end and the body behind it.
    const int fd = open(Local(path).constData(), O_WRONLY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
    if (fd < 0) {
        return false;
    }
    const bool written =
        pwrite(fd, content.constData(), size_t(content.size()), 0) == ssize_t(content.size());
    // The times are set after the write, which would otherwise move the modification time on
    // again.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    const bool timed = futimens(fd, times) == 0;
    // close stands first in the condition so that the descriptor is given back even when the write
    // or the times failed.
    return close(fd) == 0 && written && timed;
}

// Runs each test once per scan mode, with one folder, one store on it and one list that the store
// fills again and again. The members are public because the changes in kChanges are plain
// functions outside the class that work on the fixture they are handed.
class ScanExactnessTest : public ::testing::TestWithParam<ScanMode> {
  public:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        store.SetScanMode(GetParam());
    }

    QString Path(const QString& name) const { return folder.File(name); }
    void Put(const QString& name, const QString& text) {
        ASSERT_TRUE(WriteRaw(Path(name), Sjis(text))) << name.toStdString();
    }
    void Remove(const QString& name) {
        ASSERT_EQ(unlink(Local(Path(name)).constData()), 0) << name.toStdString();
    }
    void Rename(const QString& from, const QString& to) {
        ASSERT_EQ(rename(Local(Path(from)).constData(), Local(Path(to)).constData()), 0)
            << from.toStdString() << " -> " << to.toStdString();
    }

    // Scans with the store under test and checks the list against a straight
    // reading of the folder; gives what the list shows.
    Shown ScanAndCompare() {
        const int count = store.ScanEntries(list);
        EXPECT_EQ(count, list.Count());
        EXPECT_EQ(store.LastScanWatched(), GetParam() == ScanMode::Watched);
        const Shown shown = ShownBy(list);
        // The folder is read straight only after the scan, so nothing may change it in between; a
        // test with a writer on another thread has to join it before comparing.
        const Shown expected = Straight(folder.Path());
        EXPECT_TRUE(shown == expected) << "the scan showed\n"
                                       << Describe(shown) << "the folder holds\n"
                                       << Describe(expected);
        return shown;
    }

    // Three entries: 一 (oldest), 二, 三 (newest).
    void PutThree() {
        // Each file has a second line, so a title that took in more than the first line would show
        // up in the comparisons.
        Put(QStringLiteral("20030101000000.drf"), QStringLiteral("一\r\n本文\r\n"));
        Put(QStringLiteral("20030102000000.drf"), QStringLiteral("二\r\n本文\r\n"));
        Put(QStringLiteral("20030103000000.drf"), QStringLiteral("三\r\n本文\r\n"));
    }

    // The store is built from the folder's path, so the folder must be declared before it; it is
    // also removed only after the store has gone.
    TempFolder folder;
    EntryStore store{folder.Path()};
    EntryList list;
};

// One outside change and the titles it should lead to. Empty titles mean that only the comparison
// with the straight reading is made, not that the list should be empty.
struct FolderChange {
    const char* what;
    std::function<void(ScanExactnessTest&)> change;
    std::vector<QString> titles;  // newest first, after the change
};

// The four names lie a day apart. PutThree uses the first three, so whatever a change puts at kD
// becomes the newest entry and heads the list.
const QString kA = QStringLiteral("20030101000000.drf");
const QString kB = QStringLiteral("20030102000000.drf");
const QString kC = QStringLiteral("20030103000000.drf");
const QString kD = QStringLiteral("20030104000000.drf");

// Each change starts from the three entries of PutThree, never from what the change before it
// left, so the rows can be reordered or added to freely.
const FolderChange kChanges[] = {
    {"a new entry file",
     [](ScanExactnessTest& t) { t.Put(kD, QStringLiteral("四\r\n")); },
     {"四", "三", "二", "一"}},
    {"an entry file deleted", [](ScanExactnessTest& t) { t.Remove(kB); }, {"三", "一"}},
    {"a file renamed into *.drf",
     [](ScanExactnessTest& t) {
         t.Put(QStringLiteral("note.txt"), QStringLiteral("外\r\n"));
         // Scanned once as a non-entry first, then renamed.
         t.store.ScanEntries(t.list);
         // The file's content is the same as at the scan before; only the name makes it an entry,
         // so its title has to be read now.
         t.Rename(QStringLiteral("note.txt"), kD);
     },
     {"外", "三", "二", "一"}},
    {"an entry renamed out of *.drf",
     [](ScanExactnessTest& t) { t.Rename(kB, QStringLiteral("20030102000000.txt")); },
     {"三", "一"}},
    {"an entry renamed over another", [](ScanExactnessTest& t) { t.Rename(kA, kC); }, {"一", "二"}},
    {"an entry renamed to another letter case",
     [](ScanExactnessTest& t) { t.Rename(kB, QStringLiteral("20030102000000.DRF")); },
     {"三", "二", "一"}},
    {"a title rewritten in place, same size, same times",
     [](ScanExactnessTest& t) {
         // 二 and 弐 both take two bytes, so the file keeps its size, and RewriteInPlace keeps its
         // times: neither gives the change away.
         ASSERT_TRUE(RewriteInPlace(t.Path(kB), Sjis(QStringLiteral("弐")), false));
     },
     {"三", "弐", "一"}},
    {"a title rewritten in place, other size, same times",
     [](ScanExactnessTest& t) {
         // The file grows from 10 bytes to 22. It is cut to nothing first, so none of the old text
         // can remain behind the new.
         ASSERT_TRUE(
             RewriteInPlace(t.Path(kB), Sjis(QStringLiteral("二の改訂\r\n新しい本文\r\n")), true));
     },
     {"三", "二の改訂", "一"}},
    {"an entry replaced by renaming a new file over it",
     [](ScanExactnessTest& t) {
         // The name ends in .swp, so the file is no entry until the rename, which puts a new file
         // in place of the old one in a single step.
         t.Put(QStringLiteral(".20030102000000.drf.swp"), QStringLiteral("差し替え\r\n"));
         t.Rename(QStringLiteral(".20030102000000.drf.swp"), kB);
     },
     {"三", "差し替え", "一"}},
    {"an entry touched",
     [](ScanExactnessTest& t) {
         // A null times argument sets both times to now. The content is the same, so the list must
         // come out the same although the file looks changed.
         ASSERT_EQ(utimensat(AT_FDCWD, Local(t.Path(kB)).constData(), nullptr, 0), 0);
     },
     {"三", "二", "一"}},
    {"an empty entry file created by touch",
     [](ScanExactnessTest& t) {
         // An empty file is still an entry: it takes its place at the top by its name and shows an
         // empty title.
         const int fd = open(Local(t.Path(kD)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         ASSERT_GE(fd, 0);
         close(fd);
     },
     {"", "三", "二", "一"}},
    {"a sub-folder named *.drf",
     [](ScanExactnessTest& t) {
         // Neither the folder nor the entry-like file inside it may be listed, although both names
         // end in .drf.
         t.folder.MakeFolder(kD);
         ASSERT_TRUE(WriteRaw(t.Path(kD + QStringLiteral("/inner.drf")), "中\r\n"));
     },
     {"三", "二", "一"}},
    {"an entry replaced by a FIFO of its name",
     [](ScanExactnessTest& t) {
         // mkfifo fails on a name that exists, so the entry goes first. A plain open of a FIFO for
         // reading waits for a writer, so a scan that treated it as a file could hang here.
         t.Remove(kB);
         ASSERT_EQ(mkfifo(Local(t.Path(kB)).constData(), 0644), 0);
     },
     {"三", "一"}},
    {"a hard link to an entry under a new name",
     [](ScanExactnessTest& t) {
         // Both names now lead to the same file, so its title 一 is expected twice: at the top for
         // kD and at the bottom for kA.
         ASSERT_EQ(link(Local(t.Path(kA)).constData(), Local(t.Path(kD)).constData()), 0);
     },
     {"一", "三", "二", "一"}},
    {"a name that is not UTF-8",
     [](ScanExactnessTest& t) {
         // The path is put together as bytes, since these two are not valid UTF-8 and would not
         // survive a round trip through QString.
         ASSERT_TRUE(
             WriteRaw(Local(t.folder.Path()) + "/\xFF\xFE.drf", Sjis(QStringLiteral("異\r\n"))));
     },
     {"異", "三", "二", "一"}},
    {"many entries at once",
     [](ScanExactnessTest& t) {
         // The names run minute by minute from 2004-01-01 00:00 to 2004-01-02 00:59, all newer
         // than the three entries. With the oldest entry removed as well, 1502 entries remain.
         QDateTime when(QDate(2004, 1, 1), QTime(0, 0, 0));
         for (int i = 0; i < 1500; ++i, when = when.addSecs(60)) {
             t.Put(when.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".drf"),
                   QStringLiteral("多%1\r\n").arg(i));
         }
         t.Remove(kA);
     },
     {}},
};

TEST_P(ScanExactnessTest, EveryKindOfOutsideChangeShowsAtTheNextScan) {
    for (const FolderChange& c : kChanges) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each change.
        for (const std::string& name : diary_test::RawNames(folder.Path())) {
            // The name stays in its raw bytes, so that the file whose name is not UTF-8 is found
            // and removed too.
            const QByteArray path = Local(folder.Path()) + '/' + QByteArray(name.c_str());
            struct stat st {};
            // lstat looks at the name itself and not at what a link leads to, so only a real
            // folder is removed with its contents.
            if (lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
                QDir(QFile::decodeName(path)).removeRecursively();
            } else {
                unlink(path.constData());
            }
        }
        PutThree();
        // The store and the list live on through all the changes, so this scan must also follow
        // the clearing of the folder and the three files made anew.
        ASSERT_EQ(ScanAndCompare().titles, (std::vector<QString>{"三", "二", "一"}));
        c.change(*this);
        const Shown shown = ScanAndCompare();
        if (!c.titles.empty()) {
            EXPECT_EQ(shown.titles, c.titles);
        }
        // And the scan after stays right (nothing left pending or lost).
        ScanAndCompare();
    }
}

// An entry that cannot be read stays in the list with an empty title, while a folder that cannot
// be read gives an empty list. Both must recover once the permissions are back, which for a file
// means a change of its mode alone, with no write.
TEST_P(ScanExactnessTest, AnUnreadableEntryAndFolderShowAsTheStraightScanShowsThem) {
    PutThree();
    // Only root can give files away; any other user running the test already owns them.
    if (geteuid() == 0) {
        // The child drops root's privileges: the files become its own.
        ASSERT_EQ(chown(Local(folder.Path()).constData(), 65534, 65534), 0);
        for (const QString& name : {kA, kB, kC}) {
            ASSERT_EQ(chown(Local(Path(name)).constData(), 65534, 65534), 0);
        }
    }
    const ScanMode mode = GetParam();
    const QString path = folder.Path();
    // Without root's privileges, so that permission bits count.
    const int rc = diary_test::RunUnprivileged([&] {
        EntryStore own(path);
        own.SetScanMode(mode);
        EntryList shown;
        // Scans and compares inside the child, so the straight reading meets the same permissions
        // as the store does.
        auto same = [&] {
            own.ScanEntries(shown);
            return ShownBy(shown) == Straight(path);
        };
        CHILD_CHECK(same());
        CHILD_CHECK(shown.TitleAt(1) == QStringLiteral("二"));
        // Row 1 is kB, as the newest entry comes first. After this the row must remain, with its
        // title empty instead of the 二 read before.
        CHILD_CHECK(chmod(Local(path + "/" + kB).constData(), 0) == 0);
        CHILD_CHECK(same());
        CHILD_CHECK(shown.Count() == 3 && shown.TitleAt(1).isEmpty());
        CHILD_CHECK(chmod(Local(path + "/" + kB).constData(), 0644) == 0);
        CHILD_CHECK(same());
        CHILD_CHECK(shown.TitleAt(1) == QStringLiteral("二"));
        // The folder itself made unreadable, then readable again.
        CHILD_CHECK(chmod(Local(path).constData(), 0) == 0);
        CHILD_CHECK(same());
        CHILD_CHECK(shown.Count() == 0);
        CHILD_CHECK(chmod(Local(path).constData(), 0755) == 0);
        CHILD_CHECK(same());
        CHILD_CHECK(shown.Count() == 3);
        // Asked after the folder has been shut and opened again: in Watched mode the last scan has
        // to be back on the watch, not left on straight readings.
        CHILD_CHECK(own.LastScanWatched() == (mode == ScanMode::Watched));
        return 0;
    });
    // A child that could not be run at all is told apart from one whose checks failed.
    ASSERT_NE(rc, kCannotRun);
    EXPECT_EQ(rc, 0);
}

TEST_P(ScanExactnessTest, LinkedEntriesFollowTheirTargetsOutsideTheFolder) {
    PutThree();
    const TempFolder outside;
    const QString target = outside.File(QStringLiteral("target"));
    ASSERT_TRUE(WriteRaw(target, Sjis(QStringLiteral("外の題\r\n"))));
    // kD links to a file that exists. z.drf, made next, links to one that does not, so it is left
    // out of the list until its target is written.
    ASSERT_EQ(symlink(Local(target).constData(), Local(Path(kD)).constData()), 0);
    const QString later = outside.File(QStringLiteral("later"));
    ASSERT_EQ(symlink(Local(later).constData(), Local(Path(QStringLiteral("z.drf"))).constData()),
              0);
    EXPECT_EQ(ScanAndCompare().titles, (std::vector<QString>{"外の題", "三", "二", "一"}));

    // Nothing happens inside the folder: the targets change elsewhere.
    ASSERT_TRUE(WriteRaw(target, Sjis(QStringLiteral("書き換えた題\r\n"))));
    EXPECT_EQ(ScanAndCompare().titles, (std::vector<QString>{"書き換えた題", "三", "二", "一"}));
    ASSERT_TRUE(WriteRaw(later, Sjis(QStringLiteral("後から\r\n"))));
    // Writing the missing file has turned z.drf into an entry, and its name sorts after the digits
    // of the dated ones, so it comes first.
    EXPECT_EQ(ScanAndCompare().titles,
              (std::vector<QString>{"後から", "書き換えた題", "三", "二", "一"}));
    ASSERT_EQ(unlink(Local(target).constData()), 0);
    // With its target gone, the link at kD still lies in the folder but leads nowhere, and so
    // drops out of the list.
    EXPECT_EQ(ScanAndCompare().titles, (std::vector<QString>{"後から", "三", "二", "一"}));
    ScanAndCompare();
}

// Every step on the way to a linked entry's file counts: links to links,
// links through linked folders, relative links that climb out of the
// folder, a link to another entry, a link whose name is not UTF-8.
TEST_P(ScanExactnessTest, LinksThroughLinksAndFoldersFollowEveryStep) {
    PutThree();
    const TempFolder outside;
    const QString a = outside.MakeFolder(QStringLiteral("a"));
    const QString b = outside.MakeFolder(QStringLiteral("b"));
    ASSERT_TRUE(WriteRaw(a + "/target", Sjis(QStringLiteral("的\r\n"))));
    ASSERT_TRUE(WriteRaw(b + "/other", Sjis(QStringLiteral("他\r\n"))));
    // Within this test the name link means this helper, which makes symbolic links, and hides the
    // system's link for hard ones. The target comes first, then the place of the link.
    auto link = [](const QByteArray& target, const QByteArray& at) {
        ASSERT_EQ(symlink(target.constData(), at.constData()), 0) << at.toStdString();
    };
    // A link replaced the way tools do it: made anew, then renamed over.
    auto relink = [](const QByteArray& target, const QByteArray& at) {
        // The rename swaps the link in one step. An unlink followed by a new symlink would leave a
        // moment in which the name is missing.
        const QByteArray fresh = at + ".new";
        ASSERT_EQ(symlink(target.constData(), fresh.constData()), 0);
        ASSERT_EQ(rename(fresh.constData(), at.constData()), 0);
    };
    const QByteArray diary = Local(folder.Path()) + '/';
    const QByteArray there = Local(outside.Path()) + '/';
    // Two stops outside the diary: chain.drf goes through hop to a/target, and viadir.drf goes
    // through the linked folder dirlink to the same file. Retargeting either stop changes an entry
    // without touching its own link.
    link(there + "a/target", there + "hop");
    link(there + "a", there + "dirlink");
    link(there + "hop", diary + "chain.drf");
    link(there + "dirlink/target", diary + "viadir.drf");
    link(Local(kA), diary + "inner.drf");
    // The path climbs out of the diary and into the other temporary folder by its name, which
    // leads to the target only when both folders have the same parent.
    link("../" + Local(QFileInfo(outside.Path()).fileName()) + "/a/target", diary + "up.drf");
    link(there + "a/target", diary + "\xFF.drf");
    ScanAndCompare();

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps add up. Once hop points to b/other, chain.drf follows that file; once dirlink
    // points to b, viadir.drf leads to b/target, which does not exist, and leaves the list.
    const Step steps[] = {
        {"the file at the end rewritten",
         [&] { ASSERT_TRUE(WriteRaw(a + "/target", Sjis(QStringLiteral("的の二\r\n")))); }},
        {"a link on the way retargeted", [&] { relink(there + "b/other", there + "hop"); }},
        {"a linked folder retargeted", [&] { relink(there + "b", there + "dirlink"); }},
        {"a folder on the way replaced",
         [&] {
             // up.drf and the link with the raw byte name the path a/target, not a particular
             // folder, so they must follow the new folder of that name and not the one moved
             // aside.
             ASSERT_EQ(rename((there + "a").constData(), (there + "a-old").constData()), 0);
             ASSERT_EQ(mkdir((there + "a").constData(), 0755), 0);
             ASSERT_TRUE(WriteRaw(a + "/target", Sjis(QStringLiteral("新しい的\r\n"))));
         }},
        {"the entry a link leads to rewritten",
         [&] { ASSERT_TRUE(WriteRaw(Path(kA), Sjis(QStringLiteral("一の二\r\n")))); }},
        {"the end of a chain removed",
         [&] { ASSERT_EQ(unlink((there + "b/other").constData()), 0); }},
        {"it comes back",
         [&] { ASSERT_TRUE(WriteRaw(b + "/other", Sjis(QStringLiteral("戻\r\n")))); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ScanAndCompare();
    }
    // Nothing changed: nothing is looked at again.
    const std::uint64_t generation = list.Generation();
    ScanAndCompare();
    // Only the watch can tell that nothing happened and leave the list alone, so the generation is
    // held to in that mode only.
    if (GetParam() == ScanMode::Watched) {
        EXPECT_EQ(list.Generation(), generation);
    }
}

// The store knows its folder by path, so the list must follow whatever lies at that path now. The
// folder is replaced, then its parent moved away, then brought back, with writes made on both
// sides of each move.
TEST_P(ScanExactnessTest, TheFolderOrAParentRenamedOrReplaced) {
    const TempFolder base;
    const QString parent = base.MakeFolder(QStringLiteral("parent"));
    const QString diary = parent + QStringLiteral("/diary");
    ASSERT_EQ(mkdir(Local(diary).constData(), 0755), 0);
    ASSERT_TRUE(WriteRaw(diary + "/" + kA, Sjis(QStringLiteral("元\r\n"))));
    EntryStore own(diary);
    own.SetScanMode(GetParam());
    EntryList shown;
    auto scan = [&] {
        own.ScanEntries(shown);
        const Shown now = ShownBy(shown);
        EXPECT_TRUE(now == Straight(diary)) << Describe(now);
        return now.titles;
    };
    ASSERT_EQ(scan(), std::vector<QString>{"元"});

    // The diary folder moved away and another put in its place.
    ASSERT_EQ(rename(Local(diary).constData(), Local(parent + "/old").constData()), 0);
    // No scan runs between the move and the new folder, so the store never sees the path missing;
    // it has to notice that another folder lies there.
    ASSERT_EQ(mkdir(Local(diary).constData(), 0755), 0);
    ASSERT_TRUE(WriteRaw(diary + "/" + kB, Sjis(QStringLiteral("新\r\n"))));
    EXPECT_EQ(scan(), std::vector<QString>{"新"});
    // A change in the old folder no longer counts; one in the new one does.
    ASSERT_TRUE(WriteRaw(parent + "/old/" + kC, Sjis(QStringLiteral("古\r\n"))));
    ASSERT_TRUE(WriteRaw(diary + "/" + kD, Sjis(QStringLiteral("次\r\n"))));
    // The file 古 written into the old folder would stand between these two if it were still being
    // followed.
    EXPECT_EQ(scan(), (std::vector<QString>{"次", "新"}));

    // A parent renamed: the folder's path leads nowhere.
    ASSERT_EQ(rename(Local(parent).constData(), Local(base.File("moved")).constData()), 0);
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(shown.Count(), 0);
    // And back: the same folder again, with what was written meanwhile.
    ASSERT_TRUE(WriteRaw(base.File("moved") + "/diary/" + kA, Sjis(QStringLiteral("間\r\n"))));
    // The entry 間 was written while the diary could not be reached by its own path, so it must be
    // found when the path leads there again.
    ASSERT_EQ(rename(Local(base.File("moved")).constData(), Local(parent).constData()), 0);
    EXPECT_EQ(scan(), (std::vector<QString>{"次", "新", "間"}));
    ASSERT_TRUE(WriteRaw(diary + "/" + kC, Sjis(QStringLiteral("後\r\n"))));
    // One more write after the return shows that later changes are followed too, not just the
    // state found on coming back.
    EXPECT_EQ(scan(), (std::vector<QString>{"次", "後", "新", "間"}));
}

TEST_P(ScanExactnessTest, ALinkOnTheWayPointedElsewhere) {
    const TempFolder base;
    const QString first = base.MakeFolder(QStringLiteral("first"));
    const QString second = base.MakeFolder(QStringLiteral("second"));
    ASSERT_TRUE(WriteRaw(first + "/" + kA, Sjis(QStringLiteral("一\r\n"))));
    ASSERT_TRUE(WriteRaw(second + "/" + kB, Sjis(QStringLiteral("二\r\n"))));
    const QByteArray link = Local(base.File(QStringLiteral("diary")));
    // The link's target is relative, so it is looked up beside the link, in the base folder.
    ASSERT_EQ(symlink("first", link.constData()), 0);
    const QString diary = base.File(QStringLiteral("diary"));
    EntryStore own(diary);
    own.SetScanMode(GetParam());
    EntryList shown;
    const auto titles = [&] {
        own.ScanEntries(shown);
        return ShownBy(shown).titles;
    };
    ASSERT_EQ(titles(), std::vector<QString>{"一"});
    ASSERT_EQ(unlink(link.constData()), 0);
    // The diary's path stays the same and neither folder has changed; only the link tells that the
    // list must now come from the second folder.
    ASSERT_EQ(symlink("second", link.constData()), 0);
    EXPECT_EQ(titles(), std::vector<QString>{"二"});
    // Changes in the folder left behind no longer count.
    ASSERT_TRUE(WriteRaw(first + "/" + kC, Sjis(QStringLiteral("後\r\n"))));
    ASSERT_TRUE(WriteRaw(second + "/" + kD, Sjis(QStringLiteral("次\r\n"))));
    EXPECT_EQ(titles(), (std::vector<QString>{"次", "二"}));
    EXPECT_TRUE(ShownBy(shown) == Straight(diary));
}

TEST_P(ScanExactnessTest, AFullEventQueueIsReadAsAFullRescan) {
    PutThree();
    ScanAndCompare();
    // More events than the queue holds (two files in turn, so that none
    // merge), with an entry change in the middle of them.
    const QByteArray one = Local(Path(QStringLiteral("busy1.log")));
    const QByteArray two = Local(Path(QStringLiteral("busy2.log")));
    const int a = open(one.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int b = open(two.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Each round writes once to each file, 24000 writes in all. The new entry comes after 12002 of
    // them, so its event cannot be counted on to survive a queue that runs over.
    for (int i = 0; i < 12000; ++i) {
        ASSERT_EQ(write(a, "x", 1), 1);
        ASSERT_EQ(write(b, "y", 1), 1);
        if (i == 6000) {
            Put(kD, QStringLiteral("埋もれた\r\n"));
        }
    }
    close(a);
    close(b);
    EXPECT_EQ(ScanAndCompare().titles, (std::vector<QString>{"埋もれた", "三", "二", "一"}));
    // A further change after the overflow: the store must go on following the folder and not stop
    // at the one full reading.
    Remove(kD);
    EXPECT_EQ(ScanAndCompare().titles, (std::vector<QString>{"三", "二", "一"}));
}

TEST_P(ScanExactnessTest, TheStoresOwnWritesAndDeletesShow) {
    PutThree();
    ScanAndCompare();
    // The time given is the one in kD's name, a day after the newest entry, so the new entry heads
    // the list.
    const WriteResult written = store.WriteEntryAt(QDateTime(QDate(2003, 1, 4), QTime(0, 0, 0)),
                                                   QStringLiteral("自分で"), QStringLiteral("b"));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(ScanAndCompare().titles, (std::vector<QString>{"自分で", "三", "二", "一"}));
    // Rows count from the newest: 0 is the entry just written and 1 is 三, which must be the one
    // that goes.
    const DeleteResult deleted = store.DeleteEntry(list, 1);
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    EXPECT_EQ(ScanAndCompare().titles, (std::vector<QString>{"自分で", "二", "一"}));
    EXPECT_EQ(store.ReadListing(), list.Listing());
}

// Two stores on one folder stand in for two running programs. Each must show what the other writes
// or deletes, and either must cope with a list that the other filled.
TEST_P(ScanExactnessTest, TwoCopiesOfTheProgramOnOneFolderSeeEachOther) {
    PutThree();
    EntryStore second(folder.Path());
    second.SetScanMode(GetParam());
    EntryList secondList;
    ScanAndCompare();
    ASSERT_EQ(second.ScanEntries(secondList), 3);

    ASSERT_TRUE(second
                    .WriteEntryAt(QDateTime(QDate(2003, 1, 4), QTime(0, 0, 0)),
                                  QStringLiteral("二つ目から"), QString())
                    .ok);
    EXPECT_EQ(ScanAndCompare().titles, (std::vector<QString>{"二つ目から", "三", "二", "一"}));
    ASSERT_TRUE(store.DeleteEntry(list, 0).ok);
    // One entry came and one went since this store last scanned, so the count is three again and
    // only the contents tell whether it followed.
    ASSERT_EQ(second.ScanEntries(secondList), 3);
    EXPECT_EQ(ShownBy(secondList), Straight(folder.Path()));
    EXPECT_EQ(secondList.TitleAt(0), QStringLiteral("三"));

    // A list filled by one copy, handed to the other, is filled anew.
    ASSERT_TRUE(second.DeleteEntry(secondList, 2).ok);
    // The lists are swapped on purpose: each store gets the one the other filled and must fill it
    // from its own state, after which FilledBy names the new store.
    ASSERT_EQ(second.ScanEntries(list), 2);
    EXPECT_EQ(list.FilledBy(), &second);
    EXPECT_EQ(ShownBy(list), Straight(folder.Path()));
    ASSERT_EQ(store.ScanEntries(secondList), 2);
    EXPECT_EQ(secondList.FilledBy(), &store);
    EXPECT_EQ(ShownBy(secondList), ShownBy(list));
}

TEST_P(ScanExactnessTest, AnEmptyFolderKeepsTheArraysAndFillsThemAgainLater) {
    Put(kA, QStringLiteral("一\r\n"));
    ScanAndCompare();
    Remove(kA);
    // Scanned directly, because the old title is looked at next: a scan that finds nothing gives 0
    // and an empty listing but leaves the title array as it was. Callers must therefore go by the
    // count, not by what TitleAt returns.
    EXPECT_EQ(store.ScanEntries(list), 0);
    EXPECT_TRUE(list.Listing().isEmpty());
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("一"));
    Put(kB, QStringLiteral("二\r\n"));
    EXPECT_EQ(ScanAndCompare().titles, std::vector<QString>{"二"});
}

// Every TEST_P above runs once in each mode, under a readable name, so a failure tells at once
// whether the watch or the plain rescan is wrong.
INSTANTIATE_TEST_SUITE_P(Modes, ScanExactnessTest,
                         ::testing::Values(ScanMode::Watched, ScanMode::FullRescan),
                         [](const ::testing::TestParamInfo<ScanMode>& info) {
                             return info.param == ScanMode::Watched ? "Watched" : "FullRescan";
                         });

// Looks at what only the watch can do, such as leaving an unchanged list alone. No scan mode is
// set: the tests rely on a new store using the watch and assert it where it matters.
class WatchedScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        ASSERT_TRUE(WriteRaw(folder_.File(kA), "one\r\n"));
        ASSERT_TRUE(WriteRaw(folder_.File(kB), "two\r\n"));
    }
    TempFolder folder_;
    EntryStore store_{folder_.Path()};
    EntryList list_;
};

TEST_F(WatchedScanTest, AnUnchangedFolderLeavesTheListUntouched) {
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    ASSERT_TRUE(store_.LastScanWatched());
    const std::uint64_t generation = list_.Generation();
    // The address of the title's characters is kept, since a title read again would compare equal
    // yet normally lie in other memory.
    const QChar* firstTitle = list_.TitleAt(0).constData();

    ASSERT_EQ(store_.ScanEntries(list_), 2);
    EXPECT_EQ(list_.Generation(), generation);
    EXPECT_TRUE(list_.TitleRead(0));
    EXPECT_EQ(list_.TitleAt(0).constData(), firstTitle);

    // Files that are no entries change nothing either.
    ASSERT_TRUE(WriteRaw(folder_.File("notes.txt"), "x"));
    folder_.MakeFolder(QStringLiteral("settings"));
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    EXPECT_EQ(list_.Generation(), generation);

    // An entry written anew (same title) is a new state: delete goes by it.
    ASSERT_TRUE(WriteRaw(folder_.File(kA), "one\r\n"));
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    // The titles are the same as before, so the generation is what shows that the file was written
    // again.
    EXPECT_NE(list_.Generation(), generation);
    EXPECT_EQ(ShownBy(list_), Straight(folder_.Path()));
}

TEST_F(WatchedScanTest, AListFilledFromAnotherStateIsFilledAgain) {
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    const TempFolder other;
    ASSERT_TRUE(WriteRaw(other.File(kC), "elsewhere\r\n"));
    EntryStore otherStore(other.Path());
    // The list now holds another folder's single entry. When store_ gets it back, its own folder
    // has not changed, yet it may not take the list for up to date.
    ASSERT_EQ(otherStore.ScanEntries(list_), 1);
    EXPECT_EQ(list_.TitleAt(0), QStringLiteral("elsewhere"));
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    EXPECT_EQ(list_.TitleAt(0), QStringLiteral("two"));

    // A list no store has filled yet.
    EntryList fresh;
    ASSERT_EQ(store_.ScanEntries(fresh), 2);
    EXPECT_EQ(ShownBy(fresh), ShownBy(list_));
}

TEST_F(WatchedScanTest, CopiesOfAFilledListStayExactWhicheverIsScanned) {
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    // The copy takes over the state the list was filled from, so from here two lists claim the
    // same state and only one of them will be brought forward.
    EntryList copy = list_;
    ASSERT_TRUE(WriteRaw(folder_.File(kC), "three\r\n"));
    ASSERT_EQ(store_.ScanEntries(copy), 3);
    EXPECT_EQ(ShownBy(copy), Straight(folder_.Path()));
    // The original still shows the folder before the change: it is filled
    // anew, not patched as if it were the copy.
    ASSERT_EQ(unlink(Local(folder_.File(kA)).constData()), 0);
    // list_ missed both changes, the new kC and the removed kA, while the copy missed only the
    // second. Both must end with kB and kC.
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    EXPECT_EQ(ShownBy(list_), Straight(folder_.Path()));
    ASSERT_EQ(store_.ScanEntries(copy), 2);
    EXPECT_EQ(ShownBy(copy), Straight(folder_.Path()));
}

TEST_F(WatchedScanTest, AListingBetweenScansIsFresh) {
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    EXPECT_EQ(store_.ReadListing(), list_.Listing());
    ASSERT_TRUE(WriteRaw(folder_.File(kC), "three\r\n"));
    // The listing runs oldest first and includes the new file although no scan has filled the list
    // since.
    EXPECT_EQ(store_.ReadListing(), (QStringList{kA, kB, kC}));
    ASSERT_EQ(store_.ScanEntries(list_), 3);
    EXPECT_EQ(store_.ReadListing(), list_.Listing());
    // A linked entry may lead elsewhere at any time: listed afresh.
    const TempFolder outside;
    ASSERT_EQ(
        symlink(Local(outside.File("target")).constData(), Local(folder_.File(kD)).constData()), 0);
    // The link at kD leads to a file that is not there yet, so the count stays at three.
    ASSERT_EQ(store_.ScanEntries(list_), 3);
    ASSERT_TRUE(WriteRaw(outside.File("target"), "there\r\n"));
    EXPECT_EQ(store_.ReadListing(), (QStringList{kA, kB, kC, kD}));
}

TEST_F(WatchedScanTest, SwitchingToFullRescansAndBackStaysExact) {
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    store_.SetScanMode(ScanMode::FullRescan);
    // Written while the watch is out of use; the removal below falls between switching back and
    // the next scan. Neither may be lost in the change of modes.
    ASSERT_TRUE(WriteRaw(folder_.File(kC), "three\r\n"));
    ASSERT_EQ(store_.ScanEntries(list_), 3);
    EXPECT_FALSE(store_.LastScanWatched());
    store_.SetScanMode(ScanMode::Watched);
    ASSERT_EQ(unlink(Local(folder_.File(kA)).constData()), 0);
    ASSERT_EQ(store_.ScanEntries(list_), 2);
    EXPECT_TRUE(store_.LastScanWatched());
    EXPECT_EQ(ShownBy(list_), Straight(folder_.Path()));
}

TEST(WatchedScan, ChangesWhileTheFolderIsFirstReadShowAtTheNextScan) {
    const TempFolder folder;
    QDateTime when(QDate(2001, 1, 1), QTime(0, 0, 0));
    auto nameAt = [&](int i) {
        return folder.File(when.addSecs(60LL * i).toString(QStringLiteral("yyyyMMddHHmmss")) +
                           QStringLiteral(".drf"));
    };
    // Only even places are filled, 600 files, so the other thread can create entries between them
    // and remove some of them.
    for (int i = 0; i < 1200; i += 2) {
        ASSERT_TRUE(WriteRaw(nameAt(i), "old\r\n"));
    }

    // Another program keeps creating and deleting entries while new stores
    // read the folder for the first time.
    std::atomic<bool> done{false};
    std::thread other([&] {
        for (int i = 1; i < 2400; i += 2) {
            WriteRaw(nameAt(i), "new\r\n");
            // Removes the place before at i = 1, 5, 9 and so on, that is 0, 4, 8. From 1200 on
            // those files were never made and the unlink does nothing.
            if (i % 4 == 1) {
                unlink(Local(nameAt(i - 1)).constData());
            }
        }
        done = true;
    });
    std::vector<std::unique_ptr<EntryStore>> stores;
    std::vector<EntryList> lists(16);
    // Each new store does its first scan in the middle of the changes, until the writer is done or
    // the 16 lists are used up. What it shows then is not checked, as the folder is still moving.
    while (!done && stores.size() < lists.size()) {
        stores.push_back(std::make_unique<EntryStore>(folder.Path()));
        stores.back()->ScanEntries(lists[stores.size() - 1]);
    }
    other.join();
    // Guards against a writer that finished so early that hardly any first scan ran beside it.
    ASSERT_GE(stores.size(), 2u);
    const Shown now = Straight(folder.Path());
    for (size_t i = 0; i < stores.size(); ++i) {
        // The folder is still now. Each store must make up for whatever changed during its first
        // reading, with its own list from that scan.
        stores[i]->ScanEntries(lists[i]);
        EXPECT_TRUE(stores[i]->LastScanWatched());
        EXPECT_TRUE(ShownBy(lists[i]) == now) << "store " << i;
    }
}

TEST(WatchedScan, AMissingOrRelativeFolderIsReadStraightUntilItCanBeWatched) {
    const TempFolder base;
    const QString diary = base.File(QStringLiteral("later"));
    EntryStore store(diary);
    EntryList list;
    EXPECT_EQ(store.ScanEntries(list), 0);
    // There was no folder to watch, so this scan was a straight one; once the folder exists, the
    // next scan must move over to the watch by itself.
    EXPECT_FALSE(store.LastScanWatched());
    ASSERT_EQ(mkdir(Local(diary).constData(), 0755), 0);
    ASSERT_TRUE(WriteRaw(diary + "/" + kA, "here\r\n"));
    EXPECT_EQ(store.ScanEntries(list), 1);
    EXPECT_TRUE(store.LastScanWatched());
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("here"));

    // A relative path is read straight, and right.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base.Path()));
    EntryStore relative(QStringLiteral("later"));
    EXPECT_EQ(relative.ScanEntries(list), 1);
    EXPECT_FALSE(relative.LastScanWatched());
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_TRUE(QDir::setCurrent(previous));
}

}  // namespace
