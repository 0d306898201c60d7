// Whatever lies at the settings file's path, start-up reads the defaults
// (and so shows the introduction screen) without hanging or crashing, and a
// write either stores the value or says that it could not.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <functional>
#include <random>

#include "diary/files/folder_stream.h"
#include "diary/settings/settings_store.h"
#include "shell/startup.h"
#include "tests/reliability/rel_support.h"
#include "tests/support/diary_test_support.h"

namespace {

using namespace std::chrono_literals;

// One thing to find at a path: make puts it there, name ends up in the test's name and in the
// watchdog's message.
struct SettingsCase {
    const char* name;
    std::function<void(const QString& path)> make;
    bool writable;  // a write is expected to store the value
};

// The assertion returns from this helper alone, so a failed write is recorded but the calling test
// runs on.
void Bytes(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(diary_test::WriteRaw(path, bytes));
}

// The fixed seed gives the same 20000 bytes on every run, so a failure can be repeated.
QByteArray Garbage() {
    std::mt19937 random(3);
    QByteArray bytes(20000, '\0');
    for (char& c : bytes) {
        c = char(random());
    }
    return bytes;
}

// Ordinary small files, however broken, are expected to be replaced by a write; folders, pipes,
// links and the huge file are expected to make it fail. The UTF-16 case passes its length, 12,
// because its NUL bytes would otherwise end the string early.
const SettingsCase kCases[] = {
    {"Binary", [](const QString& p) { Bytes(p, Garbage()); }, true},
    {"BrokenIni", [](const QString& p) { Bytes(p, "[sv\nlog0=\"DONE.\nlasttime=\\x\n[[[\n=\n"); },
     true},
    {"Utf16WithNul", [](const QString& p) { Bytes(p, QByteArray("\xFF\xFE[\0s\0v\0]\0\n\0", 12)); },
     true},
    {"Empty", [](const QString& p) { Bytes(p, QByteArray()); }, true},
    {"Folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p + QStringLiteral("/inside"))); },
     false},
    {"Fifo", [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0644), 0); },
     false},
    {"LinkToDevZero",
     [](const QString& p) { ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(p).constData()), 0); },
     false},
    {"DanglingLink",
     [](const QString& p) {
         // A relative target is looked up from the link's own folder, and the fresh temporary
         // folder has no "gone" in it.
         ASSERT_EQ(symlink("gone/at.ini", QFile::encodeName(p).constData()), 0);
     },
     false},
    // Far beyond what the program writes (sparse, so the test is quick).
    {"Huge",
     [](const QString& p) {
         Bytes(p, "[sv]\nlog0=DONE.\n");
         // The file still begins with a well-formed log0=DONE., so a reader that took it in
         // despite its size would return DONE. and fail the test.
         ASSERT_EQ(truncate(QFile::encodeName(p).constData(), 200LL * 1024 * 1024), 0);
     },
     false},
};

class SettingsInput : public ::testing::TestWithParam<SettingsCase> {
  protected:
    diary_test::TempFolder temp_;
    // Needs temp_ to be built first, so the order of these two members matters.
    QString path_ = temp_.File(QStringLiteral("at.ini"));
};

TEST_P(SettingsInput, StartUpGetsTheDefaultsAndAWriteTellsTheTruth) {
    GetParam().make(path_);
    // Armed once the path is prepared and kept to the end of the test, so the 20 seconds cover the
    // reads, the start-up and the write together.
    rel::Watchdog watchdog(
        20s, QStringLiteral("settings at a path holding ") + QLatin1String(GetParam().name));
    const SettingsStore settings(path_);
    // The fallback differs from DONE., so getting N back shows that nothing was taken from the
    // file, even where its bytes contain DONE.
    EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("N"));
    EXPECT_EQ(settings.ReadSetting(kSettingLastTime, QStringLiteral("none")),
              QStringLiteral("none"));

    // Start-up reads log0: the introduction screen comes.
    int intro = 0;
    int main = 0;
    // The two callbacks only count, so no window is opened; the first stands for the main window,
    // the second for the introduction.
    Main(settings, WindowFlow{[&] { ++main; }, [&] { ++intro; }});
    EXPECT_EQ(intro, 1);
    EXPECT_EQ(main, 0);

    // A write that reports success has stored the value.
    SettingsStore writer(path_);
    const bool stored = writer.WriteSetting(kSettingLog0, QStringLiteral("DONE."));
    // Checked both ways: a refusal where the value should be stored fails the test just as a false
    // success does.
    EXPECT_EQ(stored, GetParam().writable);
    if (stored) {
        // A new store reads the value back, so it cannot come from anything the writer holds in
        // memory.
        EXPECT_EQ(SettingsStore(path_).ReadSetting(kSettingLog0, QStringLiteral("N")),
                  QStringLiteral("DONE."));
    }
}

// GoogleTest allows only letters, digits and underscores in these names and needs them unique,
// which binds the name of each new case.
INSTANTIATE_TEST_SUITE_P(Paths, SettingsInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The toolkit's own lock file used to sit beside the settings file: nothing
// left at that path (by a crash, another program or a hostile desktop)
// holds a write up, and nothing there is touched.
const SettingsCase kLockCases[] = {
    {"Garbage", [](const QString& p) { Bytes(p, Garbage()); }, true},
    {"Folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p + QStringLiteral("/inside"))); },
     true},
    {"Fifo", [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0644), 0); },
     true},
    {"LinkToDevZero",
     [](const QString& p) { ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(p).constData()), 0); },
     true},
};

class SettingsLockPath : public ::testing::TestWithParam<SettingsCase> {
  protected:
    diary_test::TempFolder temp_;
    QString path_ = temp_.File(QStringLiteral("at.ini"));
    QString lockPath_ = path_ + QStringLiteral(".lock");
};

// The file type without its permission bits, or 0 when nothing is there. lstat reports a link as a
// link, so LinkToDevZero is not mistaken for the device it points to.
mode_t KindAt(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

TEST_P(SettingsLockPath, AWriteStoresTheValueAtOnceAndLeavesTheLockPathAlone) {
    // The settings file exists before the lock path is filled, so the later writes have an old
    // value, "before", to replace.
    ASSERT_TRUE(SettingsStore(path_).WriteSetting(kSettingLastTime, QStringLiteral("before")));
    GetParam().make(lockPath_);
    const mode_t kind = KindAt(lockPath_);
    // Only a regular file is read: opening the pipe would wait for a writer, and /dev/zero never
    // ends.
    const QByteArray bytes = S_ISREG(kind) ? diary_test::ReadAll(lockPath_) : QByteArray();
    {
        // The inner block disarms the watchdog after the two writes, so its 10 seconds measure
        // them and not the checks below.
        rel::Watchdog watchdog(10s, QStringLiteral("a settings write with ") +
                                        QLatin1String(GetParam().name) +
                                        QStringLiteral(" at the lock path"));
        SettingsStore settings(path_);
        EXPECT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
        EXPECT_TRUE(settings.WriteSetting(kSettingLastTime, QStringLiteral("after")));
    }
    const SettingsStore fresh(path_);
    EXPECT_EQ(fresh.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("DONE."));
    EXPECT_EQ(fresh.ReadSetting(kSettingLastTime, QString()), QStringLiteral("after"));
    // For the folder, pipe and link cases only the kind is compared; the bytes are compared for a
    // regular file.
    EXPECT_EQ(KindAt(lockPath_), kind);
    if (S_ISREG(kind)) {
        EXPECT_EQ(diary_test::ReadAll(lockPath_), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SettingsLockPath, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two copies of the program take turns through a lock on the settings
// folder. One that keeps it far longer than a write takes (a hung or
// hostile program) costs a warning, not a frozen window.
TEST(SettingsLockPath, AWriteGivesUpSoonWhenTheFolderStaysLocked) {
    diary_test::TempFolder temp;
    const QString path = temp.File(QStringLiteral("at.ini"));
    ASSERT_TRUE(SettingsStore(path).WriteSetting(kSettingLastTime, QStringLiteral("before")));
    // A flock lock belongs to the open file description, not the process, so this separate open of
    // the folder blocks the store's own lock even within one process.
    const UniqueFd other = OpenFolder(QFile::encodeName(temp.Path()));
    ASSERT_EQ(flock(other.Get(), LOCK_EX), 0);
    {
        rel::Watchdog watchdog(10s, QStringLiteral("a settings write in a locked folder"));
        EXPECT_FALSE(SettingsStore(path).WriteSetting(kSettingLastTime, QStringLiteral("after")));
    }
    // Read while the lock is still held: the refused write has left the old value, and reading
    // does not need the lock to be free.
    EXPECT_EQ(SettingsStore(path).ReadSetting(kSettingLastTime, QString()),
              QStringLiteral("before"));
    ASSERT_EQ(flock(other.Get(), LOCK_UN), 0);
    // The same write now succeeds, so it was the lock that stopped the one above.
    EXPECT_TRUE(SettingsStore(path).WriteSetting(kSettingLastTime, QStringLiteral("after")));
}

TEST(SettingsInput, AnUnreadableFileGivesTheDefaults) {
    // This test runs twice: the parent prepares the file and starts the child, which enters here
    // and makes the real checks. The return at the end of this branch keeps the child from
    // starting a child of its own.
    if (rel::InChild()) {
        const SettingsStore settings(rel::ChildEnv("PENLARK_REL_SETTINGS"));
        EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("N"));
        int intro = 0;
        Main(settings, WindowFlow{[] {}, [&] { ++intro; }});
        EXPECT_EQ(intro, 1);
        return;
    }
    diary_test::TempFolder temp;
    const QString path = temp.File(QStringLiteral("at.ini"));
    ASSERT_TRUE(SettingsStore(path).WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    // The file holds a valid DONE., so only its missing read permission can lead to the default.
    // Root would read it regardless, hence the unprivileged child.
    chmod(QFile::encodeName(path).constData(), 0);
    // Lets the child reach the file, so that it is the file's own mode that stops it and not a
    // closed folder above.
    rel::OpenUpForOthers(temp.Path());
    rel::ChildOptions options;
    options.unprivileged = true;
    // The child is a fresh run of the binary and would make a different temporary folder, so it is
    // told the path.
    options.environment = {QStringLiteral("PENLARK_REL_SETTINGS=") + path};
    const int rc = rel::RunThisTestInChild(options);
    if (rc == rel::kCannotRun) {
        GTEST_SKIP() << "this machine cannot run the child as another user (see above)";
    }
    EXPECT_EQ(rc, 0) << "the child's checks failed (see its output above)";
}

}  // namespace
