// The export dialog: its controls, its defaults at every opening, the keys
// it answers, and what "生成" writes and tells.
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
#include <memory>

#include "diary/text/cp932.h"
#include "export/frm_output.h"
#include "shell/window_services.h"
#include "tests/export_dialog/export_window_test.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// The adjacent literals join into one string with no line breaks, so the label must hold the text
// as a single run and leave the line breaking to its word wrap.
const QString kExplanation = QStringLiteral(
    "日記をHTML形式のファイルで保存することで、ブラウザから日記をみることが可能になります。"
    "ここで生成したHTMLファイルをFTPソフトなどを使ってサーバーにアップロードすると"
    "世界中のどこからでも日記を見ることが可能になります!");

using FrmOutputTest = ExportWindowTest<FrmOutput>;

// Pins the layout in pixels. Size, minimum and maximum are all 402 by 307, which is what keeps the
// window from being resized. A deliberate move of a control has to be repeated in the numbers
// here.
TEST_F(FrmOutputTest, EveryControlAtItsPlaceWithItsText) {
    Open();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("公開用HTML作成"));
    EXPECT_EQ(window_->size(), QSize(402, 307));
    EXPECT_EQ(window_->minimumSize(), QSize(402, 307));
    EXPECT_EQ(window_->maximumSize(), QSize(402, 307));
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window_->testAttribute(Qt::WA_DeleteOnClose));

    // Each geometry is relative to the label's parent. lblAbout sits in the frame at (12, 64), so
    // its (12, 20) is (24, 84) in the window.
    const struct {
        const char* name;
        QRect geometry;
        QString text;
    } labels[] = {
        {"lblPath", {12, 12, 77, 17}, QStringLiteral("ファイル名")},
        {"lblTitle", {12, 40, 77, 17}, QStringLiteral("タイトル")},
        {"lblAbout", {12, 20, 357, 53}, kExplanation},
    };
    for (const auto& l : labels) {
        // Child searches by object name and yields null when nothing matches. The ASSERT ends the
        // test there, before the pointer is used.
        auto* label = Child<QLabel>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->geometry(), l.geometry) << l.name;
        EXPECT_EQ(label->text(), l.text) << l.name;
    }
    auto* frame = Child<QGroupBox>("fraAbout");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), QRect(12, 64, 381, 189));
    EXPECT_EQ(frame->title(), QStringLiteral("HTML化ってなに？"));
    // findChild looks through nested widgets too, so finding lblAbout does not show where it
    // lives; the parent is checked separately.
    EXPECT_EQ(Child<QLabel>("lblAbout")->parentWidget(), frame);
    EXPECT_TRUE(Child<QLabel>("lblAbout")->wordWrap());

    ASSERT_NE(Path(), nullptr);
    ASSERT_NE(Title(), nullptr);
    ASSERT_NE(OK(), nullptr);
    EXPECT_EQ(Path()->geometry(), QRect(76, 8, 317, 21));
    EXPECT_EQ(Title()->geometry(), QRect(76, 36, 317, 21));
    EXPECT_EQ(OK()->geometry(), QRect(154, 272, 93, 25));
    EXPECT_EQ(OK()->text(), QStringLiteral("生成"));
    EXPECT_TRUE(OK()->isDefault());

    // White everywhere the controls leave free, inside the frame too.
    const QImage shot = window_->grab().toImage();
    // The frame covers x 12 to 392 and y 64 to 252. The first three points lie outside it, (200,
    // 262) in the gap above the button, and the last two lie inside it, below the explanation
    // label, which ends at y 136.
    for (QPoint p :
         {QPoint(5, 5), QPoint(200, 262), QPoint(395, 300), QPoint(200, 200), QPoint(30, 240)}) {
        // The mask drops the alpha byte, so only red, green and blue are compared.
        EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, 0xFFFFFFu) << p.x() << "," << p.y();
    }
}

// The first pass leaves other values in both boxes before closing, so the second pass fails if a
// window hands its last path or title on to the next one.
TEST_F(FrmOutputTest, EveryOpeningStartsFromTheDefaults) {
    for (int opening = 0; opening < 2; ++opening) {
        Open();
        EXPECT_EQ(Path()->text(), diary_.store.FolderPrefix() + QStringLiteral("mydiary.html"));
        EXPECT_TRUE(Path()->text().endsWith(QStringLiteral("/diary/mydiary.html")));
        EXPECT_EQ(Title()->text(), QStringLiteral("日記帳"));
        Path()->setText(QStringLiteral("other.html"));
        Title()->setText(QStringLiteral("別の題"));
        window_->close();
        // close() only schedules the deletion of a delete-on-close window. The pending deletes
        // have to run before the QPointer can turn null.
        FlushDeletes();
        EXPECT_TRUE(window_.isNull());
    }
    // Opening, editing and closing alone must write no page, neither under the default name nor
    // under the typed one.
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("other.html"))));
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("mydiary.html"))));
}

// The order differs from the one on screen: from the path, Tab goes to the button before the
// title. Each list ends at the path again, so the backward walk starts where the forward one did.
TEST_F(FrmOutputTest, TabGoesPathButtonTitle) {
    Open();
    // Keyboard focus is only reported for an active window, so focusWidget() means nothing before
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    EXPECT_EQ(QApplication::focusWidget(), Path());
    QWidget* const forward[] = {OK(), Title(), Path()};
    for (QWidget* next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    QWidget* const backward[] = {Title(), OK(), Path()};
    for (QWidget* next : backward) {
        // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

// Goes through a real QMessageBox instead of a queued answer, to see the state of the dialog while
// the message is up. A bare file name must land in the diary folder, yet the message repeats it as
// typed, without the folder.
TEST_F(FrmOutputTest, RelativePathWritesIntoTheDiaryFolderAndIsShownAsTyped) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"),
             QStringLiteral("散歩した。"));
    Open();
    Path()->setText(QStringLiteral("mydiary2.html"));
    Title()->setText(QStringLiteral("私の日記"));

    // A real box: the dialog must still be open while the message is up.
    bool found = false;
    bool openWhileShown = false;
    QString text;
    QString icon;
    // Set up before Press, because the box appears and is answered while the click is still being
    // handled. The callback only copies what it sees into locals; the checks follow once Press has
    // returned.
    WhenShown<QMessageBox> answer([&](QMessageBox* box) {
        found = true;
        // window_ is a QPointer, so a dialog already deleted gives false here rather than a
        // dangling access.
        openWhileShown = window_ && window_->isVisible();
        text = box->text();
        icon = box->icon() == QMessageBox::Information ? QStringLiteral("information")
                                                       : QStringLiteral("other");
        box->buttons().constFirst()->click();
    });
    Press();

    ASSERT_TRUE(found);
    EXPECT_EQ(text, QStringLiteral("mydiary2.htmlを生成しました。"));
    EXPECT_EQ(icon, QStringLiteral("information"));
    EXPECT_TRUE(openWhileShown);
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());

    const QByteArray page = ReadBytes(DiaryFile(QStringLiteral("mydiary2.html")));
    // The page is compared as CP932 bytes, matching the charset it declares, with CRLF line ends.
    // The title stands on a line of its own inside TITLE.
    EXPECT_TRUE(page.startsWith(
        EncodeCp932(
            QStringLiteral("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                           "charset=Shift_JIS\"><TITLE>\r\n私の日記\r\n"))
            .bytes))
        << page.left(60).toStdString();
    EXPECT_TRUE(page.contains(EncodeCp932(QStringLiteral("■晴れ</B>")).bytes));
    EXPECT_TRUE(page.contains(EncodeCp932(QStringLiteral("<TR><TD>散歩した。\r\n")).bytes));
}

TEST_F(FrmOutputTest, SuccessMessageHasNoCaptionOfItsOwn) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QString());
    Open();
    // Read before Press, since a successful export closes the dialog and its path box goes with
    // it.
    const QString typed = Path()->text();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Press();
    // Stops the test when nothing was shown, so that the index below stays in range.
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    const ShownMessage& m = MessageBoxSeam::Shown()[0];
    EXPECT_EQ(m.text, typed + QStringLiteral("を生成しました。"));
    EXPECT_TRUE(m.caption.isEmpty());
    EXPECT_EQ(m.icon, MsgIcon::Information);
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
    EXPECT_TRUE(QFile::exists(DiaryFile(QStringLiteral("mydiary.html"))));
}

// One focus position and key. PrintTo makes gtest print the case's name in failures instead of the
// raw bytes of the struct.
struct EnterCase {
    const char* name;
    const char* focus;
    Qt::Key key;
    friend void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added to
// make GetParam available.
class FrmOutputEnterTest : public FrmOutputTest, public ::testing::WithParamInterface<EnterCase> {};

// The button is the dialog's default, so Enter in a text box must act like a click on it. Exactly
// one message is expected: a key handled by both the box and the button would export twice.
TEST_P(FrmOutputEnterTest, EnterPressesGenerateFromAnywhere) {
    const EnterCase& c = GetParam();
    AddEntry(QStringLiteral("20030101080000"), QStringLiteral("元日"), QStringLiteral("初詣"));
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    QWidget* target = Child<QWidget>(c.focus);
    target->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), target);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::keyClick(target, c.key);
    FlushDeletes();
    EXPECT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_TRUE(QFile::exists(DiaryFile(QStringLiteral("mydiary.html"))));
    EXPECT_TRUE(window_.isNull());
}

// Qt tells the main Return key from the keypad's Enter, so both are tried.
INSTANTIATE_TEST_SUITE_P(Keys, FrmOutputEnterTest,
                         ::testing::Values(EnterCase{"ReturnInTitle", "txtTitle", Qt::Key_Return},
                                           EnterCase{"EnterInTitle", "txtTitle", Qt::Key_Enter},
                                           EnterCase{"ReturnInPath", "txtPath", Qt::Key_Return},
                                           EnterCase{"ReturnOnButton", "cmdOK", Qt::Key_Return}),
                         CaseName());

// Tries both the click and the Return key on an empty diary. Pending deletes are run before the
// checks, so a close that was merely scheduled would show up as a null window_.
TEST_F(FrmOutputTest, WithNoEntriesNothingHappensAndTheDialogStays) {
    Open();
    Press();
    QTest::keyClick(Title(), Qt::Key_Return);
    FlushDeletes();
    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("mydiary.html"))));
}

TEST_F(FrmOutputTest, AnUnwritablePathIsReportedAndTheDialogStays) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QString());
    // A page under a plain file cannot be created, not even by root; nor can
    // one where a folder of that name stands.
    QFile blocker(diary_.dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Puts a folder exactly where the relative path "page.html" leads, inside the diary folder.
    ASSERT_TRUE(QDir(diary_.dir.path()).mkpath(QStringLiteral("diary/page.html")));
    // Each reason is only the start of the expected explanation, as the check uses startsWith. A
    // path of two spaces counts as no file name at all.
    const struct {
        const char* what;
        QString path;
        QString reason;
    } cases[] = {
        {"under a plain file", blocker.fileName() + QStringLiteral("/page.html"),
         QStringLiteral("保存先のフォルダーが見つかりません")},
        {"a folder of that name", QStringLiteral("page.html"),
         QStringLiteral("同じ名前のフォルダーがあります")},
        {"no file name", QStringLiteral("  "), QStringLiteral("ファイル名が入力されていません")},
        {"an entry's name in the diary folder", QStringLiteral("page.drf"),
         QStringLiteral("日記フォルダーの中に「.drf」で終わる名前のファイルを作ると")},
    };
    const QString statement = QStringLiteral("HTMLファイルを作成できませんでした。");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the messages of the previous case, so that one shown message per pass can be
        // expected.
        MessageBoxSeam::Reset();
        Open();
        Path()->setText(c.path);
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        Press();
        FlushDeletes();

        ASSERT_FALSE(window_.isNull());
        EXPECT_TRUE(window_->isVisible());
        // The rejected path stays in the box as typed, ready to be corrected.
        EXPECT_EQ(Path()->text(), c.path);
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
        const ShownMessage& m = MessageBoxSeam::Shown()[0];
        EXPECT_FALSE(m.text.contains(QStringLiteral("を生成しました。")));
        EXPECT_NE(m.icon, MsgIcon::Information);
        // The box says once that the page could not be written, then why.
        EXPECT_TRUE(m.text.startsWith(statement + c.reason)) << m.text.toStdString();
        // The opening statement already contains this phrase once, so a reason that repeated it
        // would bring the count to 2.
        EXPECT_EQ(m.text.count(QStringLiteral("できませんでした")), 1) << m.text.toStdString();
        // Open overwrites window_, and TearDown closes only the window held there, so each pass
        // has to close its own.
        window_->close();
        FlushDeletes();
    }
    // Entries are stored as .drf files, so a page of that name would sit among them; the refusal
    // must leave no such file behind.
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("page.drf"))));
}

// The listing is fixed when the window opens. The second entry reaches the store afterwards, so
// its title must be missing from the page while the first one's is there.
TEST_F(FrmOutputTest, ExportsTheListingReadAtOpening) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("前からの日記"), QString());
    Open();
    EXPECT_EQ(window_->Listing(), QStringList{QStringLiteral("20030514210709.drf")});
    // Added while the dialog is open: left out of this export.
    AddEntry(QStringLiteral("20030515210709"), QStringLiteral("あとの日記"), QString());
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Press();
    const QByteArray page = ReadBytes(DiaryFile(QStringLiteral("mydiary.html")));
    EXPECT_TRUE(page.contains(EncodeCp932(QStringLiteral("前からの日記")).bytes));
    EXPECT_FALSE(page.contains(EncodeCp932(QStringLiteral("あとの日記")).bytes));
}

// A QDialog closes on Escape by default; here the key must be swallowed whichever control has the
// focus.
TEST_F(FrmOutputTest, EscapeDoesNothingAndTheCloseBoxWritesNothing) {
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QString());
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it.
    for (QWidget* w : {static_cast<QWidget*>(Path()), static_cast<QWidget*>(OK()),
                       static_cast<QWidget*>(Title())}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Escape);
    }
    FlushDeletes();
    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(window_->isVisible());

    window_->close();  // what the close box does
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
    EXPECT_FALSE(QFile::exists(DiaryFile(QStringLiteral("mydiary.html"))));
}

// A conversion still under way in a text box when 生成 is clicked: the page
// is written with the text the box shows.
struct PendingCase {
    const char* name;
    // Object name of the text box that holds the unfinished conversion.
    const char* box;
    QString before;  // the box's text; the conversion is under way at its end
                     // (the path is "mydiary.html" unless the box is the path)
    QString pending;
    // Also the start of the expected message, since the path is shown as typed.
    QString pageFile;      // in the diary folder
    QByteArray pageTitle;  // the page's TITLE element
    friend void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }
};

class FrmOutputPendingTest : public FrmOutputTest,
                             public ::testing::WithParamInterface<PendingCase> {};

// QLineEdit::text() leaves out text still being converted, so an export that simply read the boxes
// would lose it. With "旅" in the title and "の記録" pending, the page must say "旅の記録".
TEST_P(FrmOutputPendingTest, TextStillInTheInputMethodIsExported) {
    const PendingCase& c = GetParam();
    AddEntry(QStringLiteral("20030514210709"), QStringLiteral("晴れ"), QString());
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    // Comes before the box is filled, so that the path case can replace it with its own text.
    Path()->setText(QStringLiteral("mydiary.html"));
    auto* box = Child<QLineEdit>(c.box);
    box->setText(c.before);
    box->setFocus();
    // Carries preedit text but no commit string, so the conversion is still open when the button
    // is clicked.
    QInputMethodEvent preedit(c.pending, {});
    QCoreApplication::sendEvent(box, &preedit);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Press();

    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text.toStdString(),
              (c.pageFile + QStringLiteral("を生成しました。")).toStdString());
    const QByteArray page = ReadBytes(DiaryFile(c.pageFile));
    EXPECT_TRUE(page.contains(c.pageTitle)) << page.left(120).toStdString();
}

// In the path case "日記" and the pending "帳.html" make the file name "日記帳.html", while the title
// keeps its default, 日記帳.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FrmOutputPendingTest,
    ::testing::Values(
        PendingCase{"InTheTitle", "txtTitle", QStringLiteral("旅"), QStringLiteral("の記録"),
                    QStringLiteral("mydiary.html"),
                    EncodeCp932(QStringLiteral("<TITLE>\r\n旅の記録\r\n</TITLE>")).bytes},
        PendingCase{"InThePath", "txtPath", QStringLiteral("日記"), QStringLiteral("帳.html"),
                    QStringLiteral("日記帳.html"),
                    EncodeCp932(QStringLiteral("<TITLE>\r\n日記帳\r\n</TITLE>")).bytes}),
    CaseName());

}  // namespace
