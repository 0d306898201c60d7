#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <functional>

#include "diary/text/cp932.h"
#include "shell/window_services.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/window_test_support.h"

namespace {

const QString kAsk = QStringLiteral("日付：2003/05/14 21:07\r\n題名：無題\r削除しますか？");
const QString kDone = QStringLiteral("日付：2003/05/14 21:07\r\n題名：無題\r削除しました。");

}  // namespace

class DeleteCommandTest : public MainWindowTest {
  protected:
    // Three entries; the middle one (EntryList index 1) is dated
    // 2003/05/14 21:07 and titled 無題, and is selected.
    FrmMain& OpenWithSelection() {
        selectedName_ = OpenWithMiddleSelected(QStringLiteral("消す本文"));
        return Window();
    }
    QString selectedName_;
};

TEST_F(DeleteCommandTest, AnsweredNoDeletesNothingAndClearsTheSelection) {
    FrmMain& w = OpenWithSelection();
    const QImage before = w.Picture().copy();
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    w.RunToolbarCommand(1);

    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    const ShownMessage& ask = MessageBoxSeam::Shown()[0];
    EXPECT_EQ(ask.text, kAsk);
    EXPECT_TRUE(ask.caption.isEmpty());
    EXPECT_EQ(ask.icon, MsgIcon::None);
    EXPECT_EQ(ask.buttons, MsgButtons::YesNo);

    EXPECT_TRUE(QFile::exists(EntryPath(selectedName_)));
    EXPECT_EQ(w.State().selectedIndex, -1);
    EXPECT_EQ(w.Entries().Count(), 3);
    // The preview keeps showing the entry until the next full repaint.
    EXPECT_EQ(w.Picture(), before);
    EXPECT_EQ(w.Controls().txtView->toPlainText(), QStringLiteral("消す本文\n"));
    w.PaintMainWindow();
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("Welcome"));
    EXPECT_EQ(w.Controls().txtView->toPlainText(), QStringLiteral("消す本文\n"));
}

TEST_F(DeleteCommandTest, AnsweredYesDeletesAndConfirms) {
    FrmMain& w = OpenWithSelection();
    const QImage caption = w.Picture().copy(230, 80, 370, 21);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    w.RunToolbarCommand(1);

    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kAsk);
    const ShownMessage& done = MessageBoxSeam::Shown()[1];
    EXPECT_EQ(done.text, kDone);
    EXPECT_TRUE(done.caption.isEmpty());
    EXPECT_EQ(done.icon, MsgIcon::Information);
    EXPECT_EQ(done.buttons, MsgButtons::Ok);

    EXPECT_FALSE(QFile::exists(EntryPath(selectedName_)));
    EXPECT_EQ(w.State().selectedIndex, -1);
    // The list is redrawn without the entry, and the preview no longer
    // shows it: Welcome and an empty text, as a full repaint draws them.
    EXPECT_EQ(w.Entries().Count(), 2);
    EXPECT_TRUE(ListRowShows(PicList(), 0, QStringLiteral("新しい"),
                             QStringLiteral("2003/05/15 09:00"), w.State().hotIndex == 0));
    EXPECT_TRUE(ListRowShows(PicList(), 1, QStringLiteral("古い"),
                             QStringLiteral("2003/05/13 09:00"), w.State().hotIndex == 1));
    EXPECT_TRUE(ListRowBlank(PicList(), 2));
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("Welcome"));
    EXPECT_NE(w.Picture().copy(230, 80, 370, 21), caption);
    const QImage shown = w.Picture().copy();
    w.PaintMainWindow();
    EXPECT_EQ(w.Picture(), shown);
    EXPECT_EQ(w.Controls().txtView->toPlainText(), QString());
}

TEST_F(DeleteCommandTest, NothingSelectedShowsNoBoxButRescans) {
    AddEntries(2);
    FrmMain& w = OpenWindow();
    AddEntry(TimeOf(10), QStringLiteral("後から"), QString());
    w.RunToolbarCommand(1);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
    EXPECT_EQ(w.State().selectedIndex, -1);
    EXPECT_EQ(w.Entries().Count(), 3);
    EXPECT_TRUE(
        ListRowShows(PicList(), 0, QStringLiteral("後から"), DateOf(10), w.State().hotIndex == 0));
}

TEST_F(DeleteCommandTest, FailedDeletionSaysSoAndShowsNoSuccess) {
    FrmMain& w = OpenWithSelection();
    // Put a folder with content where the entry file was: no one can delete
    // it as a file, not even the superuser.
    const QString path = EntryPath(selectedName_);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    w.RunToolbarCommand(1);

    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    const ShownMessage& failed = MessageBoxSeam::Shown()[1];
    EXPECT_EQ(failed.icon, MsgIcon::Warning);
    EXPECT_EQ(failed.buttons, MsgButtons::Ok);
    EXPECT_TRUE(failed.text.startsWith(QStringLiteral("日付：2003/05/14 21:07\r\n題名：無題\r")));
    EXPECT_FALSE(failed.text.contains(QStringLiteral("削除しました。")));
    // The box says that the entry could not be deleted, and why.
    const QString statement = QStringLiteral("削除できませんでした。");
    const qsizetype at = failed.text.indexOf(statement);
    ASSERT_GE(at, 0) << failed.text.toStdString();
    EXPECT_FALSE(failed.text.mid(at + statement.size()).trimmed().isEmpty())
        << failed.text.toStdString();
    EXPECT_EQ(w.State().selectedIndex, -1);
    EXPECT_EQ(w.Entries().Count(), 2);  // a folder is no entry
}

TEST_F(DeleteCommandTest, DeletingBelowRowsPerPageWhileScrolledResetsTheList) {
    AddEntries(6);
    FrmMain& w = OpenWindow();
    QScrollBar* scroll = w.Controls().vsbList;
    scroll->setValue(2);
    ASSERT_EQ(w.State().scrollTop, 2);
    struct After {
        int count, value, maximum;
        bool enabled;
    };
    // Each round deletes the entry in the top row: k 3, then k 4, then k 5.
    const After rounds[] = {{5, 1, 1, true}, {4, 0, 0, true}, {3, 0, 0, false}};
    for (const After& a : rounds) {
        PressListRow(0);
        ASSERT_NE(w.State().selectedIndex, -1);
        MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        w.RunToolbarCommand(1);
        EXPECT_EQ(w.Entries().Count(), a.count);
        EXPECT_EQ(scroll->value(), a.value) << "with " << a.count << " entries";
        EXPECT_EQ(w.State().scrollTop, a.value);
        EXPECT_EQ(scroll->maximum(), a.maximum);
        EXPECT_EQ(scroll->isEnabled(), a.enabled);
    }
    // The list starts again at the newest entry left.
    EXPECT_TRUE(ListRowShows(PicList(), 0, TitleOf(2), DateOf(2), w.State().hotIndex == 0));
    EXPECT_EQ(MessageBoxSeam::PendingAnswers(), 0);
}

TEST_F(DeleteCommandTest, DeleteActsOnTheSelectedEntryAfterANewEntry) {
    // A save while an entry is selected moves every entry one index on; the
    // selection moves with its entry, so the delete asks about the entry the
    // preview shows, and deletes that one.
    FrmMain& w = OpenWithSelection();
    w.SetNewEntryOpener([&] {
        AddEntry(QDateTime(QDate(2003, 5, 16), QTime(9, 0, 0)), QStringLiteral("最新"), QString());
    });
    w.RunToolbarCommand(0);
    ASSERT_EQ(w.State().selectedIndex, 2);
    EXPECT_EQ(w.SelectedName(), selectedName_);
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("2003/05/14 21:07 - 無題"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    w.RunToolbarCommand(1);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kAsk);
    EXPECT_FALSE(QFile::exists(EntryPath(selectedName_)));
    EXPECT_EQ(w.Entries().Count(), 3);
}

// What another program does to the diary folder while the confirmation box
// is open, and what the user must be told once Yes is answered.
struct RescanCase {
    const char* name;
    std::function<void(const QString& folder, const QString& confirmed)> meanwhile;
    QStringList titlesLeft;  // newest first
    bool deleted;            // the confirmed entry is the one that goes
    QString reason;          // part of the warning when nothing is deleted
    friend void PrintTo(const RescanCase& c, std::ostream* os) { *os << c.name; }
};

void WriteForeignEntry(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(EncodeCp932(text).bytes), EncodeCp932(text).bytes.size());
}

class DeleteRescanTest : public DeleteCommandTest,
                         public ::testing::WithParamInterface<RescanCase> {};

// A resize of the main window rescans the list while the real confirmation
// box is open; the answer Yes then deletes the file the box named, as the
// box showed it, or nothing.
TEST_P(DeleteRescanTest, YesDeletesOnlyTheConfirmedEntry) {
    const RescanCase& c = GetParam();
    FrmMain& w = OpenWithSelection();
    bool answered = false;
    WhenShown<QMessageBox> answer([&](QMessageBox* box) {
        c.meanwhile(diary_.DiaryPath(), selectedName_);
        ResizeClient(640, 520);
        // The list now holds the folder as it is: the confirmed entry is no
        // longer the one at the selected index.
        EXPECT_NE(w.Entries().NameAt(1) + w.Entries().TitleAt(1),
                  selectedName_ + QStringLiteral("無題"));
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == QStringLiteral("はい")) {
                answered = true;
                b->click();
            }
        }
    });
    w.RunToolbarCommand(1);
    ASSERT_TRUE(answered);

    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kAsk);
    const ShownMessage& told = MessageBoxSeam::Shown()[1];
    EXPECT_TRUE(told.text.startsWith(QStringLiteral("日付：2003/05/14 21:07\r\n題名：無題\r")))
        << told.text.toStdString();
    if (c.deleted) {
        EXPECT_EQ(told.text, kDone);
        EXPECT_EQ(told.icon, MsgIcon::Information);
        EXPECT_FALSE(QFile::exists(EntryPath(selectedName_)));
    } else {
        EXPECT_EQ(told.icon, MsgIcon::Warning);
        EXPECT_FALSE(told.text.contains(QStringLiteral("削除しました。")));
        EXPECT_TRUE(told.text.contains(QStringLiteral("削除できませんでした。")))
            << told.text.toStdString();
        EXPECT_TRUE(told.text.contains(c.reason)) << told.text.toStdString();
    }
    // Every other file is as the other program left it.
    EXPECT_EQ(diary_.EntryFiles().size(), c.titlesLeft.size());
    QStringList titles;
    for (int i = 0; i < w.Entries().Count(); ++i) {
        titles << w.Entries().TitleAt(i);
    }
    EXPECT_EQ(titles.join(u'/').toStdString(), c.titlesLeft.join(u'/').toStdString());
    EXPECT_EQ(w.State().selectedIndex, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, DeleteRescanTest,
    ::testing::Values(
        RescanCase{"ANewerEntryAdded",
                   [](const QString& folder, const QString&) {
                       WriteForeignEntry(folder + QStringLiteral("/20030516090000.drf"),
                                         QStringLiteral("最新\r\n\r\n"));
                   },
                   {QStringLiteral("最新"), QStringLiteral("新しい"), QStringLiteral("古い")},
                   true,
                   {}},
        RescanCase{"TheNewestRemoved",
                   [](const QString& folder, const QString&) {
                       ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/20030515090000.drf")));
                   },
                   {QStringLiteral("古い")},
                   true,
                   {}},
        RescanCase{"TheConfirmedEntryRemoved",
                   [](const QString& folder, const QString& confirmed) {
                       ASSERT_TRUE(QFile::remove(folder + u'/' + confirmed));
                   },
                   {QStringLiteral("新しい"), QStringLiteral("古い")},
                   false,
                   QStringLiteral("すでに削除されています")},
        RescanCase{"TheConfirmedEntryRewritten",
                   [](const QString& folder, const QString& confirmed) {
                       WriteForeignEntry(folder + u'/' + confirmed,
                                         QStringLiteral("書き直した\r\n別の本文\r\n"));
                   },
                   {QStringLiteral("新しい"), QStringLiteral("書き直した"), QStringLiteral("古い")},
                   false,
                   QStringLiteral("ほかのプログラムで変更されています")}),
    CaseName());
