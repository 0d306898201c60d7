// A process that is killed while it saves never leaves a torn or foreign
// entry behind, and never loses a save it reported.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QHash>
#include <QSet>
#include <cstdio>
#include <random>
#include <thread>

#include "diary/files/safe_write.h"
#include "diary/store/entry_store.h"
#include "tests/reliability/rel_support.h"
#include "tests/reliability/save_content.h"
#include "tests/support/diary_test_support.h"

namespace {

using namespace std::chrono_literals;

TEST(KillDuringSave, EveryEntryIsWholeAndEveryReportedSaveIsThere) {
    diary_test::TempFolder temp;
    const QString diary = temp.MakeFolder(QStringLiteral("diary"));
    const QString settings = temp.File(QStringLiteral("at.ini"));

    // Seeded so that a failing run can be repeated; printed for that.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Kills land anywhere from the process start to several saves in.
    std::uniform_int_distribution<int> delayMs(0, 120);
    std::uniform_int_distribution<int> sizeKib(64, 768);

    // At least kMinRounds kills, and more (up to kMaxRounds) until enough
    // saves have reported success for the check to mean something, however
    // slow the machine.
    constexpr int kMinRounds = 40;
    constexpr int kMaxRounds = 200;
    constexpr int kMinReported = 40;
    QHash<QString, QString> reported;  // file name -> tag of the process that reported it
    int killedMidway = 0;
    int rounds = 0;
    for (; rounds < kMaxRounds && (rounds < kMinRounds || reported.size() < kMinReported);
         ++rounds) {
        rel::Worker worker(diary, settings);
        ASSERT_TRUE(worker.Running());
        const QString tag = QStringLiteral("r%1").arg(rounds);
        worker.Send(QStringLiteral("burst %1 0 1000 %2").arg(tag).arg(sizeKib(random)));
        QStringList lines;
        // Every other round the kill waits for a first save to have finished,
        // so that it lands in the middle of a later one.
        if (rounds % 2) {
            if (const std::optional<QString> first = worker.ReadLine(30s)) {
                lines.append(*first);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        worker.Kill();
        lines += worker.DrainAfterExit();
        bool sawDone = false;
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("saved "))) {
                const QString name = line.mid(6);
                ASSERT_FALSE(reported.contains(name))
                    << "two saves reported " << name.toStdString();
                reported.insert(name, tag);
            } else if (line == QStringLiteral("done")) {
                sawDone = true;
            } else {
                ADD_FAILURE() << "worker said: " << line.toStdString();
            }
        }
        if (!sawDone) {
            ++killedMidway;
        }
    }
    // The kills must really have cut bursts short.
    EXPECT_GE(killedMidway, rounds / 2);

    EntryStore store(diary);
    EntryList list;
    const int count = store.ScanEntries(list);
    const QStringList listing = store.ReadListing();
    EXPECT_EQ(count, listing.size());

    // Every listed entry holds exactly what one save wrote.
    QSet<QString> listed;
    for (int i = 0; i < count; ++i) {
        const QString name = list.NameAt(i);
        listed.insert(name);
        const std::optional<rel::SaveId> id = rel::ParseSaveTitle(list.TitleAt(i));
        ASSERT_TRUE(id) << name.toStdString()
                        << " has a title no save wrote: " << list.TitleAt(i).left(80).toStdString();
        EXPECT_EQ(diary_test::ReadAll(QDir(diary).filePath(name)), rel::SaveFileBytes(*id))
            << name.toStdString() << " is not exactly what its save wrote";
        if (reported.contains(name)) {
            EXPECT_EQ(reported[name], id->tag) << name.toStdString() << " was replaced";
        }
    }
    // Every save that reported success is there.
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        EXPECT_TRUE(listed.contains(it.key())) << "reported save lost: " << it.key().toStdString();
    }
    EXPECT_GE(reported.size(), kMinReported) << "too few saves finished to prove anything";
    std::printf("%d rounds, %d killed mid-burst, %d saves reported, %d entries listed\n", rounds,
                killedMidway, int(reported.size()), count);

    // A save cut short leaves at most a hidden temporary file, which is
    // never taken for an entry.
    for (const std::string& raw : diary_test::RawNames(diary)) {
        const QString name = QString::fromStdString(raw);
        if (listed.contains(name)) {
            continue;
        }
        EXPECT_TRUE(name.startsWith(QStringLiteral(".penlark-")) &&
                    name.endsWith(QStringLiteral(".tmp")))
            << "unexpected file " << raw;
    }
}

#if defined(__SANITIZE_ADDRESS__)
// A sanitized build checks for leaks at exit by reading /proc, and reads its
// options from /proc too: the child below runs without /proc, so there the
// check is off from the start.
extern "C" const char* __asan_default_options() {  // NOLINT(readability-identifier-naming)
    return access("/proc/self/fd", F_OK) == 0 ? "" : "detect_leaks=0";
}
#endif

// Where no file can be written without a name (here: no /proc, so no
// O_TMPFILE link), a save killed half-way leaves its hidden temporary. The
// next start removes every one whose writer is gone, however fresh, and
// keeps a running writer's and another computer's.
TEST(KillDuringSave, TheNextStartRemovesWhatKilledSavesLeft) {
    if (!rel::InChild()) {
        rel::ChildOptions options;
        options.tmpfsAt = QStringLiteral("/proc");
        options.tmpfsKib = 64;
        const int rc = rel::RunThisTestInChild(options);
        if (rc == rel::kCannotRun) {
            GTEST_SKIP() << "no private mounts here";
        }
        EXPECT_EQ(rc, 0);
        return;
    }
    ASSERT_NE(access("/proc/self/fd", X_OK), 0) << "/proc is still there";
    // The workers take it over: what they leave is owner only all the same.
    umask(022);
    diary_test::TempFolder temp;
    const QString diary = temp.MakeFolder(QStringLiteral("diary"));
    const QString settings = temp.File(QStringLiteral("at.ini"));
    auto temporaries = [&diary] {
        QStringList names;
        for (const std::string& raw : diary_test::RawNames(diary)) {
            const QString name = QString::fromStdString(raw);
            if (name.startsWith(QStringLiteral(".penlark-")) &&
                name.endsWith(QStringLiteral(".tmp"))) {
                names.append(name);
            }
        }
        return names;
    };
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 40);
    // Kills until a good number of them have landed inside a write.
    constexpr int kMaxRounds = 300;
    constexpr int kWantedLeftovers = 20;
    int rounds = 0;
    for (; rounds < kMaxRounds && temporaries().size() < kWantedLeftovers; ++rounds) {
        rel::Worker worker(diary, settings);
        ASSERT_TRUE(worker.Running());
        // The delay runs from a worker that answers, not from its start,
        // which takes longer than the delay in a sanitized build.
        worker.Send(QStringLiteral("has none"));
        ASSERT_TRUE(worker.ReadLine().has_value());
        worker.Send(QStringLiteral("burst k%1 0 1000 512").arg(rounds));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        worker.Kill();
    }
    const QStringList leftovers = temporaries();
    std::printf("%d killed saves left %lld temporaries\n", rounds, qlonglong(leftovers.size()));
    ASSERT_FALSE(leftovers.isEmpty()) << "no kill landed inside a write";
    for (const QString& name : leftovers) {
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(QDir(diary).filePath(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name.toStdString();
    }

    // A writer that runs (this process) and another computer's.
    const QByteArray running = TemporaryName(".penlark-");
    const QByteArray elsewhere = ".penlark-000000000000-1-0123456789abcdef.tmp";
    for (const QByteArray& name : {running, elsewhere}) {
        ASSERT_TRUE(diary_test::WriteRaw(QDir(diary).filePath(QString::fromLatin1(name)), "x"));
    }
    {
        EntryStore store(diary);
        store.BeginFirstScan();
        EntryList list;
        store.ScanEntries(list);
    }
    QStringList kept = temporaries();
    kept.sort();
    QStringList wanted{QString::fromLatin1(elsewhere), QString::fromLatin1(running)};
    wanted.sort();
    EXPECT_EQ(kept.join(u' ').toStdString(), wanted.join(u' ').toStdString());
}

}  // namespace
