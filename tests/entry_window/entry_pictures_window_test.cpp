// Pictures in the entry window: dropped, pasted and chosen in 写真を添える
// (Ctrl+Shift+I); a new entry's staged pictures follow its save and go with
// a window closed unsaved; taking one off keeps it in the history, and
// 元に戻す brings it back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "diary/store/entry_edit.h"
#include "diary/store/entry_pictures.h"
#include "entry_window/frm_add.h"
#include "entry_window/frm_pictures.h"
#include "shell/window_services.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// Drives real entry windows over a temporary diary with synthesized drops, keys and presses, then
// judges the outcome by the files on disk. For a new entry a picture first lands in a folder under
// .penlark-staging and reaches the entry's own ".files" folder on saving; for an entry already on
// disk it goes there at once. Answers to message boxes and handlers for the picture window have to
// be set up before the event that brings them up.
constexpr QPoint kOnWrite{240, 400};  // inside "書く"

// Each colour gives different PNG bytes, so comparing bytes later shows which picture ended up
// under a name.
QByteArray Png(QRgb colour) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class EntryPicturesWindowTest : public ::testing::Test {
  protected:
    // The pointer is already null when a save has closed and deleted the window. Pending deletes
    // are flushed here because the window uses services from diary_, which is destroyed after
    // TearDown.
    void TearDown() override {
        if (window_) {
            window_->close();
        }
        FlushDeletes();
    }
    // Uses EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
    // yields a value.
    FrmAdd* OpenNew() {
        window_ = new FrmAdd(
            diary_.services, [] {}, nullptr);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }
    // Writes into a second temporary folder, so a picture found in the diary must have been copied
    // there. The file closes on return, which flushes the bytes before the caller uses the path.
    QString Outside(const QString& name, const QByteArray& bytes) {
        const QString path = outside_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Drops files on the body box as a file manager does.
    void Drop(const QStringList& files) {
        // The drag events hold only a pointer to this data, so it has to outlive both of them.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : files) {
            urls.append(QUrl::fromLocalFile(file));
        }
        mime.setUrls(urls);
        // A scroll area receives its drops on the viewport, not on the box itself.
        QWidget* target =
            window_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"))->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        // Holds for a file that is no picture too: the refusal comes as a message, not as an
        // unaccepted event.
        EXPECT_TRUE(drop.isAccepted());
    }
    // An absent staging root also gives an empty list. Hidden folders are included so that a
    // leftover with a dot name is still counted.
    QStringList StagingFolders() const {
        return QDir(diary_.DiaryFile(QStringLiteral(".penlark-staging")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    TempDiary diary_;
    QTemporaryDir outside_;
    QPointer<FrmAdd> window_;
};

TEST_F(EntryPicturesWindowTest, DroppedPicturesFollowTheSaveAndTheBodyStaysAsTyped) {
    OpenNew();
    const QByteArray red = Png(qRgb(200, 0, 0));
    Drop({Outside(QStringLiteral("朝.png"), red)});
    auto* body = window_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
    // A text box left to itself would insert the dropped file's URL; the starting text must be
    // untouched.
    EXPECT_EQ(body->toPlainText(), QStringLiteral("本文をここに書いてください\n"));
    EXPECT_EQ(StagingFolders().size(), 1);
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());

    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    // The press alone saves, with no release, and the window may be gone afterwards.
    QTest::mousePress(window_, Qt::LeftButton, {}, kOnWrite);
    FlushDeletes();
    const QStringList entries = diary_.EntryFiles();
    ASSERT_EQ(entries.size(), 1);
    // For example, 20260102030405.drf becomes 20260102030405.files.
    const QString folder = diary_.DiaryFile(
        QString(entries[0]).replace(QStringLiteral(".drf"), QStringLiteral(".files")));
    EXPECT_EQ(diary_.ReadBytes(folder + QStringLiteral("/朝.png")), red);
    EXPECT_TRUE(StagingFolders().isEmpty());
}

TEST_F(EntryPicturesWindowTest, RefusedDropsAndAnUnsavedWindowLeaveNothing) {
    OpenNew();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Drop({Outside(QStringLiteral("memo.txt"), "just words")});
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_TRUE(
        MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("読める画像ではありません")));
    // A good picture after the refused one gives the close something to clear away.
    Drop({Outside(QStringLiteral("a.png"), Png(qRgb(0, 0, 200)))});
    EXPECT_EQ(StagingFolders().size(), 1);
    window_->close();
    FlushDeletes();
    EXPECT_TRUE(StagingFolders().isEmpty());
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());
}

TEST_F(EntryPicturesWindowTest, APastedImageIsAttached) {
    OpenNew();
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(qRgb(0, 150, 0));
    QApplication::clipboard()->setImage(image);
    auto* body = window_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
    body->setFocus();
    QTest::keyClick(body, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(StagingFolders().size(), 1);
    // A pasted image has no file name of its own, so the window makes one and only its prefix is
    // checked.
    const QStringList files =
        QDir(diary_.DiaryFile(QStringLiteral(".penlark-staging/") + StagingFolders()[0]))
            .entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("貼り付け-"))) << files[0].toStdString();
    EXPECT_EQ(body->toPlainText(), QStringLiteral("本文をここに書いてください\n"));
}

TEST_F(EntryPicturesWindowTest, ThePictureWindowAddsRemovesAndUndoes) {
    const QString entry = QStringLiteral("20260102030405.drf");
    QFile file(diary_.DiaryFile(entry));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("t\r\nb\r\n");
    file.close();
    EntryList list;
    ASSERT_EQ(diary_.store.ScanEntries(list), 1);
    const EditableEntry editable = ReadEntryForEdit(diary_.store, entry);
    ASSERT_TRUE(editable.ok);
    window_ = new FrmAdd(
        diary_.services, editable, [](const QString&) {}, nullptr);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));

    const QByteArray blue = Png(qRgb(0, 0, 200));
    const QString source = Outside(QStringLiteral("b.png"), blue);
    // No save is pressed in this test: the picture must appear here as soon as it is added.
    const QString kept = diary_.DiaryFile(QStringLiteral("20260102030405.files/b.png"));
    bool checked = false;
    WhenShown<FrmPictures> act([&](FrmPictures* pictures) {
        // Stands in for the file dialog, which would otherwise wait for a user.
        pictures->SetChooser([&] { return QStringList{source}; });
        pictures->findChild<QPushButton*>(QStringLiteral("cmdAdd"))->click();
        auto* list = pictures->findChild<QListWidget*>(QStringLiteral("lstPictures"));
        EXPECT_EQ(list->count(), 1);
        EXPECT_EQ(diary_.ReadBytes(kept), blue);
        list->setCurrentRow(0);
        pictures->findChild<QPushButton*>(QStringLiteral("cmdRemove"))->click();
        EXPECT_EQ(list->count(), 0);
        EXPECT_FALSE(QFile::exists(kept));
        // A picture's history key is its folder and file name joined by "@". Removing it leaves
        // exactly one version, which the undo below draws on.
        const auto versions = diary_.store.History().Versions("20260102030405.files@b.png");
        EXPECT_EQ(versions.size(), 1);
        QTest::keyClick(pictures, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(list->count(), 1);
        EXPECT_EQ(diary_.ReadBytes(kept), blue);
        // Shows that the handler ran to its end, which Ran() alone does not tell.
        checked = true;
        pictures->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    });
    QTest::keyClick(window_, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(act.Ran());
    EXPECT_TRUE(checked);
}

TEST_F(EntryPicturesWindowTest, ASyncToolsCopyOfAPictureIsResolvedFromTheWindow) {
    const QString folder = diary_.DiaryFile(QStringLiteral("20260102030405.files"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray copy = Png(qRgb(1, 2, 3));
    QFile a(folder + QStringLiteral("/a.png"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(Png(qRgb(200, 0, 0)));
    a.close();
    // The part between "a" and ".png" marks this as a conflict copy of a.png, so the list pairs
    // the two and names the original in the tooltip.
    QFile b(folder + QStringLiteral("/a.sync-conflict-20260103-101112-ABCDEFG.png"));
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(copy);
    b.close();
    QPointer<FrmPictures> window = new FrmPictures(
        diary_.store, EntryPictures(diary_.DiaryPath(), "20260102030405.drf"), nullptr);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("lstPictures"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(
        list->item(1)->toolTip().contains(QStringLiteral("同期ソフトが残した a.png のコピー")));
    list->setCurrentRow(1);
    // Keeping the copy puts its bytes under the original's name and drops its own row, so two rows
    // become one; the replaced a.png goes to the history as one version.
    window->ResolveSelected(EntryPictures::Keep::Copy);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(diary_.ReadBytes(folder + QStringLiteral("/a.png")), copy);
    EXPECT_EQ(diary_.store.History().Versions("20260102030405.files@a.png").size(), 1);
    window->close();
}

}  // namespace
