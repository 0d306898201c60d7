#include <gtest/gtest.h>

#include <cstdlib>

#include "diary/settings_store.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::kCannotRun;
using diary_test::ReadAll;
using diary_test::TempFolder;
using diary_test::WriteRaw;

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }
    QString IniPath() const { return folder.file(QStringLiteral("penlark/at.ini")); }

    TempFolder folder;
};

TEST_F(SettingsStoreTest, AbsentKeyGivesTheDefault) {
    const SettingsStore settings(IniPath());
    EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("N"));
    EXPECT_EQ(settings.ReadSetting(kSettingLastTime, QString()), QString());
    EXPECT_FALSE(QFile::exists(IniPath()));  // reading creates nothing

    SettingsStore writer(IniPath());
    ASSERT_TRUE(writer.WriteSetting(kSettingLastTime, QStringLiteral("2003/05/14 21:07:15")));
    EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(kSettingLog0, QStringLiteral("N")),
              QStringLiteral("N"));
}

TEST_F(SettingsStoreTest, WrittenValueReadsBackInAFreshStoreUnderAtSv) {
    {
        SettingsStore settings(IniPath());
        ASSERT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
        ASSERT_TRUE(settings.WriteSetting(kSettingLastTime, QStringLiteral("2003/05/14 21:07:15")));
    }
    const SettingsStore fresh(IniPath());
    EXPECT_EQ(fresh.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("DONE."));
    EXPECT_EQ(fresh.ReadSetting(kSettingLastTime, QString()),
              QStringLiteral("2003/05/14 21:07:15"));
    // Both keys sit in the file's [sv] section, as plain text another tool
    // can read.
    const QByteArray ini = ReadAll(IniPath());
    QByteArrayList inSv;
    QByteArray section;
    for (QByteArray line : ini.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            section = line;
        } else if (section == "[sv]" && !line.isEmpty()) {
            inSv.append(line);
        }
    }
    EXPECT_TRUE(inSv.contains("log0=DONE.")) << ini.constData();
    EXPECT_TRUE(inSv.contains("lasttime=2003/05/14 21:07:15")) << ini.constData();
}

TEST_F(SettingsStoreTest, ALaterWriteReplacesTheValue) {
    SettingsStore settings(IniPath());
    ASSERT_TRUE(settings.WriteSetting(kSettingLastTime, QStringLiteral("2003/05/14 21:07:15")));
    ASSERT_TRUE(SettingsStore(IniPath()).WriteSetting(kSettingLastTime,
                                                      QStringLiteral("2003/05/14 21:09:00")));
    EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(kSettingLastTime, QString()),
              QStringLiteral("2003/05/14 21:09:00"));
}

TEST_F(SettingsStoreTest, ValuesWithSpecialCharactersSurvive) {
    SettingsStore settings(IniPath());
    for (const QString& value : {QStringLiteral("a,b"), QStringLiteral("日記 = ;#[x]"),
                                 QStringLiteral(" spaced "), QString()}) {
        ASSERT_TRUE(settings.WriteSetting(QStringLiteral("k"), value));
        EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(QStringLiteral("k"), QStringLiteral("?")),
                  value);
    }
}

TEST(IntroWanted, ComparesWithNExactly) {
    struct Case {
        QString value;
        bool wanted;
    };
    const Case cases[] = {{"N", true},   {"n", false},  {"", false},   {"DONE.", false},
                          {" N", false}, {"N ", false}, {"NN", false}, {"Ｎ", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IntroWanted(c.value), c.wanted) << c.value.toStdString();
}

TEST_F(SettingsStoreTest, StoredLowerCaseNMeansNoIntroduction) {
    SettingsStore settings(IniPath());
    ASSERT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("n")));
    EXPECT_FALSE(IntroWanted(SettingsStore(IniPath()).ReadSetting(kSettingLog0, "N")));
}

TEST_F(SettingsStoreTest, CorruptFileReadsAsAbsentEveryTime) {
    folder.MakeFolder(QStringLiteral("penlark"));
    ASSERT_TRUE(WriteRaw(IniPath(), "[sv\nlog0=DONE.\n"));
    // The toolkit caches parsed files; later reads must not see the
    // half-parsed content as good.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(kSettingLog0, QStringLiteral("N")),
                  QStringLiteral("N"))
            << i;
    }
    // Once repaired by hand, the file reads again.
    ASSERT_TRUE(WriteRaw(IniPath(), "[sv]\nlog0=DONE.\nx=1\n"));
    EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(kSettingLog0, QStringLiteral("N")),
              QStringLiteral("DONE."));
}

TEST_F(SettingsStoreTest, CorruptOrUnusableFilesReadAsAbsentKeys) {
    const QByteArray corrupt[] = {
        "[sv\nlog0=DONE.\n",  // unterminated section
        QByteArray("\x00\xFF\xFE[sv]\x01log0=X\n", 15),
        "\xEF\xBB\xBF\xFF\xFF\xFF",
    };
    int i = 0;
    for (const QByteArray& content : corrupt) {
        const QString path = folder.file(QStringLiteral("at%1.ini").arg(i++));
        ASSERT_TRUE(WriteRaw(path, content));
        EXPECT_EQ(SettingsStore(path).ReadSetting(kSettingLog0, QStringLiteral("N")),
                  QStringLiteral("N"))
            << content.toHex(' ').toStdString();
    }
}

TEST_F(SettingsStoreTest, CorruptFileIsReplacedByAWrite) {
    folder.MakeFolder(QStringLiteral("penlark"));
    ASSERT_TRUE(WriteRaw(IniPath(), "[sv\nlog0=N\n"));
    SettingsStore settings(IniPath());
    EXPECT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(kSettingLog0, QStringLiteral("N")),
              QStringLiteral("DONE."));
}

TEST_F(SettingsStoreTest, FolderAtTheFilesPathReadsAsAbsentAndRefusesWrites) {
    folder.MakeFolder(QStringLiteral("penlark"));
    folder.MakeFolder(QStringLiteral("penlark/at.ini"));
    SettingsStore settings(IniPath());
    EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("N"));
    EXPECT_FALSE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    EXPECT_FALSE(SettingsStore(QString()).WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
}

TEST_F(SettingsStoreTest, UnreadableFileReadsAsAbsentAndUnwritableFolderRefusesWrites) {
    folder.MakeFolder(QStringLiteral("penlark"));
    ASSERT_TRUE(WriteRaw(IniPath(), "[sv]\nlog0=DONE.\n"));
    chmod(QFile::encodeName(IniPath()).constData(), 0000);
    const QString lockedFolder = folder.MakeFolder(QStringLiteral("locked"), 0555);
    const int rc = diary_test::RunUnprivileged([&] {
        CHILD_CHECK(SettingsStore(IniPath()).ReadSetting(kSettingLog0, QStringLiteral("N")) ==
                    QStringLiteral("N"));
        SettingsStore locked(lockedFolder + QStringLiteral("/at.ini"));
        CHILD_CHECK(!locked.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
        SettingsStore nested(lockedFolder + QStringLiteral("/penlark/at.ini"));
        CHILD_CHECK(!nested.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
        return 0;
    });
    ASSERT_NE(rc, kCannotRun);
    EXPECT_EQ(rc, 0);
    chmod(QFile::encodeName(IniPath()).constData(), 0644);
    chmod(QFile::encodeName(lockedFolder).constData(), 0755);
}

TEST_F(SettingsStoreTest, WriteCreatesTheMissingFolders) {
    const QString deep = folder.file(QStringLiteral("a/b/penlark/at.ini"));
    SettingsStore settings(deep);
    ASSERT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    EXPECT_TRUE(QFile::exists(deep));
}

TEST_F(SettingsStoreTest, DefaultPathIsInTheUsersConfigurationFolder) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    EXPECT_EQ(SettingsStore::DefaultPath(), folder.path() + QStringLiteral("/penlark/at.ini"));
    EXPECT_EQ(SettingsStore().Path(), SettingsStore::DefaultPath());
    if (saved.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

}  // namespace
