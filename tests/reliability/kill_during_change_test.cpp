// An edit, a delete or a restore killed at any of its system calls leaves
// the entry whole (its old text or its new one) and every version whole,
// and never loses the text it replaced.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <cstdio>
#include <functional>

#include "diary/files/entry_file.h"
#include "diary/files/file_stamp.h"
#include "diary/history/entry_history.h"
#include "diary/store/entry_store.h"
#include "tests/support/diary_test_support.h"

namespace {

// What became of an operation run under a kill.
enum class Outcome { Killed, Finished, CannotTrace };

// Runs op in a forked child that stops before it starts and is then let go
// one system-call stop at a time (each call's entry and its exit count);
// the child is killed at stop number `stop`, unless op has finished by then.
Outcome RunKilledAtStop(const std::function<void()>& op, int stop) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return Outcome::CannotTrace;
    }
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(3);
        }
        raise(SIGSTOP);
        op();
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return Outcome::CannotTrace;
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(long(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
    int stops = 0;
    int signal = 0;
    while (stops < stop) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(signal))) != 0) {
            break;
        }
        signal = 0;
        if (waitpid(pid, &status, 0) != pid) {
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::Finished
                                                                 : Outcome::CannotTrace;
        }
        if (WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            ++stops;
        } else if (WIFSTOPPED(status)) {
            signal = WSTOPSIG(status);  // handed on to the child
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return Outcome::Killed;
}

QByteArray Text(char fill, int size) {
    QByteArray text = QByteArray(1, fill) + "\r\n";
    text += QByteArray(size, fill) + "\r\n";
    return text;
}

class KillDuringChange : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = temp_.MakeFolder(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_));
    }

    // A fresh diary: the entry with `current`, its history with `older`
    // (already replaced); for a deleted entry the file is gone.
    void MakeDiary(const QByteArray& older, const QByteArray& current, bool deleted) {
        QDir(temp_.Path()).removeRecursively();
        QDir().mkpath(temp_.Path());
        chmod(QFile::encodeName(temp_.Path()).constData(), 0755);
        diary_ = temp_.MakeFolder(QStringLiteral("diary"));
        data_ = temp_.MakeFolder(QStringLiteral("data"));
        ASSERT_TRUE(diary_test::WriteRaw(File(), older));
        EntryStore store(diary_);
        EntryList list;
        store.ScanEntries(list);
        bool changed = false;
        ASSERT_TRUE(
            store.ReplaceEntry(kName, current, StampEntryFile(AT_FDCWD, Path()), &changed).ok);
        if (deleted) {
            ShownEntry shown{kName, {}, store.ReadEntryTitle(kName), {}};
            ASSERT_TRUE(store.DeleteEntry(shown).ok);
        }
    }
    QString File() const { return diary_ + QLatin1Char('/') + kName; }
    QByteArray PathBytes() const { return QFile::encodeName(File()); }
    const char* Path() {
        path_ = PathBytes();
        return path_.constData();
    }
    // The entry's bytes, or nothing when it has no file.
    std::optional<QByteArray> Entry() const {
        if (!QFile::exists(File())) {
            return std::nullopt;
        }
        return diary_test::ReadAll(File());
    }
    // The texts of the entry's versions, newest first, each checked to be
    // one of texts.
    QList<QByteArray> Versions(const QSet<QByteArray>& texts) const {
        EntryStore store(diary_);
        QList<QByteArray> found;
        for (const HistoryVersion& v : store.History().Versions(kName.toLatin1())) {
            bool whole = false;
            const QByteArray bytes = store.History().ReadVersion(v, &whole);
            EXPECT_TRUE(whole && texts.contains(bytes)) << v.id.toStdString() << " is torn";
            found.append(bytes);
        }
        return found;
    }
    // Every name directly in the diary folder is the entry or a hidden
    // temporary.
    void ExpectNoStrayFiles() const {
        for (const std::string& raw : diary_test::RawNames(diary_)) {
            const QString name = QString::fromStdString(raw);
            EXPECT_TRUE(name == kName || (name.startsWith(QStringLiteral(".penlark-")) &&
                                          name.endsWith(QStringLiteral(".tmp"))))
                << raw;
        }
    }

    // Kills op at every stop in turn until it finishes, checking after each
    // run; gives the number of runs.
    int KillAtEveryStep(const std::function<void()>& setUp, const std::function<void()>& op,
                        const std::function<void(bool finished)>& check) {
        constexpr int kMaxStops = 5000;
        for (int stop = 0; stop < kMaxStops; ++stop) {
            setUp();
            const Outcome outcome = RunKilledAtStop(op, stop);
            if (outcome == Outcome::CannotTrace) {
                ADD_FAILURE() << "the child could not be traced";
                return stop;
            }
            SCOPED_TRACE(testing::Message() << "killed at stop " << stop);
            check(outcome == Outcome::Finished);
            if (outcome == Outcome::Finished || HasFailure()) {
                return stop + 1;
            }
        }
        ADD_FAILURE() << "never finished";
        return kMaxStops;
    }

    static inline const QString kName = QStringLiteral("20030514210709.drf");
    diary_test::TempFolder temp_;
    QString diary_;
    QString data_;
    QByteArray path_;
};

const QByteArray kOlder = Text('a', 3000);
const QByteArray kCurrent = Text('b', 70000);
const QByteArray kNew = Text('c', 200000);

TEST_F(KillDuringChange, AnEdit) {
    const int runs = KillAtEveryStep(
        [&] { MakeDiary(kOlder, kCurrent, false); },
        [&] {
            EntryStore store(diary_);
            bool changed = false;
            store.ReplaceEntry(kName, kNew, StampEntryFile(AT_FDCWD, Path()), &changed);
        },
        [&](bool finished) {
            const std::optional<QByteArray> entry = Entry();
            ASSERT_TRUE(entry);
            ASSERT_TRUE(*entry == kCurrent || *entry == kNew) << "torn entry";
            const QList<QByteArray> versions = Versions({kOlder, kCurrent});
            // The text replaced is kept; an edit that did not happen keeps
            // nothing more.
            EXPECT_EQ(versions, *entry == kNew ? (QList<QByteArray>{kCurrent, kOlder})
                                               : QList<QByteArray>{kOlder});
            EXPECT_TRUE(!finished || *entry == kNew);
            ExpectNoStrayFiles();
        });
    std::printf("an edit killed at each of %d stops\n", runs);
}

TEST_F(KillDuringChange, ADelete) {
    const int runs = KillAtEveryStep(
        [&] { MakeDiary(kOlder, kCurrent, false); },
        [&] {
            EntryStore store(diary_);
            ShownEntry shown{kName, {}, store.ReadEntryTitle(kName), {}};
            store.DeleteEntry(shown);
        },
        [&](bool finished) {
            const std::optional<QByteArray> entry = Entry();
            const QList<QByteArray> versions = Versions({kOlder, kCurrent});
            if (entry) {
                EXPECT_EQ(*entry, kCurrent) << "torn entry";
                EXPECT_EQ(versions, QList<QByteArray>{kOlder});
            } else {
                // Gone from the folder: its text is the newest version, and
                // the entry is listed as deleted.
                EXPECT_EQ(versions, (QList<QByteArray>{kCurrent, kOlder}));
                EntryStore store(diary_);
                const QList<DeletedHistoryEntry> deleted = store.History().DeletedEntries();
                ASSERT_EQ(deleted.size(), 1);
                EXPECT_EQ(deleted[0].entry, kName.toLatin1());
            }
            EXPECT_TRUE(!finished || !entry);
            ExpectNoStrayFiles();
        });
    std::printf("a delete killed at each of %d stops\n", runs);
}

TEST_F(KillDuringChange, ARestoreOfAnEntryAndOfADeletedOne) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted entry" : "entry");
        const int runs = KillAtEveryStep(
            [&] { MakeDiary(kOlder, kCurrent, deleted); },
            [&] {
                EntryStore store(diary_);
                const QList<HistoryVersion> versions = store.History().Versions(kName.toLatin1());
                store.RestoreVersion(kName, versions.last().id);  // kOlder
            },
            [&](bool finished) {
                const std::optional<QByteArray> entry = Entry();
                const QList<QByteArray> versions = Versions({kOlder, kCurrent});
                EXPECT_TRUE(versions.contains(kOlder)) << "the version restored went";
                if (deleted) {
                    EXPECT_TRUE(!entry || *entry == kOlder) << "torn entry";
                    EXPECT_EQ(versions, (QList<QByteArray>{kCurrent, kOlder}));
                } else {
                    ASSERT_TRUE(entry);
                    ASSERT_TRUE(*entry == kOlder || *entry == kCurrent) << "torn entry";
                    EXPECT_EQ(versions, *entry == kOlder ? (QList<QByteArray>{kCurrent, kOlder})
                                                         : (QList<QByteArray>{kOlder}));
                }
                EXPECT_TRUE(!finished || entry == kOlder);
                ExpectNoStrayFiles();
            });
        std::printf("a restore killed at each of %d stops\n", runs);
    }
}

}  // namespace
