// An entry for another day: Ctrl+D in the new entry window opens the date
// and time chooser; the date bar and its tool tip show the choice, and 書く
// names the entry from it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimeEdit>
#include <QToolTip>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "diary/store/entry_edit.h"
#include "entry_window/entry_drawing.h"
#include "entry_window/frm_add.h"
#include "entry_window/frm_when.h"
#include "entry_window/save_messages.h"
#include "shell/window_services.h"
#include "tests/support/local_zone.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// Drives a real FrmAdd window with synthetic keys, clicks and tool tip events, then checks its
// state, its pixels, the message boxes shown and the files left in a temporary diary. A test opens
// the window for a new or an existing entry, goes through Choose, queues the answers to the coming
// message boxes and only then clicks with Write. FlushDeletes follows a click so that a closed
// window is really deleted and window_ turns null. Pixels are compared without their alpha byte,
// which Rgb masks off.
QRgb Rgb(QRgb c) {
    return c & 0xFFFFFF;
}

class AnotherDayTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // After a successful save the window has already deleted itself and the QPointer is null,
        // so only a window left open is closed here.
        if (window_) {
            window_->close();
        }
        // Pending deletions run now, while diary_ still exists, because the window was built on
        // diary_.services.
        FlushDeletes();
    }
    FrmAdd& Open() {
        window_ = new FrmAdd(
            diary_.services, [] {}, nullptr);
        Show();
        return *window_;
    }
    FrmAdd& OpenEditing(const QString& name) {
        const EditableEntry entry = ReadEntryForEdit(diary_.store, name);
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not
        // compile in a function that returns a reference.
        EXPECT_TRUE(entry.ok);
        window_ = new FrmAdd(
            diary_.services, entry, [](const QString&) {}, nullptr);
        Show();
        return *window_;
    }
    void Show() {
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    // Ctrl+D, then in the chooser the date and time, and a key: Enter or
    // Escape. Gives whether the chooser showed.
    bool Choose(const QDate& date, const QTime& time, Qt::Key key = Qt::Key_Return) {
        // Shortcuts answer in the active window only.
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
        // The handler has to be in place before Ctrl+D is sent, since the result is read straight
        // after the key click with no further wait.
        WhenShown<FrmWhen> shown([&](FrmWhen* when) {
            when->findChild<QDateEdit*>(QStringLiteral("dateBox"))->setDate(date);
            when->findChild<QTimeEdit*>(QStringLiteral("timeBox"))->setTime(time);
            // Setting the boxes does not move the focus, so the key goes to whichever widget of
            // the chooser holds it.
            QTest::keyClick(QApplication::focusWidget(), key);
        });
        QTest::keyClick(window_->findChild<QLineEdit*>(QStringLiteral("titleBox")), Qt::Key_D,
                        Qt::ControlModifier);
        FlushDeletes();
        // False means that Ctrl+D opened no chooser, and date and time were then never used; the
        // test of an edited entry relies on this.
        return shown.Ran();
    }
    QString DateBarTip() {
        // Tool tips show over the active window only.
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
        QToolTip::hideText();
        // This point lies within the columns and rows that DateBarShows compares, so it is on the
        // date bar.
        const QPoint at(200, 96);
        QHelpEvent help(QEvent::ToolTip, at, window_->mapToGlobal(at));
        QCoreApplication::sendEvent(window_, &help);
        // sendEvent returns after the window has handled the event, so the tip can be read at
        // once; an empty string stands for no tip.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // Whether the date bar shows text as DrawFieldText draws it.
    bool DateBarShows(const QString& text) {
        DrawingSurface reference;
        // With the same size as the window, one pair of coordinates serves both pictures.
        reference.resize(FrmAdd::kWidth, FrmAdd::kHeight);
        DrawFieldText(reference, 103, 80, text);
        // Rows 86 to 102 are 6 to 22 below the bar's top at 80, between its rail lines (rows 2 to
        // 5 and 23 to 31), so only text on white is compared. The columns run on past the date, so
        // leftovers of a longer text would also fail.
        for (int y = 86; y < 103; ++y) {
            for (int x = 103; x < 300; ++x) {
                if (Rgb(window_->PixelAt(x, y)) != Rgb(reference.PixelAt(x, y))) {
                    return false;
                }
            }
        }
        return true;
    }
    void Write() {
        // The middle of the first button's face: the face starts 32 right of the row's origin and
        // is 62 by 32, so 32 + 31 = 63 and 32 / 2 = 16. With the origin at (180, 387) the click
        // lands on (243, 403).
        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier,
                          QPoint(window_->RowLeft() + 63, window_->RowTop() + 16));
    }

    TempDiary diary_;
    QPointer<FrmAdd> window_;
};

TEST_F(AnotherDayTest, TheChosenMomentNamesTheEntryAndLastTimeIsTheSave) {
    Open();
    EXPECT_TRUE(DateBarShows(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
    EXPECT_EQ(DateBarTip(), QString());
    ASSERT_TRUE(Choose(QDate(2003, 5, 14), QTime(21, 7)));
    // Asserted first, because the next line dereferences the optional.
    ASSERT_TRUE(window_->ChosenWhen().has_value());
    EXPECT_EQ(*window_->ChosenWhen(), QDateTime(QDate(2003, 5, 14), QTime(21, 7)));
    EXPECT_TRUE(DateBarShows(QStringLiteral("2003/05/14")));
    EXPECT_FALSE(DateBarShows(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
    // The bar shows only the date, so the tip is where the chosen time can be seen.
    EXPECT_EQ(DateBarTip(), QStringLiteral("時刻: 21:07 (Ctrl+D で変更)"));

    // The name is taken: the next free second.
    ASSERT_TRUE(diary_.store
                    .WriteEntryAt(QDateTime(QDate(2003, 5, 14), QTime(21, 7)),
                                  QStringLiteral("先客"), QStringLiteral("本文\r\n"))
                    .ok);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    // Taken a second early to leave a margin, as the stored last time has whole seconds only.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Write();
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
    // 21:07:00 belongs to the entry written above, so the new one becomes 21:07:01 and the older
    // file stays.
    EXPECT_EQ(diary_.EntryFiles(), (QStringList{QStringLiteral("20030514210700.drf"),
                                                QStringLiteral("20030514210701.drf")}));
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kSaveSucceeded);
    const QDateTime last =
        QDateTime::fromString(diary_.LastTime(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // The lower bound is cut to whole seconds like the stored text. Both bounds lie around now, so
    // a last time taken from the chosen day in 2003 would fail.
    EXPECT_GE(last, QDateTime(before.date(), QTime(before.time().hour(), before.time().minute(),
                                                   before.time().second())));
    EXPECT_LE(last, QDateTime::currentDateTime());
}

TEST_F(AnotherDayTest, EscapeInTheChooserChangesNothing) {
    Open();
    // A press on the date bar opens nothing.
    {
        // Should a chooser open after all, this handler closes it, so the test fails instead of
        // waiting on an open window.
        WhenShown<FrmWhen> shown([](FrmWhen* when) { CloseWindow(when); });
        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, QPoint(200, 96));
        // Leaves time for a chooser that would open through a queued event.
        QTest::qWait(50);
        EXPECT_FALSE(shown.Ran());
    }
    ASSERT_TRUE(Choose(QDate(2003, 5, 14), QTime(21, 7), Qt::Key_Escape));
    EXPECT_FALSE(window_->ChosenWhen().has_value());
    EXPECT_TRUE(DateBarShows(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
    // A second choice starts from the first.
    ASSERT_TRUE(Choose(QDate(2010, 1, 2), QTime(6, 5)));
    // Stays invalid if the handler below never runs, and the comparison with the first choice then
    // fails.
    QDateTime startedAt;
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    WhenShown<FrmWhen> shown([&](FrmWhen* when) {
        startedAt = when->Chosen();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QTest::keyClick(window_->findChild<QLineEdit*>(QStringLiteral("titleBox")), Qt::Key_D,
                    Qt::ControlModifier);
    EXPECT_EQ(startedAt, QDateTime(QDate(2010, 1, 2), QTime(6, 5)));
    // Escape keeps the earlier choice; it does not reset the window to today.
    EXPECT_EQ(*window_->ChosenWhen(), QDateTime(QDate(2010, 1, 2), QTime(6, 5)));
}

TEST_F(AnotherDayTest, AFutureMomentIsAskedAboutFirst) {
    Open();
    // Counted from today, so the moment lies ahead whenever the test runs.
    const QDate later = QDate::currentDate().addYears(1);
    ASSERT_TRUE(Choose(later, QTime(9, 0)));
    // No: nothing is written, the window stays with its texts.
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    Write();
    FlushDeletes();
    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());
    // Exactly one box: the question alone, with no success message after the No.
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.startsWith(
        later.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 09:00 はまだ来ていない")))
        << MessageBoxSeam::Shown()[0].text.toStdString();
    EXPECT_EQ(diary_.LastTime(), TempDiary::kAbsent);

    // Answers are used in the order queued: Yes for the question about the future, then Ok for the
    // success message.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Write();
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
    EXPECT_EQ(diary_.EntryFiles(), QStringList{later.toString(QStringLiteral("yyyyMMdd")) +
                                               QStringLiteral("090000.drf")});
    // Shown still holds the question from the first attempt, so the newest box is taken from the
    // back.
    EXPECT_EQ(MessageBoxSeam::Shown().back().text, kSaveSucceeded);
}

TEST_F(AnotherDayTest, ATimeInTheDaylightSavingGapMovesPastIt) {
    // Set before the window opens, so that everything it does with local time uses this zone.
    const LocalZone berlin("Europe/Berlin");
    Open();
    // On this day Berlin's clocks jump from 02:00 to 03:00, so 02:30 does not exist; the entry is
    // named an hour on, 03:30.
    ASSERT_TRUE(Choose(QDate(2024, 3, 31), QTime(2, 30)));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Write();
    FlushDeletes();
    EXPECT_EQ(diary_.EntryFiles(), QStringList{QStringLiteral("20240331033000.drf")});
}

TEST_F(AnotherDayTest, AnEditKeepsItsNameAndDate) {
    // The seconds are not zero on purpose: a name rebuilt from hours and minutes alone would end
    // in 00 and differ from this one.
    const WriteResult written =
        diary_.store.WriteEntryAt(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)),
                                  QStringLiteral("晴れ"), QStringLiteral("本文\r\n"));
    ASSERT_TRUE(written.ok);
    OpenEditing(written.fileName);
    EXPECT_FALSE(Choose(QDate(2010, 1, 2), QTime(6, 5)));
    EXPECT_FALSE(window_->ChosenWhen().has_value());
    EXPECT_TRUE(DateBarShows(QStringLiteral("2003/05/14")));
    EXPECT_EQ(DateBarTip(), QString());
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Write();
    FlushDeletes();
    // The same single name shows that the save wrote over the entry and did not add a second file.
    EXPECT_EQ(diary_.EntryFiles(), QStringList{written.fileName});
}

}  // namespace
