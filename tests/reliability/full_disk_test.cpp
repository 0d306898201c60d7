// A full disk: saving and exporting fail with the reason shown, leave no
// partial entry or page, keep an existing page, record no lasttime, and the
// windows keep what was typed.
//
// Each test runs its checks in a child process whose writes cannot grow a
// file past a small limit (RLIMIT_FSIZE, SIGXFSZ ignored), or whose diary
// folder is a tiny tmpfs that is already full.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "entry_window/frm_add.h"
#include "export/frm_output.h"
#include "shell/window_services.h"
#include "tests/reliability/rel_support.h"
#include "tests/support/diary_test_support.h"
#include "tests/support/window_test_support.h"

namespace {

// Window coordinates, so if the button moves the press misses it, no message appears and the count
// of shown messages fails the test.
constexpr QPoint kOnWrite{240, 400};  // inside the new entry window's "書く"
constexpr int kLimit = 64 * 1024;

// Compared byte for byte after a failed export, so a writer that truncates the target before it
// runs out of room is caught.
const QByteArray kOldPage = "<HTML>the page exported last week</HTML>\r\n";

enum class Disk { FileSizeLimit, FullFileSystem };

// An entry of about 30 KiB: three of them make a page bigger than kLimit.
QByteArray EntryBytes(int k) {
    // The number in the first line gives each entry its own title.
    QByteArray bytes = "日記 " + QByteArray::number(k) + "\r\n";
    while (bytes.size() < 30 * 1024) {
        bytes += "a line of an entry that makes the page large\r\n";
    }
    return bytes;
}

// Three entries named one second apart, 20030514210700.drf to 20030514210702.drf, and the old
// page. On the small tmpfs they take roughly 100 of the 256 KiB, so this has to run before FillUp.
void PutEntries(const QString& diary) {
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(diary_test::WriteRaw(
            QDir(diary).filePath(QStringLiteral("2003051421070%1.drf").arg(k)), EntryBytes(k)));
    }
    ASSERT_TRUE(
        diary_test::WriteRaw(QDir(diary).filePath(QStringLiteral("mydiary.html")), kOldPage));
}

// Fills the file system that holds folder up to its last byte.
void FillUp(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".filler")));
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray chunk(4096, 'x');
    // Whole chunks go quickly until write returns 0 or -1.
    while (write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
    }
    // A chunk can be refused while a few bytes are still free, so single bytes take up the rest.
    // The file stays in the folder after close, which keeps the space taken.
    char one = 'x';
    while (write(fd, &one, 1) > 0) {
    }
    close(fd);
}

// The filler belongs to the test, not to the program. With the file size limit there is no filler
// and nothing is erased.
std::vector<std::string> NamesBesideFiller(const QString& folder) {
    std::vector<std::string> names = diary_test::RawNames(folder);
    std::erase(names, ".filler");
    return names;
}

// Each test body runs in two processes. In the parent InChild() is false, so the body calls
// RunParent, which starts the same test again as a child; there InChild() is true and the real
// checks run. The two share only the paths passed in the environment, and the members below stay
// null in the parent.
class FullDiskTest : public ::testing::TestWithParam<Disk> {
  protected:
    // The parent's part: prepares the diary, runs the test's child and
    // checks what the real disk holds afterwards.
    void RunParent() {
        // Has to outlive the child and the checks after it, since it holds the diary folder and
        // the settings file.
        diary_test::TempFolder temp;
        const QString diary = temp.MakeFolder(QStringLiteral("diary"));
        rel::ChildOptions options;
        options.environment = {
            QStringLiteral("PENLARK_REL_DIARY=") + diary,
            QStringLiteral("PENLARK_REL_SETTINGS=") + temp.File(QStringLiteral("at.ini"))};
        // With the size limit the parent writes the entries itself, unhindered by the limit. With
        // the tmpfs the child writes them, because they must lie on that file system and not in
        // the folder beneath it.
        if (GetParam() == Disk::FileSizeLimit) {
            PutEntries(diary);
            options.fileSizeLimit = kLimit;
        } else {
            options.tmpfsAt = diary;
            options.tmpfsKib = 256;
        }
        const std::vector<std::string> before = diary_test::RawNames(diary);
        const int rc = rel::RunThisTestInChild(options);
        // Being unable to set up the limit or the tmpfs says nothing about the program, so the
        // test is skipped and not failed.
        if (rc == rel::kCannotRun) {
            GTEST_SKIP() << "this machine does not allow the child's conditions";
        }
        EXPECT_EQ(rc, 0) << "the child's checks failed (see its output above)";
        if (GetParam() == Disk::FileSizeLimit) {
            // Nothing was added or changed on the real disk either.
            EXPECT_EQ(diary_test::RawNames(diary), before);
            EXPECT_EQ(diary_test::ReadAll(QDir(diary).filePath(QStringLiteral("mydiary.html"))),
                      kOldPage);
            // A new store reads the file the child left behind. "absent" is the fallback value, so
            // getting it back shows that no lasttime was written.
            EXPECT_EQ(SettingsStore(temp.File(QStringLiteral("at.ini")))
                          .ReadSetting(kSettingLastTime, QStringLiteral("absent")),
                      QStringLiteral("absent"));
        }
    }

    // Child: the diary as the test sees it, full.
    void SetUpChild() {
        diary_ = rel::ChildEnv("PENLARK_REL_DIARY");
        store_ = std::make_unique<EntryStore>(diary_);
        settings_ = std::make_unique<SettingsStore>(rel::ChildEnv("PENLARK_REL_SETTINGS"));
        services_ = std::make_unique<AppServices>(AppServices{*store_, *settings_});
        // Filling comes last, as the entries need room. For the size limit the parent has already
        // put them in place.
        if (GetParam() == Disk::FullFileSystem) {
            PutEntries(diary_);
            FillUp(diary_);
        }
    }

    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG, while a full file system
    // gives ENOSPC. The user must be told which of the two it was.
    QString ExpectedReason() const {
        return GetParam() == Disk::FileSizeLimit ? QStringLiteral("ファイルが大きすぎます")
                                                 : QStringLiteral("ディスクの空き容量が足りません");
    }

    // Members are destroyed in reverse order, so services_ goes before the two stores it was built
    // from.
    QString diary_;
    std::unique_ptr<EntryStore> store_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<AppServices> services_;
};

TEST_P(FullDiskTest, SavingFailsWithTheReasonAndTheWindowKeepsTheTexts) {
    if (!rel::InChild()) {
        return RunParent();
    }
    SetUpChild();
    const std::vector<std::string> before = NamesBesideFiller(diary_);

    int saved = 0;
    // The QPointer turns null if the window is deleted, which is how the test notices a window
    // that closed itself.
    QPointer<FrmAdd> window = new FrmAdd(
        *services_, [&saved] { ++saved; }, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* title = window->findChild<QLineEdit*>(QStringLiteral("titleBox"));
    auto* body = window->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
    ASSERT_TRUE(title && body);
    const QString typedTitle = QStringLiteral("ディスクがいっぱいの日");
    QString typedBody;
    // A line takes at least 15 bytes even with two bytes per Japanese character, so 8000 lines
    // make at least 120,000 bytes, well over the 65,536 of kLimit.
    for (int i = 0; i < 8000; ++i) {
        typedBody += QStringLiteral("長い本文の行 %1\n").arg(i);
    }
    title->setText(typedTitle);
    body->setPlainText(typedBody);

    // Queued before the press, because the error message is shown and answered while the press is
    // being handled.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mousePress(window, Qt::LeftButton, {}, kOnWrite);
    FlushDeletes();

    // Stops the test here if the window is gone, since title and body are its children and would
    // dangle.
    ASSERT_FALSE(window.isNull()) << "the window closed although nothing was saved";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(title->text(), typedTitle);
    EXPECT_EQ(body->toPlainText(), typedBody);
    EXPECT_EQ(saved, 0);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    const ShownMessage& shown = MessageBoxSeam::Shown()[0];
    EXPECT_TRUE(shown.text.contains(QStringLiteral("日記を保存できませんでした")))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(ExpectedReason())) << shown.text.toStdString();
    EXPECT_NE(shown.icon, MsgIcon::Information);

    // No partial entry, no temporary file, no lasttime.
    EXPECT_EQ(NamesBesideFiller(diary_), before);
    // The time of the last save must not be recorded for a save that failed.
    EXPECT_EQ(settings_->ReadSetting(kSettingLastTime, QStringLiteral("absent")),
              QStringLiteral("absent"));
    window->close();
    FlushDeletes();
}

// The three entries come to about 90 KiB, so the page passes the 64 KiB limit although each entry
// alone is below it. On the tmpfs not even the first byte of a page fits.
TEST_P(FullDiskTest, ExportingFailsWithTheReasonAndKeepsTheOldPage) {
    if (!rel::InChild()) {
        return RunParent();
    }
    SetUpChild();
    const std::vector<std::string> before = NamesBesideFiller(diary_);
    const QString page = QDir(diary_).filePath(QStringLiteral("mydiary.html"));

    QPointer<FrmOutput> dialog = new FrmOutput(*services_, nullptr);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("txtPath"));
    auto* pageTitle = dialog->findChild<QLineEdit*>(QStringLiteral("txtTitle"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    ASSERT_TRUE(path && pageTitle && ok);
    // Makes sure that the path the dialog offers is the very page PutEntries wrote, so the first
    // round does aim at an existing file.
    ASSERT_EQ(path->text(), page);
    pageTitle->setText(QStringLiteral("満杯の日記帳"));

    // Over the existing page, then to a new file beside it.
    for (const QString& target : {page, QDir(diary_).filePath(QStringLiteral("new.html"))}) {
        SCOPED_TRACE(target.toStdString());
        // Clears the messages of the round before, so that exactly one is expected in each round.
        MessageBoxSeam::Reset();
        path->setText(target);
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        FlushDeletes();

        ASSERT_FALSE(dialog.isNull()) << "the dialog closed although nothing was written";
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(path->text(), target);
        EXPECT_EQ(pageTitle->text(), QStringLiteral("満杯の日記帳"));
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
        const ShownMessage& shown = MessageBoxSeam::Shown()[0];
        EXPECT_FALSE(shown.text.contains(QStringLiteral("を生成しました。")))
            << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(QStringLiteral("HTMLファイルを")))
            << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(ExpectedReason())) << shown.text.toStdString();

        // Checked in both rounds: a failed export to new.html must leave the old page alone too,
        // and new.html itself must not appear among the names.
        EXPECT_EQ(diary_test::ReadAll(page), kOldPage);
        EXPECT_EQ(NamesBesideFiller(diary_), before) << "a partial page or temporary file was left";
    }
    dialog->close();
    FlushDeletes();
}

// Two tests on two disks make four, with names ending in /FileSizeLimit or /FullFileSystem. gtest
// wants these suffixes unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Disks, FullDiskTest,
                         ::testing::Values(Disk::FileSizeLimit, Disk::FullFileSystem),
                         [](const auto& info) {
                             return info.param == Disk::FileSizeLimit ? "FileSizeLimit"
                                                                      : "FullFileSystem";
                         });

}  // namespace
