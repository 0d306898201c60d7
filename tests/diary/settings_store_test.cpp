/*
 * Exercises the settings store against real files in a temporary folder: defaults, round trips,
 * damaged or unusable files, links, size limits and permissions. A typical test places raw bytes
 * or a first write at a path, then reads through a newly constructed store or straight from disk,
 * so that a value merely held in memory by the writer cannot pass. Reads are expected to fall back
 * to the caller's default on trouble, while writes report failure through their bool result. The
 * last test compares the directly built INI text with what QSettings produces for the same input,
 * byte for byte.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <optional>

#include "diary/settings/settings_store.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::kCannotRun;
using diary_test::ReadAll;
using diary_test::TempFolder;
using diary_test::WriteRaw;

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder and
// no settings file. A test that needs a file there in advance has to create the penlark folder
// itself, because IniPath only composes the name.
class SettingsStoreTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(folder_.Valid()); }
    QString IniPath() const { return folder_.File(QStringLiteral("penlark/at.ini")); }

    TempFolder folder_;
};

// Covers two kinds of absence: first no file at all, then a file that exists but holds a different
// key. The default must come back in both.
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
        // The inner scope destroys the writing store before the fresh one opens the file, so the
        // values can only have arrived by way of the disk.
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
    // Walks the raw text with the last header seen as state, collecting non-blank lines that
    // follow [sv]. Each line is a copy because trimmed() is assigned back to it. A key written
    // under another section would not be collected, and a quoted or escaped value would not match
    // the expected text.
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
    // The second write goes through a separate store while the first is still alive, so
    // replacement must work across instances, not just within one.
    ASSERT_TRUE(SettingsStore(IniPath()).WriteSetting(kSettingLastTime,
                                                      QStringLiteral("2003/05/14 21:09:00")));
    EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(kSettingLastTime, QString()),
              QStringLiteral("2003/05/14 21:09:00"));
}

TEST_F(SettingsStoreTest, ValuesWithSpecialCharactersSurvive) {
    SettingsStore settings(IniPath());
    // These characters have meaning in INI text: a comma separates list items, a semicolon starts
    // a comment, brackets mark a section, and outer spaces are dropped unless quoted. The default
    // "?" differs from all four values, so a stored empty string can be told from a missing key.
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
    // Only the exact one-character string "N" asks for the introduction. Lower case, surrounding
    // spaces, a doubled letter, the full-width form and the empty string all count as no, so the
    // comparison must not trim, fold case or normalize.
    const Case cases[] = {{"N", true},   {"n", false},  {"", false},   {"DONE.", false},
                          {" N", false}, {"N ", false}, {"NN", false}, {"Ｎ", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IntroWanted(c.value), c.wanted) << c.value.toStdString();
    }
}

TEST_F(SettingsStoreTest, StoredLowerCaseNMeansNoIntroduction) {
    SettingsStore settings(IniPath());
    ASSERT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("n")));
    // The default passed here is "N", which would give true. A false result therefore shows that
    // the stored "n" was really read and kept its case.
    EXPECT_FALSE(IntroWanted(SettingsStore(IniPath()).ReadSetting(kSettingLog0, "N")));
}

TEST_F(SettingsStoreTest, CorruptFileReadsAsAbsentEveryTime) {
    folder_.MakeFolder(QStringLiteral("penlark"));
    // The section header lacks its closing bracket, yet a log0 line follows that a lenient parser
    // could accept. Getting "N" and not "DONE." shows the whole file was rejected.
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
        // Each sample gets its own file name, at0.ini to at2.ini, so nothing cached for one path
        // can affect the result of the next.
        const QString path = folder_.File(QStringLiteral("at%1.ini").arg(i++));
        ASSERT_TRUE(WriteRaw(path, content));
        EXPECT_EQ(SettingsStore(path).ReadSetting(kSettingLog0, QStringLiteral("N")),
                  QStringLiteral("N"))
            << content.toHex(' ').toStdString();
    }
}

TEST_F(SettingsStoreTest, CorruptFileIsReplacedByAWrite) {
    folder_.MakeFolder(QStringLiteral("penlark"));
    ASSERT_TRUE(WriteRaw(IniPath(), "[sv\nlog0=N\n"));
    SettingsStore settings(IniPath());
    // Damaged content must not block later saves: the write succeeds and the old text gives way to
    // a file that parses.
    EXPECT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(kSettingLog0, QStringLiteral("N")),
              QStringLiteral("DONE."));
}

// Whatever the settings path leads to, a write replaces only the settings
// file itself: never a file that a link (or another name) there shares,
// and nothing in the diary folder.
TEST_F(SettingsStoreTest, AWriteNeverReachesAnEntryThroughTheSettingsPath) {
    const QString diary = folder_.MakeFolder(QStringLiteral("diary"));
    const QString entry = diary + QStringLiteral("/20030101080000.drf");
    const QByteArray entryBytes = "title\r\nkey=value\r\nbody\r\n";
    ASSERT_TRUE(WriteRaw(entry, entryBytes));
    const QByteArray entryPath = QFile::encodeName(entry);
    // Each case prepares the settings path so that it already leads to the diary entry, once by
    // symbolic link and once by hard link. Both calls return 0 on success, which the loop asserts
    // before going on.
    const struct {
        const char* what;
        std::function<int(const QByteArray& ini)> make;
    } cases[] = {
        {"a link to an entry", [&](const QByteArray& ini) { return symlink(entryPath, ini); }},
        {"a second name of an entry", [&](const QByteArray& ini) { return link(entryPath, ini); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString ini =
            folder_.MakeFolder(QStringLiteral("config%1").arg(n++)) + QStringLiteral("/at.ini");
        ASSERT_EQ(c.make(QFile::encodeName(ini)), 0);
        SettingsStore settings(ini, diary);
        EXPECT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
        // Writing in place would follow the symbolic link or change the shared inode, and either
        // would alter these bytes. The entry stays intact only if the settings path is given a new
        // file of its own.
        EXPECT_EQ(ReadAll(entry), entryBytes);
        struct stat st {};
        // lstat looks at the name itself. Plain stat would follow a remaining symbolic link and
        // report the entry as a regular file, hiding the failure. A link count of 1 likewise shows
        // that the hard link to the entry is gone from this path.
        ASSERT_EQ(lstat(QFile::encodeName(ini).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("DONE."));
    }

    // The diary folder itself, by its name or through a link, is refused.
    const QString linked = folder_.File(QStringLiteral("linked"));
    ASSERT_EQ(symlink(QFile::encodeName(diary).constData(), QFile::encodeName(linked).constData()),
              0);
    // The second path reaches the same folder under another name, so comparing path text with the
    // diary folder is not enough to refuse it.
    for (const QString& ini :
         {diary + QStringLiteral("/at.ini"), linked + QStringLiteral("/at.ini")}) {
        SettingsStore settings(ini, diary);
        EXPECT_FALSE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")))
            << ini.toStdString();
    }
    // Besides at.ini, this also rules out a temporary file left behind by a refused write.
    EXPECT_EQ(diary_test::RawNames(diary), std::vector<std::string>{"20030101080000.drf"});
}

// The program's own file holds a few dozen bytes; a file beyond the read
// bound is not its own, reads as holding nothing and is left as it is.
TEST_F(SettingsStoreTest, AFileTooLargeToBeTheProgramsReadsAsEmptyAndIsKept) {
    folder_.MakeFolder(QStringLiteral("penlark"));
    QByteArray large = "[sv]\nlog0=DONE.\n";
    // The two real lines take 16 bytes, so the file ends up 16 bytes over the limit. The padding
    // is blank lines, which leaves the content valid INI and makes size the sole reason for
    // getting the default.
    large.append(QByteArray(SettingsStore::kReadLimit, '\n'));
    ASSERT_TRUE(WriteRaw(IniPath(), large));
    SettingsStore settings(IniPath());
    EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("N"));
    EXPECT_FALSE(settings.WriteSetting(kSettingLastTime, QStringLiteral("2003/05/14 21:07:15")));
    EXPECT_EQ(ReadAll(IniPath()), large);

    // At the bound it is still read, and written.
    large.truncate(SettingsStore::kReadLimit);
    ASSERT_TRUE(WriteRaw(IniPath(), large));
    EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("DONE."));
    EXPECT_TRUE(settings.WriteSetting(kSettingLastTime, QStringLiteral("2003/05/14 21:07:15")));
    // The new line adds 29 bytes to a file already at the limit, so this read succeeds only if the
    // rewritten file fits the limit again and the blank padding was not carried over whole.
    EXPECT_EQ(settings.ReadSetting(kSettingLastTime, QString()),
              QStringLiteral("2003/05/14 21:07:15"));
}

TEST_F(SettingsStoreTest, FolderAtTheFilesPathReadsAsAbsentAndRefusesWrites) {
    folder_.MakeFolder(QStringLiteral("penlark"));
    folder_.MakeFolder(QStringLiteral("penlark/at.ini"));
    SettingsStore settings(IniPath());
    EXPECT_EQ(settings.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("N"));
    EXPECT_FALSE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    // An empty path names no file, and a write to it must report failure.
    EXPECT_FALSE(SettingsStore(QString()).WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
}

TEST_F(SettingsStoreTest, UnreadableFileReadsAsAbsentAndUnwritableFolderRefusesWrites) {
    folder_.MakeFolder(QStringLiteral("penlark"));
    ASSERT_TRUE(WriteRaw(IniPath(), "[sv]\nlog0=DONE.\n"));
    chmod(QFile::encodeName(IniPath()).constData(), 0000);
    // Mode 0555 allows listing and entering the folder but not creating names in it.
    const QString lockedFolder = folder_.MakeFolder(QStringLiteral("locked"), 0555);
    // Permission bits do not stop root, so the checks run without privileges; otherwise they would
    // fail whenever the suite runs as root. The lambda returns 0 once it has passed each check.
    const int rc = diary_test::RunUnprivileged([&] {
        CHILD_CHECK(SettingsStore(IniPath()).ReadSetting(kSettingLog0, QStringLiteral("N")) ==
                    QStringLiteral("N"));
        SettingsStore locked(lockedFolder + QStringLiteral("/at.ini"));
        CHILD_CHECK(!locked.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
        // Here the missing penlark folder would have to be created first, so the refusal comes
        // from making the folder, not the file.
        SettingsStore nested(lockedFolder + QStringLiteral("/penlark/at.ini"));
        CHILD_CHECK(!nested.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
        return 0;
    });
    // Being unable to drop privileges counts as a failure of its own, so an unperformed check is
    // not mistaken for a passed one.
    ASSERT_NE(rc, kCannotRun);
    EXPECT_EQ(rc, 0);
    chmod(QFile::encodeName(IniPath()).constData(), 0644);
    chmod(QFile::encodeName(lockedFolder).constData(), 0755);
}

TEST_F(SettingsStoreTest, WriteCreatesTheMissingFolders) {
    // None of a, b or penlark exists yet, so the write has to create three levels of folders.
    const QString deep = folder_.File(QStringLiteral("a/b/penlark/at.ini"));
    SettingsStore settings(deep);
    ASSERT_TRUE(settings.WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    EXPECT_TRUE(QFile::exists(deep));
}

TEST_F(SettingsStoreTest, DefaultPathIsInTheUsersConfigurationFolder) {
    // The environment is shared by the whole process, so the old value is put back for tests that
    // run later. The checks in between use EXPECT, which does not return early, so the restoring
    // code is reached even when one fails.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.Path()));
    EXPECT_EQ(SettingsStore::DefaultPath(), folder_.Path() + QStringLiteral("/penlark/at.ini"));
    EXPECT_EQ(SettingsStore().Path(), SettingsStore::DefaultPath());
    // A null result means the variable was not set, as opposed to set but empty, so it is removed
    // again and not left behind as an empty string.
    if (saved.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

}  // namespace

namespace {

// What QSettings itself makes of old with key set to value.
QByteArray QSettingsWithValue(const TempFolder& folder, const QByteArray& old, const QString& key,
                              const QString& value) {
    const QString path = folder.File(QStringLiteral("qsettings.ini"));
    // The same path serves each call. Without the removal, keys from the previous case would be
    // merged into this result.
    QFile::remove(path);
    if (!old.isEmpty()) {
        WriteRaw(path, old);
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        // QSettings takes the part before the slash as the section, so the key lands under [sv].
        settings.setValue(QStringLiteral("sv/") + key, value);
        settings.sync();
    }
    return ReadAll(path);
}

}  // namespace

// The table gives no expected bytes, only whether PlainIniWithValue should accept the case; the
// expected text comes from QSettings itself. Judging by the cases, the direct route takes no file
// or a lone [sv] section with lower-case keys in ascending order and unquoted values, each line
// ending in a newline. Anything else must yield no value and be left to QSettings. When widening
// that route, add a row here so its output is compared too.
TEST_F(SettingsStoreTest, PlainFilesAreWrittenAsQSettingsWritesThem) {
    struct Case {
        const char* label;
        QByteArray old;
        QString key;
        QString value;
        bool plain;  // written without QSettings
    };
    const Case cases[] = {
        {"no file yet", {}, kSettingLastTime, QStringLiteral("2003/05/14 21:07:15"), true},
        {"a new key before", "[sv]\nlog0=Y\n", kSettingLastTime,
         QStringLiteral("2003/05/14 21:07:15"), true},
        {"a new key after", "[sv]\nlasttime=2003/05/14 21:07:15\n", kSettingLog0,
         QStringLiteral("N"), true},
        {"a value replaced", "[sv]\nlasttime=2001/01/01 00:00:00\nlog0=N\n", kSettingLastTime,
         QStringLiteral("2003/05/14 21:07:15"), true},
        {"marks in a value", "[sv]\nlog0=a-b_c.d:e/f\n", kSettingLastTime, QStringLiteral("x y"),
         true},
        {"a comma", "[sv]\nlog0=N\n", kSettingLastTime, QStringLiteral("a,b"), false},
        {"spaces around", "[sv]\nlog0=N\n", kSettingLastTime, QStringLiteral(" a "), false},
        {"a leading @", "[sv]\nlog0=N\n", kSettingLastTime, QStringLiteral("@a"), false},
        {"not ASCII", "[sv]\nlog0=N\n", kSettingLastTime, QStringLiteral("晴れ"), false},
        {"a quoted value", "[sv]\nlog0=\"a,b\"\n", kSettingLastTime, QStringLiteral("x"), false},
        {"keys out of order", "[sv]\nlog0=N\nlasttime=x\n", kSettingLastTime, QStringLiteral("y"),
         false},
        {"another section", "[General]\nx=1\n\n[sv]\nlog0=N\n", kSettingLastTime,
         QStringLiteral("y"), false},
        {"a comment", "; mine\n[sv]\nlog0=N\n", kSettingLastTime, QStringLiteral("y"), false},
        {"carriage returns", "[sv]\r\nlog0=N\r\n", kSettingLastTime, QStringLiteral("y"), false},
        {"no last line break", "[sv]\nlog0=N", kSettingLastTime, QStringLiteral("y"), false},
        {"a capital key", "[sv]\nLog=N\n", kSettingLastTime, QStringLiteral("y"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<QByteArray> plain = PlainIniWithValue(c.old, c.key, c.value);
        // Checked in both directions: accepting a case that needs QSettings fails, and so does
        // declining one that should be handled directly.
        ASSERT_EQ(plain.has_value(), c.plain);
        if (plain) {
            EXPECT_EQ(*plain, QSettingsWithValue(folder_, c.old, c.key, c.value));
        }
        // Through the store, either way, the file is what QSettings makes.
        QFile::remove(IniPath());
        if (!c.old.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(folder_.File(QStringLiteral("penlark"))));
            WriteRaw(IniPath(), c.old);
        }
        SettingsStore store(IniPath());
        ASSERT_TRUE(store.WriteSetting(c.key, c.value));
        EXPECT_EQ(ReadAll(IniPath()), QSettingsWithValue(folder_, c.old, c.key, c.value));
        // No value in the table is empty, so the empty default cannot be mistaken for a successful
        // read.
        EXPECT_EQ(SettingsStore(IniPath()).ReadSetting(c.key, {}), c.value);
    }
}
