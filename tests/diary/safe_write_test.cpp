#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QList>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "diary/files/entry_file.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::TempFolder;
using diary_test::WriteRaw;
using Names = std::vector<std::string>;

const QByteArray kOld = "old bytes\r\n";
const QByteArray kNew = "new bytes, more of them\r\n";
// As a shared file (a page) is written: the umask decides a new file's mode,
// a replaced one keeps its own.
constexpr FileMode kShared = FileMode::Shared().KeepingReplaced();

mode_t Umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Every test runs with a file of no name while writing, where the folder's
// file system has them, and with a hidden temporary name.
class SafeWriteTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        dir_ = OpenFolder(QFile::encodeName(folder_.Path()));
        ASSERT_TRUE(dir_.Valid());
        options_.tempPrefix = ".penlark-test-";
        options_.nameless = GetParam();
        if (options_.nameless && !NamelessFilesHere()) {
            GTEST_SKIP() << "this file system has no nameless files (O_TMPFILE)";
        }
    }

    bool NamelessFilesHere() const {
        const UniqueFd probe(openat(dir_.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        return probe.Valid();
    }
    QString File(const char* name) const { return folder_.File(QString::fromLatin1(name)); }
    void Put(const char* name, const QByteArray& bytes) const {
        ASSERT_TRUE(WriteRaw(File(name), bytes)) << name;
    }
    mode_t Mode(const char* name) const {
        struct stat st {};
        return lstat(QFile::encodeName(File(name)).constData(), &st) == 0 ? st.st_mode : 0;
    }
    // Runs write in a child whose files may not grow past a few bytes. With
    // kill, going past the limit ends the child as a kill would, part-way
    // through the write; otherwise the write fails with EFBIG. Gives the
    // child's exit code, -1 when a signal ended it.
    int RunCutShort(bool kill, const std::function<int()>& write) const {
        return diary_test::RunInChild([&] {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGXFSZ, kill ? SIG_DFL : SIG_IGN);
            const rlimit limit{8, 8};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return diary_test::kCannotRun;
            }
            return write();
        });
    }

    TempFolder folder_;
    UniqueFd dir_;
    SafeWriteOptions options_;
};

TEST_P(SafeWriteTest, ANewFileTakesTheFirstFreeNameAndReplacesNothing) {
    Put("a", kOld);
    ASSERT_EQ(mkdir(QFile::encodeName(File("b")).constData(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(File("c")).constData()), 0);
    const char* const names[] = {"a", "b", "c", "d", "e"};
    auto nameAt = [&names](int i) { return QByteArray(names[i]); };

    const SafeWriteResult written = WriteNewFile(dir_.Get(), kNew, nameAt, 5, kShared, options_);
    ASSERT_TRUE(written.Ok()) << written.error;
    EXPECT_EQ(written.name, QByteArray("d"));
    EXPECT_EQ(ReadAll(File("d")), kNew);
    EXPECT_EQ(Mode("d") & 0777, 0666 & ~Umask());
    EXPECT_EQ(ReadAll(File("a")), kOld);
    EXPECT_TRUE(S_ISDIR(Mode("b")));
    EXPECT_TRUE(S_ISLNK(Mode("c")));
    EXPECT_EQ(RawNames(folder_.Path()), (Names{"a", "b", "c", "d"}));

    // Every name taken: EEXIST, and nothing is left.
    const SafeWriteResult full = WriteNewFile(dir_.Get(), kNew, nameAt, 3, kShared, options_);
    EXPECT_EQ(full.error, EEXIST);
    EXPECT_TRUE(full.name.isEmpty());
    EXPECT_EQ(RawNames(folder_.Path()), (Names{"a", "b", "c", "d"}));
}

TEST_P(SafeWriteTest, AReplacementKeepsThePermissionsAndReplacesALinkItself) {
    Put("page.html", kOld);
    ASSERT_EQ(chmod(QFile::encodeName(File("page.html")).constData(), 0640), 0);
    const SafeWriteResult page = ReplaceFile(dir_.Get(), "page.html", kNew, kShared, options_);
    ASSERT_TRUE(page.Ok()) << page.error;
    EXPECT_EQ(ReadAll(File("page.html")), kNew);
    EXPECT_EQ(Mode("page.html") & 07777, 0640u);

    // A link's target is never written: the link gives way to the file.
    Put("target", kOld);
    ASSERT_EQ(symlink("target", QFile::encodeName(File("link")).constData()), 0);
    ASSERT_TRUE(ReplaceFile(dir_.Get(), "link", kNew, kShared, options_).Ok());
    EXPECT_TRUE(S_ISREG(Mode("link")));
    EXPECT_EQ(ReadAll(File("link")), kNew);
    EXPECT_EQ(ReadAll(File("target")), kOld);

    // A missing file is created.
    ASSERT_TRUE(ReplaceFile(dir_.Get(), "fresh", kNew, kShared, options_).Ok());
    EXPECT_EQ(ReadAll(File("fresh")), kNew);
    EXPECT_EQ(RawNames(folder_.Path()), (Names{"fresh", "link", "page.html", "target"}));
}

// Every write names its mode: a private file is 0600 whatever the umask, a
// shared one takes the umask, an exact mode is kept as it is, and a
// replacement that keeps the replaced file's mode keeps what its owner
// chose.
TEST_P(SafeWriteTest, EveryWriteGetsTheModeItNamesWhateverTheUmask) {
    struct Case {
        const char* what;
        FileMode mode;
        mode_t mask;
        mode_t before;  // the replaced file's mode; 0: none there
        mode_t after;
        mode_t fresh;  // a new file's mode
    };
    const Case cases[] = {
        {"private, umask 022", FileMode::Private(), 022, 0, 0600, 0600},
        {"private, umask 0277", FileMode::Private(), 0277, 0, 0600, 0600},
        {"private, umask 0", FileMode::Private(), 0, 0, 0600, 0600},
        {"private in place of 0644", FileMode::Private(), 022, 0644, 0600, 0600},
        {"private keeping 0640", FileMode::Private().KeepingReplaced(), 022, 0640, 0640, 0600},
        {"private keeping 0400", FileMode::Private().KeepingReplaced(), 077, 0400, 0400, 0600},
        {"private keeping, none there", FileMode::Private().KeepingReplaced(), 0, 0, 0600, 0600},
        {"exactly 0640, umask 077", FileMode::Exactly(0640), 077, 0, 0640, 0640},
        {"shared, umask 022", FileMode::Shared(), 022, 0, 0644, 0644},
        {"shared, umask 077", FileMode::Shared(), 077, 0, 0600, 0600},
        {"shared keeping 0600, umask 022", kShared, 022, 0600, 0600, 0644},
    };
    const mode_t saved = Umask();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : RawNames(folder_.Path())) {
            ASSERT_TRUE(QFile::remove(File(name.c_str())));
        }
        if (c.before != 0) {
            Put("entry.drf", kOld);
            ASSERT_EQ(chmod(QFile::encodeName(File("entry.drf")).constData(), c.before), 0);
        }
        umask(c.mask);
        const SafeWriteResult replaced =
            ReplaceFile(dir_.Get(), "entry.drf", kNew, c.mode, options_);
        const SafeWriteResult created = WriteNewFile(
            dir_.Get(), kNew, [](int) { return QByteArray("new.drf"); }, 1, c.mode, options_);
        umask(saved);
        ASSERT_TRUE(replaced.Ok()) << replaced.error;
        ASSERT_TRUE(created.Ok()) << created.error;
        EXPECT_EQ(Mode("entry.drf") & 07777, c.after);
        EXPECT_EQ(ReadAll(File("entry.drf")), kNew);
        EXPECT_EQ(Mode("new.drf") & 07777, c.fresh);
    }
}

TEST_P(SafeWriteTest, AReplacementWithAnExpectedStateLeavesAChangedFileAlone) {
    Put("entry.drf", kOld);
    const EntryStamp read = StampEntryFile(dir_.Get(), "entry.drf");
    ASSERT_TRUE(read.Valid());

    // Another program rewrites the file after it was read.
    Put("entry.drf", "changed elsewhere\r\n");
    options_.expected = read;
    SafeWriteResult result = ReplaceFile(dir_.Get(), "entry.drf", kNew, kShared, options_);
    EXPECT_TRUE(result.targetChanged);
    EXPECT_EQ(result.error, ESTALE);
    EXPECT_EQ(ReadAll(File("entry.drf")), QByteArray("changed elsewhere\r\n"));

    // Gone meanwhile counts as changed, and nothing takes its place.
    options_.expected = StampEntryFile(dir_.Get(), "entry.drf");
    ASSERT_EQ(unlink(QFile::encodeName(File("entry.drf")).constData()), 0);
    result = ReplaceFile(dir_.Get(), "entry.drf", kNew, kShared, options_);
    EXPECT_TRUE(result.targetChanged);
    EXPECT_TRUE(RawNames(folder_.Path()).empty());

    // Unchanged since it was read: replaced.
    Put("entry.drf", kOld);
    options_.expected = StampEntryFile(dir_.Get(), "entry.drf");
    result = ReplaceFile(dir_.Get(), "entry.drf", kNew, kShared, options_);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_FALSE(result.targetChanged);
    EXPECT_EQ(ReadAll(File("entry.drf")), kNew);
    EXPECT_EQ(RawNames(folder_.Path()), Names{"entry.drf"});
}

// Another writer holds the entry's lock from its check to its rename: a
// replacement waits for it, and then finds the name leading to another file
// (the other writer's) and refuses. A lock that is never given up ends the
// wait with EBUSY. Either way nothing is written.
TEST_P(SafeWriteTest, AReplacementWaitsForTheLockAndRefusesWhatChangedMeanwhile) {
    for (const bool givenUp : {true, false}) {
        SCOPED_TRACE(givenUp ? "the other writer renames and lets go" : "the lock is kept");
        Put("entry.drf", kOld);
        options_.expected = StampEntryFile(dir_.Get(), "entry.drf");
        UniqueFd held(openat(dir_.Get(), "entry.drf", O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(held.Get(), LOCK_EX), 0);
        std::optional<SafeWriteResult> result;
        std::thread writer(
            [&] { result = ReplaceFile(dir_.Get(), "entry.drf", kNew, kShared, options_); });
        if (givenUp) {
            // Time for the replacement to reach the lock (it comes to the
            // same answer if it is slower). Then the other writer's rename,
            // and its lock goes with its file.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Put("other.tmp", "the other save\r\n");
            ASSERT_EQ(renameat(dir_.Get(), "other.tmp", dir_.Get(), "entry.drf"), 0);
            held.Reset();
        }
        writer.join();
        ASSERT_TRUE(result.has_value());
        if (givenUp) {
            EXPECT_TRUE(result->targetChanged);
            EXPECT_EQ(result->error, ESTALE);
            EXPECT_EQ(ReadAll(File("entry.drf")), QByteArray("the other save\r\n"));
        } else {
            EXPECT_FALSE(result->targetChanged);
            EXPECT_EQ(result->error, EBUSY);
            EXPECT_EQ(ReadAll(File("entry.drf")), kOld);
        }
        EXPECT_EQ(RawNames(folder_.Path()), Names{"entry.drf"});
    }
}

TEST_P(SafeWriteTest, AFailedWriteLeavesTheFolderAsItWas) {
    Put("page.html", kOld);
    const int rc = RunCutShort(false, [&] {
        const SafeWriteResult replaced =
            ReplaceFile(dir_.Get(), "page.html", kNew, kShared, options_);
        CHILD_CHECK(replaced.error == EFBIG);
        const SafeWriteResult created = WriteNewFile(
            dir_.Get(), kNew, [](int) { return QByteArray("new"); }, 1, kShared, options_);
        CHILD_CHECK(created.error == EFBIG);
        return 0;
    });
    ASSERT_NE(rc, diary_test::kCannotRun);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadAll(File("page.html")), kOld);
    EXPECT_EQ(RawNames(folder_.Path()), Names{"page.html"});
}

// A writer killed half-way leaves no file behind where it wrote without a
// name; under a hidden name, the sweep removes what it left once it is old.
TEST_P(SafeWriteTest, AKilledWriteLeavesNothingOrWhatTheSweepRemoves) {
    Put("page.html", kOld);
    const int rc = RunCutShort(true, [&] {
        ReplaceFile(dir_.Get(), "page.html", kNew, kShared, options_);
        return 0;  // not reached: the signal ends the child first
    });
    ASSERT_EQ(rc, -1) << "the write was not cut short";
    EXPECT_EQ(ReadAll(File("page.html")), kOld);
    Names left = RawNames(folder_.Path());
    if (options_.nameless) {
        EXPECT_EQ(left, Names{"page.html"});
        return;
    }
    ASSERT_EQ(left.size(), 2u);
    const std::string temp = left[0];
    EXPECT_TRUE(temp.starts_with(".penlark-test-") && temp.ends_with(".tmp")) << temp;

    // Its writer is gone, so it goes at once, fresh as it is. A fresh one
    // of a writer that runs (this process) could be a write under way: it
    // stays until it is old.
    EXPECT_TRUE(WriterGone(QByteArrayView(temp.c_str())));
    const QByteArray running = TemporaryName(".penlark-test-");
    Put(running.constData(), kOld);
    EXPECT_EQ(RemoveStaleTemporaries(dir_.Get(), ".penlark-test-", 3600), 1);
    EXPECT_EQ(RawNames(folder_.Path()), (Names{running.toStdString(), "page.html"}));
    // Others' names and kinds of file stay whatever their age.
    Put(".penlark-other-0000000000000000.tmp", kOld);
    ASSERT_EQ(mkdir(QFile::encodeName(File(".penlark-test-folder.tmp")).constData(), 0755), 0);
    ASSERT_EQ(symlink("page.html", QFile::encodeName(File(".penlark-test-link.tmp")).constData()),
              0);
    const qint64 later = qint64(time(nullptr)) + 7200;
    EXPECT_EQ(RemoveStaleTemporaries(dir_.Get(), ".penlark-test-", 3600, later), 1);
    EXPECT_EQ(RawNames(folder_.Path()),
              (Names{".penlark-other-0000000000000000.tmp", ".penlark-test-folder.tmp",
                     ".penlark-test-link.tmp", "page.html"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SafeWriteTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Nameless" : "HiddenName");
});

TEST(SafeWrite, TheSweepLeavesOtherUsersFilesAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    TempFolder folder;
    const QString stale = folder.File(QStringLiteral(".penlark-0000000000000001.tmp"));
    ASSERT_TRUE(WriteRaw(stale, kOld));
    ASSERT_EQ(chown(QFile::encodeName(stale).constData(), 65534, 65534), 0);
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder.Path()));
    const qint64 later = qint64(time(nullptr)) + 7200;
    EXPECT_EQ(RemoveStaleTemporaries(dir.Get(), ".penlark-", 3600, later), 0);
    EXPECT_TRUE(QFile::exists(stale));
}

// A temporary names its computer and its writer. One whose writer no longer
// runs on this computer goes at once; everything else goes by age only: a
// writer that runs, another computer's (through a sync tool), a name of
// another form, and nothing but a regular file goes at all.
TEST(SafeWrite, TheSweepTakesAtOnceWhatAGoneWriterLeftAndTheRestByAge) {
    TempFolder folder;
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder.Path()));
    // A writer that made its temporary and died.
    const QString left = folder.File(QStringLiteral("left"));
    ASSERT_EQ(
        diary_test::RunInChild([&] { return WriteRaw(left, TemporaryName(".penlark-")) ? 0 : 1; }),
        0);
    const QByteArray gone = ReadAll(left);
    ASSERT_TRUE(gone.startsWith(".penlark-" + ThisComputerTag() + '-')) << gone.toStdString();
    ASSERT_TRUE(QFile::remove(left));
    const QList<QByteArray> fields = gone.chopped(4).split('-');
    const QByteArray deadPid = fields.at(fields.size() - 2);
    const QByteArray random = "0123456789abcdef";

    struct Case {
        QByteArray name;
        bool goesNow;
        bool regular = true;
    };
    const Case cases[] = {
        {gone, true},
        {".penlark-page-" + ThisComputerTag() + '-' + deadPid + '-' + random + ".tmp", true},
        {TemporaryName(".penlark-"), false},                                  // this process's
        {".penlark-" + ThisComputerTag() + "-1-" + random + ".tmp", false},   // init runs
        {".penlark-000000000000-" + deadPid + '-' + random + ".tmp", false},  // another computer
        {".penlark-" + random + ".tmp", false},  // a delete's held entry names no writer
        {".penlark-" + ThisComputerTag() + "-x-" + random + ".tmp", false},
        {".penlark-" + ThisComputerTag() + '-' + deadPid + "-0123.tmp", false},
        {".penlark-" + ThisComputerTag() + '-' + deadPid + '-' + random + "1.tmp", false},
        {".penlark-" + ThisComputerTag() + '-' + deadPid + "-abcdef0123456789.tmp", false, false},
    };
    for (const Case& c : cases) {
        if (c.regular) {
            ASSERT_TRUE(WriteRaw(folder.File(QFile::decodeName(c.name)), kOld));
        } else {
            ASSERT_EQ(
                mkdir(QFile::encodeName(folder.File(QFile::decodeName(c.name))).constData(), 0700),
                0);
        }
    }
    Names now;
    Names later;
    for (const Case& c : cases) {
        if (!c.goesNow) {
            now.push_back(c.name.toStdString());
            if (!c.regular) {
                later.push_back(c.name.toStdString());
            }
        }
    }
    std::sort(now.begin(), now.end());
    std::sort(later.begin(), later.end());
    EXPECT_EQ(RemoveStaleTemporaries(dir.Get(), ".penlark-", 3600), 2);
    EXPECT_EQ(RawNames(folder.Path()), now);
    const qint64 hoursOn = qint64(time(nullptr)) + 7200;
    EXPECT_EQ(RemoveStaleTemporaries(dir.Get(), ".penlark-", 3600, hoursOn),
              qsizetype(now.size() - later.size()));
    EXPECT_EQ(RawNames(folder.Path()), later);
}

TEST(FolderStream, ReadsEveryNameFromTheStartWhateverTheDescriptorRead) {
    TempFolder folder;
    for (const char* name : {"one", "two", "three"}) {
        ASSERT_TRUE(WriteRaw(folder.File(QString::fromLatin1(name)), kOld));
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder.Path()));
    auto names = [&dir] {
        Names seen;
        FolderStream stream(dir.Get());
        EXPECT_TRUE(stream.Valid());
        while (const dirent* e = stream.Next()) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                seen.push_back(name);
            }
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    EXPECT_EQ(names(), (Names{"one", "three", "two"}));
    // A second stream on the same folder descriptor sees them all again.
    EXPECT_EQ(names(), (Names{"one", "three", "two"}));
    EXPECT_FALSE(OpenFolder(QFile::encodeName(folder.File(QStringLiteral("one")))).Valid());
    EXPECT_FALSE(FolderStream(-1).Valid());
}

}  // namespace
