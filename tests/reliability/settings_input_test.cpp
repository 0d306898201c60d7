// Whatever lies at the settings file's path, start-up reads the defaults
// (and so shows the introduction screen) without hanging or crashing, and a
// write either stores the value or says that it could not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <functional>
#include <random>

#include "diary/settings_store.h"
#include "rel_support.h"
#include "shell/startup.h"
#include "tests/support/diary_test_support.h"

namespace {

using namespace std::chrono_literals;

struct SettingsCase {
    const char* name;
    std::function<void(const QString& path)> make;
    bool writable;  // a write is expected to store the value
};

void Bytes(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(diary_test::WriteRaw(path, bytes));
}

QByteArray Garbage() {
    std::mt19937 random(3);
    QByteArray bytes(20000, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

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
         ASSERT_EQ(symlink("gone/at.ini", QFile::encodeName(p).constData()), 0);
     },
     false},
};

class SettingsInput : public ::testing::TestWithParam<SettingsCase> {
  protected:
    diary_test::TempFolder temp;
    QString path = temp.file(QStringLiteral("at.ini"));
};

TEST_P(SettingsInput, StartUpGetsTheDefaultsAndAWriteTellsTheTruth) {
    GetParam().make(path);
    rel::Watchdog watchdog(
        20s, QStringLiteral("settings at a path holding ") + QLatin1String(GetParam().name));
    const SettingsStore settings(path);
    EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("N"));
    EXPECT_EQ(settings.ReadSetting(kSettingLastTime, QStringLiteral("none")),
              QStringLiteral("none"));

    // Start-up reads log0: the introduction screen comes.
    int intro = 0;
    int main = 0;
    Main(settings, WindowFlow{[&] { ++main; }, [&] { ++intro; }});
    EXPECT_EQ(intro, 1);
    EXPECT_EQ(main, 0);

    // A write that reports success has stored the value.
    SettingsStore writer(path);
    const bool stored = writer.WriteSetting(kSettingLog0, QStringLiteral("DONE."));
    EXPECT_EQ(stored, GetParam().writable);
    if (stored) {
        EXPECT_EQ(SettingsStore(path).ReadSetting(kSettingLog0, QStringLiteral("N")),
                  QStringLiteral("DONE."));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SettingsInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsInput, AnUnreadableFileGivesTheDefaults) {
    if (rel::InChild()) {
        const SettingsStore settings(rel::ChildEnv("PENLARK_REL_SETTINGS"));
        EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("N"));
        int intro = 0;
        Main(settings, WindowFlow{[] {}, [&] { ++intro; }});
        EXPECT_EQ(intro, 1);
        return;
    }
    diary_test::TempFolder temp;
    const QString path = temp.file(QStringLiteral("at.ini"));
    ASSERT_TRUE(SettingsStore(path).WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    chmod(QFile::encodeName(path).constData(), 0);
    rel::OpenUpForOthers(temp.path());
    rel::ChildOptions options;
    options.unprivileged = true;
    options.environment = {QStringLiteral("PENLARK_REL_SETTINGS=") + path};
    const int rc = rel::RunThisTestInChild(options);
    ASSERT_NE(rc, rel::kCannotRun) << "could not drop privileges";
    EXPECT_EQ(rc, 0) << "the child's checks failed (see its output above)";
}

}  // namespace
