/*
 * Runs GatherFacts over small diaries built in a temporary folder and checks the character counts,
 * the tags, and how many files had to be read instead of being taken from the cache. Tests write
 * entries, move the diary clock on with Settle so that fresh files count as settled, then call
 * Gather and compare its rows and its read number. The cache file is what carries over from one
 * Gather to the next, since a new EntryStore is built for each. A test that expects a kept count
 * must therefore settle first and then gather once to fill the cache.
 */
#include "diary/facts/diary_facts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "diary/files/clock.h"
#include "diary/store/entry_store.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::Sjis;
using diary_test::WriteRaw;

// One second in nanoseconds. Settle moves the clock on by three of them, past the two seconds
// within which a changed file is still read again.
constexpr std::int64_t kSeconds = 1'000'000'000;

// The diary and the cache are sibling folders, so the cache file never turns up in the diary's own
// listing. Each test gets a new fixture and with it an empty pair of folders.
class DiaryFactsTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("diary"));
        QDir(dir_.path()).mkpath(QStringLiteral("cache"));
        cacheFile_ = QFile::encodeName(dir_.filePath(QStringLiteral("cache/facts.idx")));
    }
    // The clock's offset is static and would otherwise leak into later tests of the same process,
    // making their fresh files look settled.
    void TearDown() override { DiaryClock::ResetForTesting(); }

    QString Folder() const { return dir_.filePath(QStringLiteral("diary")); }
    QString File(const QString& name) const { return Folder() + u'/' + name; }
    void Write(const QString& name, const QString& text) {
        ASSERT_TRUE(WriteRaw(File(name), Sjis(text)));
    }
    // What was written a moment ago is settled from now on.
    static void Settle() { DiaryClock::AdvanceForTesting(3 * kSeconds); }

    // Counts the diary as a newly started program would: a new store, a full rescan and the
    // fixture's cache file. Tests pass a thread count only where the split of the work matters.
    DiaryFacts Gather(int threads = 0) {
        EntryStore store(Folder());
        store.SetScanMode(EntryStore::ScanMode::FullRescan);
        FactsOptions options;
        options.cacheFile = cacheFile_;
        options.threads = threads;
        return GatherFacts(SearchSourceOf(store, store.ReadListing()), options);
    }
    // Each name with its count and tags, for comparing whole answers.
    static QStringList Rows(const DiaryFacts& facts) {
        // An entry without tags leaves its row ending in a space, as in "20030515080000.drf 11 ",
        // and the expected rows must keep that space. Tags stay in the order GatherFacts gives
        // them.
        QStringList rows;
        for (qsizetype i = 0; i < facts.names.size(); ++i) {
            rows.append(facts.names.at(i) + u' ' +
                        QString::number(facts.facts[size_t(i)].characters) + u' ' +
                        facts.facts[size_t(i)].tags.join(u','));
        }
        return rows;
    }

    QTemporaryDir dir_;
    // Held in the file system's encoding because stat takes it directly; QFile calls decode it
    // back first.
    QByteArray cacheFile_;
};

TEST_F(DiaryFactsTest, CountsAndTagsEveryEntryOnAnyNumberOfThreads) {
    // Gives 12: 散歩 and #Walk make 2 + 5, 公園 and ＃散歩 make 2 + 3, and spaces and line ends are not
    // counted. The tag is expected in lower case, and the full-width ＃ starts one too.
    Write(QStringLiteral("20030514210709.drf"), QStringLiteral("散歩 #Walk\r\n公園　＃散歩\r\n"));
    Write(QStringLiteral("20030515080000.drf"), QStringLiteral("無題\r\nｶﾞｷﾞ a@b.com\r\n"));
    Write(QStringLiteral("notes.drf"), QStringLiteral("@home\r\n\r\n"));
    // Enough entries for several blocks, so that helpers share them.
    for (int i = 0; i < 700; ++i) {
        // The number is padded to ten digits, so i = 0 gives 20040000000000.drf, a fourteen-digit
        // name that sorts after the 2003 entries and before notes.drf. Its text 題0 and #n0 counts
        // 2 + 3 = 5.
        Write(QStringLiteral("2004%1.drf").arg(i, 10, 10, QLatin1Char('0')),
              QStringLiteral("題%1\r\n#n%2\r\n").arg(i).arg(i % 3));
    }
    // The single-threaded answer is checked by hand below and then serves as the measure for 2 and
    // 8 threads, order of rows included.
    const QStringList expected = Rows(Gather(1));
    ASSERT_EQ(expected.size(), 703);
    EXPECT_EQ(expected.at(0), QStringLiteral("20030514210709.drf 12 walk,散歩"));
    EXPECT_EQ(expected.at(1), QStringLiteral("20030515080000.drf 11 "));
    EXPECT_EQ(expected.back(), QStringLiteral("notes.drf 5 home"));
    EXPECT_EQ(expected.at(2), QStringLiteral("20040000000000.drf 5 n0"));
    for (const int threads : {2, 8}) {
        // Without this, counts kept by an earlier round could be taken and the threads would have
        // nothing to work out.
        QFile::remove(QFile::decodeName(cacheFile_));
        EXPECT_EQ(Rows(Gather(threads)), expected) << threads;
    }
}

TEST_F(DiaryFactsTest, KeptCountsAreTakenUntilAFileChanges) {
    Write(QStringLiteral("20030514210709.drf"), QStringLiteral("一\r\n#a\r\n"));
    Write(QStringLiteral("20030515210709.drf"), QStringLiteral("二\r\n#b\r\n"));
    // Needed for the second count to read nothing: files still fresh at the first count would not
    // be kept.
    Settle();
    const DiaryFacts first = Gather();
    EXPECT_EQ(first.read, 2);
    ASSERT_TRUE(QFile::exists(QFile::decodeName(cacheFile_)));
    const DiaryFacts second = Gather();
    EXPECT_EQ(second.read, 0);
    EXPECT_EQ(Rows(second), Rows(first));
    struct stat st {};
    ASSERT_EQ(stat(cacheFile_.constData(), &st), 0);
    // The cache holds tags and counts from a private diary, so only its owner may read or write
    // it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DiaryFactsTest, FilesChangedAMomentAgoAreCountedButNotKept) {
    Write(QStringLiteral("20030514210709.drf"), QStringLiteral("一\r\n#a\r\n"));
    EXPECT_EQ(Gather().read, 1);
    // Still within the same two seconds: read again, in case it changed
    // within one tick of the file system's clock.
    EXPECT_EQ(Gather().read, 1);
    Settle();
    // Still one read after settling, because the two earlier counts kept nothing for this file.
    // This count keeps it, and the next one reads none.
    EXPECT_EQ(Gather().read, 1);
    EXPECT_EQ(Gather().read, 0);
}

// Every change from outside between two counts shows in the second.
TEST_F(DiaryFactsTest, OutsideChangesShowAtTheNextCount) {
    const QString a = QStringLiteral("20030514210709.drf");
    const QString b = QStringLiteral("20030515210709.drf");
    const QString c = QStringLiteral("20030516210709.drf");
    // One step of a chain: make changes the diary, rows is the whole answer expected afterwards,
    // and read is the number of files that count has to open.
    struct Change {
        const char* what;
        std::function<void()> make;
        QStringList rows;
        qsizetype read;
    };
    // The steps build on each other, so their order matters and each step's rows include the
    // earlier changes. For example, "replaced by a rename" still expects the tags y,x that the
    // step before it gave the first entry.
    const std::vector<Change> changes = {
        {"rewritten longer in place",
         [&] { Write(a, QStringLiteral("一\r\n#a #x\r\n")); },
         {a + QStringLiteral(" 5 a,x"), b + QStringLiteral(" 3 b")},
         1},
        {"rewritten to the same size with an old time",
         [&] {
             // As many bytes as the text before it, and the time set below is 1000 seconds after
             // 1970. Neither a different size nor a newer modification time can give this change
             // away.
             Write(a, QStringLiteral("一\r\n#y #x\r\n"));
             const timespec times[2] = {{1000, 0}, {1000, 0}};
             utimensat(AT_FDCWD, QFile::encodeName(File(a)).constData(), times, 0);
         },
         {a + QStringLiteral(" 5 y,x"), b + QStringLiteral(" 3 b")},
         1},
        {"replaced by a rename",
         [&] {
             // The new text has the same length as the old one, #c for #b. The temporary name is
             // gone again before the next count, so it never shows in the rows.
             Write(QStringLiteral("new.tmp"), QStringLiteral("二\r\n#c\r\n"));
             ASSERT_EQ(rename(QFile::encodeName(File(QStringLiteral("new.tmp"))).constData(),
                              QFile::encodeName(File(b)).constData()),
                       0);
         },
         {a + QStringLiteral(" 5 y,x"), b + QStringLiteral(" 3 c")},
         1},
        {"added",
         [&] { Write(c, QStringLiteral("三\r\n本文\r\n")); },
         {a + QStringLiteral(" 5 y,x"), b + QStringLiteral(" 3 c"), c + QStringLiteral(" 3 ")},
         1},
        {"removed",
         [&] { ASSERT_TRUE(QFile::remove(File(a))); },
         {b + QStringLiteral(" 3 c"), c + QStringLiteral(" 3 ")},
         0},
        {"made a link to another entry",
         [&] {
             ASSERT_TRUE(QFile::remove(File(c)));
             // The target is a bare name, which resolves against the link's own folder. The link
             // is counted with the text of the entry it points to, and that is the one read; the
             // target itself is still kept.
             ASSERT_EQ(symlink(b.toUtf8().constData(), QFile::encodeName(File(c)).constData()), 0);
         },
         {b + QStringLiteral(" 3 c"), c + QStringLiteral(" 3 c")},
         1},
    };
    Write(a, QStringLiteral("一\r\n#a\r\n"));
    Write(b, QStringLiteral("二\r\n#b\r\n"));
    Settle();
    // Fills the cache with both entries. Without it the first step would read 2 files instead of
    // the expected 1.
    Gather();
    for (const Change& change : changes) {
        change.make();
        // Settling after each change lets the count below keep what it read, which the closing
        // check for 0 reads depends on.
        Settle();
        const DiaryFacts facts = Gather();
        EXPECT_EQ(Rows(facts), change.rows) << change.what;
        EXPECT_EQ(facts.read, change.read) << change.what;
        EXPECT_EQ(Gather().read, 0) << change.what;
    }
}

TEST_F(DiaryFactsTest, ADamagedOrForeignCacheIsReadPast) {
    Write(QStringLiteral("20030514210709.drf"), QStringLiteral("一\r\n#a\r\n"));
    Settle();
    const QStringList rows = Rows(Gather());
    QFile file(QFile::decodeName(cacheFile_));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    file.close();
    struct Damage {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = kept;
    // Flips a single bit in the middle and leaves the length alone, so the damage can be noticed
    // only from the content.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
    const Damage damages[] = {
        {"cut short", kept.left(kept.size() - 9)},
        {"a byte changed", flipped},
        {"empty", QByteArray()},
        {"another program's", QByteArray(256, 'x')},
    };
    for (const Damage& damage : damages) {
        ASSERT_TRUE(WriteRaw(cacheFile_, damage.bytes));
        const DiaryFacts facts = Gather();
        // One read shows that the damaged cache was not used, and the unchanged rows show that the
        // entry was counted afresh.
        EXPECT_EQ(facts.read, 1) << damage.what;
        EXPECT_EQ(Rows(facts), rows) << damage.what;
    }
    // The same diary in another folder has a cache of its own.
    ASSERT_TRUE(QDir(dir_.path()).rename(QStringLiteral("diary"), QStringLiteral("moved")));
    EntryStore moved(dir_.filePath(QStringLiteral("moved")));
    FactsOptions options;
    options.cacheFile = cacheFile_;
    // Renaming the parent folder leaves the entry's size and modification time as they were, and
    // the cache file passed is the same one. What differs is the diary's path, so the entry must
    // be read again.
    EXPECT_EQ(GatherFacts(SearchSourceOf(moved, moved.ReadListing()), options).read, 1);
}

TEST_F(DiaryFactsTest, AStoppedCountKeepsNothing) {
    for (int i = 0; i < 600; ++i) {
        Write(QStringLiteral("2004%1.drf").arg(i, 10, 10, QLatin1Char('0')),
              QStringLiteral("題\r\n"));
    }
    // Settled entries would normally be kept, so the missing cache file below is due to the stop
    // and not to fresh files.
    Settle();
    EntryStore store(Folder());
    std::stop_source stop;
    // Requested before the count begins, so the outcome does not depend on timing.
    stop.request_stop();
    FactsOptions options;
    options.cacheFile = cacheFile_;
    const DiaryFacts facts =
        GatherFacts(SearchSourceOf(store, store.ReadListing()), options, stop.get_token());
    EXPECT_TRUE(facts.cancelled);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(cacheFile_)));
}

TEST_F(DiaryFactsTest, TheCacheLiesBesideTheListingIndexNeverInTheDiary) {
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("cache"))));
    EntryStore store(Folder());
    const QByteArray file = DiaryFactsFile(store);
    EXPECT_TRUE(
        file.startsWith(QFile::encodeName(dir_.filePath(QStringLiteral("cache/penlark/facts-")))))
        << file.toStdString();
    // Puts the cache folder inside the diary. The answer is then an empty name instead of a file
    // among the entries.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Folder() + QStringLiteral("/inside")));
    EXPECT_TRUE(DiaryFactsFile(store).isEmpty());
    // qgetenv returns a null array for an unset variable, so unset is restored as unset and not as
    // empty. The checks above are EXPECTs, which do not leave the test, so this is reached even
    // when one fails.
    if (oldCache.isNull()) {
        qunsetenv("XDG_CACHE_HOME");
    } else {
        qputenv("XDG_CACHE_HOME", oldCache);
    }
}

}  // namespace
