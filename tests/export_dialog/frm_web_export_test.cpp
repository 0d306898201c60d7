// The web page window: its controls in the export dialog's look, its
// defaults, the question before a file is replaced, and what 作成 writes and
// tells.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "export/frm_web_export.h"
#include "export/web_page.h"
#include "shell/window_services.h"
#include "tests/export_dialog/export_window_test.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// Each test follows the same path: entries go into a temporary diary, the window is opened and its
// boxes filled, answers for the message boxes are queued before Press() because the boxes come up
// while it runs, and then the boxes shown and the files on disk are read. FlushDeletes() comes
// before a look at window_, because a closed window is deleted later and the pointer is null only
// after that.
class FrmWebExportTest : public ExportWindowTest<FrmWebExport> {
  protected:
    QPushButton* Close() const { return Child<QPushButton>("cmdClose"); }

    // A failed open or a short write gives false. The file is closed when f goes at the return, so
    // the bytes are on disk before the window looks for them.
    static bool WriteBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // Uses the listing as it is at the call, so call this after the entries are added. Equality
    // with it shows that the right title and entries reached the file; it says nothing about the
    // markup itself, which needs a check of its own.
    QByteArray ExpectedPage(const QString& title) const {
        return BuildWebPage(diary_.store, title, diary_.store.ReadListing());
    }
};

TEST_F(FrmWebExportTest, AFixedWhiteWindowWithTheDefaultsAtEveryOpening) {
    // The first round leaves other text in both boxes before closing, so the second round shows
    // that a new window starts from the defaults and not from what was typed last.
    for (int opening = 0; opening < 2; ++opening) {
        Open();
        EXPECT_EQ(window_->windowTitle(), QStringLiteral("読みやすいページを作る"));
        EXPECT_EQ(window_->size(), QSize(FrmWebExport::kWidth, FrmWebExport::kHeight));
        EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
        const Qt::WindowFlags flags = window_->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(Path()->text(), diary_.store.FolderPrefix() + QStringLiteral("mydiary-web.html"));
        EXPECT_EQ(Title()->text(), QStringLiteral("日記帳"));
        EXPECT_EQ(OK()->text(), QStringLiteral("作成"));
        EXPECT_TRUE(OK()->isDefault());
        EXPECT_EQ(Close()->text(), QStringLiteral("閉じる"));
        // The export dialog's face.
        EXPECT_EQ(window_->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        EXPECT_EQ(window_->font().pointSize(), 9);
        Path()->setText(QStringLiteral("other.html"));
        Title()->setText(QStringLiteral("別の題"));
        window_->close();
        FlushDeletes();
        EXPECT_TRUE(window_.isNull());
    }

    // White where the controls leave the ground free, inside the frame too,
    // and every control within the window.
    Open();
    const QImage shot = window_->grab().toImage();
    // The points are tied to the fixed layout: each must lie where no control draws, so moving a
    // control may mean choosing them again.
    for (const QPoint p : {QPoint(4, 4), QPoint(200, 60), QPoint(40, 150), QPoint(380, 170),
                           QPoint(30, 225), QPoint(395, 200)}) {
        // pixel() gives 0xAARRGGBB; the mask drops the alpha byte, so opaque white 0xFFFFFFFF
        // becomes 0xFFFFFF.
        EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, 0xFFFFFFu) << p.x() << "," << p.y();
    }
    for (QWidget* w : window_->findChildren<QWidget*>()) {
        // findChildren() also returns grandchildren, whose geometry is relative to their own
        // parent, so only direct children can be held against the window's rectangle.
        if (w->parentWidget() == window_) {
            EXPECT_TRUE(window_->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
    auto* about = Child<QLabel>("lblAbout");
    ASSERT_NE(about, nullptr);
    // The explanation fits its box.
    EXPECT_LE(about->heightForWidth(about->width()), about->height());
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("other.html"))));
}

TEST_F(FrmWebExportTest, ARelativePathWritesIntoTheDiaryFolderAndIsShownAsTyped) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("Math <x>"),
             QStringLiteral("if a<b and c>d\r\n\r\n二行あと"));
    Open();
    Path()->setText(QStringLiteral("web2.html"));
    Title()->setText(QStringLiteral("私の日記"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Press();

    // ASSERT and not EXPECT: with no box shown, the [0] below would read from an empty list.
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    const ShownMessage& m = MessageBoxSeam::Shown()[0];
    EXPECT_EQ(m.text, QStringLiteral("web2.htmlを作成しました。"));
    EXPECT_EQ(m.icon, MsgIcon::Information);
    EXPECT_TRUE(m.caption.isEmpty());
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
    const QByteArray page = ReadBytes(DiaryFile(QStringLiteral("web2.html")));
    EXPECT_EQ(page, ExpectedPage(QStringLiteral("私の日記")));
    // The title's angle brackets must come out escaped. This is spelled out because the expected
    // page above is itself built by BuildWebPage().
    EXPECT_TRUE(page.contains("<h2>Math &lt;x&gt;</h2>"));
    // A relative name resolved against the process's working directory would land here instead of
    // in the diary folder.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("web2.html"))));
}

TEST_F(FrmWebExportTest, AnExistingFileIsReplacedOnlyAfterYes) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QStringLiteral("散歩"));
    const QString out = DiaryFile(QStringLiteral("web.html"));
    ASSERT_TRUE(WriteBytes(out, "old page"));
    Open();
    Path()->setText(QStringLiteral("web.html"));

    // No: the old file stays, nothing more is said and the window stays open.
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    Press();
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    const ShownMessage& question = MessageBoxSeam::Shown()[0];
    EXPECT_EQ(question.text, QStringLiteral("web.html はすでにあります。\n置き換えますか？"));
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    // Pending deletes run before the check, so a window that had closed after No would show as
    // null here.
    FlushDeletes();
    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(ReadBytes(out), QByteArray("old page"));
    EXPECT_EQ(Path()->text(), QStringLiteral("web.html"));

    // Yes: the page takes its place, and the window says so and closes.
    MessageBoxSeam::Reset();
    // Answers are used in the order queued: Yes for the question, then Ok for the message that the
    // page was made.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Press();
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[1].text, QStringLiteral("web.htmlを作成しました。"));
    EXPECT_EQ(ReadBytes(out), ExpectedPage(QStringLiteral("日記帳")));
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
}

// The real box: Enter answers No, the default, and nothing is replaced.
TEST_F(FrmWebExportTest, EnterInTheReplaceQuestionKeepsTheOldFile) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QString());
    const QString out = DiaryFile(QStringLiteral("mydiary-web.html"));
    ASSERT_TRUE(WriteBytes(out, "old page"));
    Open();
    // Set in the handler and checked after Press(): without it, a box that never came up would
    // also leave the old file unchanged and the test would pass for the wrong reason.
    bool asked = false;
    bool noIsDefault = false;
    // No answer is queued here, and the handler has to be in place before Press(), which doesn't
    // return until the modal box is closed.
    WhenShown<QMessageBox> answer([&](QMessageBox* box) {
        asked = true;
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    });
    Press();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(noIsDefault);
    EXPECT_EQ(ReadBytes(out), QByteArray("old page"));
    FlushDeletes();
    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(FrmWebExportTest, FailuresAreToldInJapaneseAndTheWindowStays) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QString());
    // A directory with a page-like name, so the path exists but can't be written as a file.
    ASSERT_TRUE(QDir(diary_.DiaryPath()).mkpath(QStringLiteral("folder.html")));
    // reason is only the start of the explanation that follows the common first sentence, since
    // the text is compared with startsWith().
    const struct {
        const char* what;
        QString path;
        QString reason;
    } cases[] = {
        {"a missing folder", QStringLiteral("no/such/web.html"),
         QStringLiteral("保存先のフォルダーが見つかりません")},
        {"a folder of that name", QStringLiteral("folder.html"),
         QStringLiteral("同じ名前のフォルダーがあります")},
        {"no file name", QStringLiteral(" "), QStringLiteral("ファイル名が入力されていません")},
        {"a new entry name in the diary folder", QStringLiteral("web.drf"),
         QStringLiteral("日記フォルダーの中に「.drf」で終わる名前のファイルを作ると")},
        {"an entry", QStringLiteral("20030514210709.drf"),
         QStringLiteral("同じ名前の日記があります")},
    };
    // Kept to compare after the loop: the last case names this very file, and not a byte of it may
    // change.
    const QByteArray entry = ReadBytes(DiaryFile(QStringLiteral("20030514210709.drf")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxSeam::Reset();
        Open();
        Path()->setText(c.path);
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        Press();
        FlushDeletes();
        ASSERT_FALSE(window_.isNull());
        EXPECT_TRUE(window_->isVisible());
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);  // no replace question first
        const ShownMessage& m = MessageBoxSeam::Shown()[0];
        EXPECT_EQ(m.icon, MsgIcon::Warning);
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("ページを作成できませんでした。") + c.reason))
            << m.text.toStdString();
        EXPECT_TRUE(m.text.endsWith(
            QStringLiteral("ファイル名を確かめてから、もう一度「作成」を押してください。")));
        window_->close();
        FlushDeletes();
    }
    EXPECT_EQ(ReadBytes(DiaryFile(QStringLiteral("20030514210709.drf"))), entry);
    // Only the entry from the start is listed, so the web.drf case left no new entry behind.
    EXPECT_EQ(diary_.EntryFiles(), QStringList{QStringLiteral("20030514210709.drf")});
}

TEST_F(FrmWebExportTest, AnEmptyDiaryIsToldAndNothingIsWritten) {
    Open();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Press();
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("まだ日記がない")));
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("mydiary-web.html"))));
    FlushDeletes();
    EXPECT_FALSE(window_.isNull());
}

TEST_F(FrmWebExportTest, EscapeAndCloseWriteNothing) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QString());
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    // The key goes to the title box, which has no use for Escape and passes it on to the window.
    QTest::keyClick(Title(), Qt::Key_Escape);
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
    Open();
    QTest::mouseClick(Close(), Qt::LeftButton);
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
    // The list is not reset between the two closings, so this covers both.
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("mydiary-web.html"))));
}

TEST_F(FrmWebExportTest, EnterInATextBoxPressesCreateWithTheInputMethodsTextTaken) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QString());
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    Path()->setText(QStringLiteral("web.html"));
    Title()->setText(QStringLiteral("旅"));
    Title()->setFocus();
    // A conversion still under way in the title when 作成 is clicked.
    QInputMethodEvent preedit(QStringLiteral("の記録"), {});
    // Preedit text is shown in the box but is not part of text() until it is committed. Read as it
    // stands, the title would be 旅; the page must have 旅の記録, so the conversion has to be taken in
    // before the title is read.
    QCoreApplication::sendEvent(Title(), &preedit);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Press();
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_TRUE(ReadBytes(DiaryFile(QStringLiteral("web.html")))
                    .contains(QStringLiteral("<title>旅の記録</title>").toUtf8()));

    // Return in the path box presses 作成 too.
    ASSERT_TRUE(QFile::remove(DiaryFile(QStringLiteral("web.html"))));
    // The page of the first half was removed above; had it stayed, the replace question would come
    // first and take the queued Ok.
    MessageBoxSeam::Reset();
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    Path()->setText(QStringLiteral("web.html"));
    Path()->setFocus();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::keyClick(Path(), Qt::Key_Return);
    EXPECT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_TRUE(QFile::exists(DiaryFile(QStringLiteral("web.html"))));
}

}  // namespace
