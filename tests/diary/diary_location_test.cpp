// Where the diary is when no --diary names one: the program's folder for a
// program installed into a folder of its own; for a packaged program the
// folder the settings name, or ~/Penlark made for its owner alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "diary/settings/diary_location.h"
#include "tests/support/case_names.h"

namespace {

// One install kind and settings text with the outcome wanted: either a folder or an error, told
// apart by whether expected is empty.
struct LocationCase {
    const char* name;
    InstallKind kind;
    const char* settings;  // the settings file's text; nullptr: no file
    const char* expected;  // relative to the test's folder; "" for an error
    // A piece of the message to look for, read only when expected is "".
    const char* errorPart;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LocationCase.
// Failures then show the case's name instead of the struct's raw bytes.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives each test its own program, home and elsewhere folders. The folder nowhere and home/Penlark
// are deliberately not made, as tests depend on their absence.
class DiaryLocationTest : public ::testing::TestWithParam<LocationCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("program"));
        QDir(dir_.path()).mkpath(QStringLiteral("home"));
        QDir(dir_.path()).mkpath(QStringLiteral("elsewhere"));
    }
    QString Path(const char* relative) const { return dir_.filePath(QString::fromUtf8(relative)); }

    QTemporaryDir dir_;
};

TEST_P(DiaryLocationTest, FollowsTheInstallAndTheSettings) {
    const LocationCase& c = GetParam();
    const QString settingsPath = Path("at.ini");
    if (c.settings != nullptr) {
        QByteArray text(c.settings);
        // The temporary folder's path is known only at run time, so the cases write $DIR where an
        // absolute path is needed.
        text.replace("$DIR", QFile::encodeName(dir_.path()));
        // The file is closed by its destructor at the end of this block, which flushes the text
        // before DefaultDiaryLocation reads it.
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const DiaryLocation location =
        DefaultDiaryLocation(c.kind, Path("program"), settingsPath, Path("home"));
    if (*c.expected == '\0') {
        EXPECT_TRUE(location.folder.isEmpty()) << location.folder.toStdString();
        EXPECT_TRUE(location.error.contains(QString::fromUtf8(c.errorPart)))
            << location.error.toStdString();
    } else {
        EXPECT_EQ(location.folder, Path(c.expected));
        EXPECT_TRUE(location.error.isEmpty()) << location.error.toStdString();
        // For home/Penlark this also shows that the call made the folder, since SetUp makes only
        // home.
        EXPECT_TRUE(QDir(location.folder).exists());
    }
}

// In the last case elsewhere does exist beside at.ini, so the refusal shows that a relative path
// is not resolved against the settings file's folder. The missing-folder case uses an absolute
// path, so there it is the absence that counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiaryLocationTest,
    ::testing::Values(LocationCase{"OwnFolderIsTheProgramsFolder", InstallKind::OwnFolder, nullptr,
                                   "program", ""},
                      LocationCase{"OwnFolderIgnoresTheSetting", InstallKind::OwnFolder,
                                   "[sv]\ndiary=$DIR/elsewhere\n", "program", ""},
                      LocationCase{"PackagedIsPenlarkInTheHome", InstallKind::Packaged, nullptr,
                                   "home/Penlark", ""},
                      LocationCase{"PackagedTakesTheSettingsFolder", InstallKind::Packaged,
                                   "[sv]\ndiary=$DIR/elsewhere\n", "elsewhere", ""},
                      LocationCase{"AMissingFolderInTheSettingsIsToldNotMade",
                                   InstallKind::Packaged, "[sv]\ndiary=$DIR/nowhere\n", "",
                                   "設定の日記フォルダーが見つかりません"},
                      LocationCase{"ARelativeFolderInTheSettingsIsRefused", InstallKind::Packaged,
                                   "[sv]\ndiary=elsewhere\n", "",
                                   "設定の日記フォルダーが見つかりません"}),
    CaseName());

TEST_F(DiaryLocationTest, APackagedProgramMakesItsDiaryForItsOwnerAlone) {
    ::umask(022);
    // No at.ini is written in this test, so the home folder decides. With the umask of 022 set
    // above, a plain mkdir with mode 0777 would give 0755; the 0700 expected below therefore has
    // to be asked for.
    const DiaryLocation made =
        DefaultDiaryLocation(InstallKind::Packaged, Path("program"), Path("at.ini"), Path("home"));
    ASSERT_EQ(made.folder, Path("home/Penlark"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(made.folder).constData(), &st), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits too, so none of them may be set
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // One that is there already keeps the mode its owner gave it.
    ASSERT_EQ(::chmod(QFile::encodeName(made.folder).constData(), 0750), 0);
    const DiaryLocation again =
        DefaultDiaryLocation(InstallKind::Packaged, Path("program"), Path("at.ini"), Path("home"));
    EXPECT_EQ(again.folder, made.folder);
    ASSERT_EQ(::stat(QFile::encodeName(made.folder).constData(), &st), 0);
    // 0750 differs from the 0700 of a newly made diary, so a second call that set the mode again
    // would show here.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST_F(DiaryLocationTest, AFileWhereTheDiaryWouldBeIsToldNotReplaced) {
    // An ordinary file takes the very name the diary folder would get, so the folder cannot be
    // made.
    QFile file(Path("home/Penlark"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
    file.close();
    const DiaryLocation location =
        DefaultDiaryLocation(InstallKind::Packaged, Path("program"), Path("at.ini"), Path("home"));
    EXPECT_TRUE(location.folder.isEmpty());
    EXPECT_TRUE(location.error.contains(QStringLiteral("フォルダーでないもの")))
        << location.error.toStdString();
    // The error alone would not show that the file was left in place, so its kind is checked
    // afterwards.
    EXPECT_TRUE(QFileInfo(Path("home/Penlark")).isFile());

    // With no settings file and no home folder there is nowhere to put a diary. An error is
    // expected, not a folder at some path built from an empty string.
    const DiaryLocation homeless =
        DefaultDiaryLocation(InstallKind::Packaged, Path("program"), Path("at.ini"), QString());
    EXPECT_TRUE(homeless.folder.isEmpty());
    EXPECT_FALSE(homeless.error.isEmpty());
}

}  // namespace
