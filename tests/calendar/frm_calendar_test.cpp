// カレンダー over a diary and the main window: the month as drawn, moving
// by day, month and year, and choosing a day's entries in the main list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <memory>

#include "calendar/frm_calendar.h"
#include "calendar/frm_this_day.h"
#include "calendar/month_grid.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

// Compared with single pixels for equality, so it must match the colour the calendar paints for
// today exactly.
const QColor kTodayMark(88, 88, 174);

// Opens a calendar over the fixture's main window and reads back what it painted. The calendar
// deletes itself once closed, so calendar_ is a QPointer: it turns null by itself, and TearDown
// can tell a calendar a test has closed from one still open.
class CalendarTest : public MainWindowTest {
  protected:
    // The calendar's hooks hold this fixture and its services belong to diary_, so it has to go
    // while both are still alive. close() leaves the deletion for later; FlushDeletes carries it
    // out here.
    void TearDown() override {
        if (calendar_) {
            calendar_->close();
        }
        FlushDeletes();
    }

    // An entry of about `bytes` bytes on disk.
    QString Put(const QDate& day, const QTime& time, const QString& title, int bytes) {
        // The body is 8 characters short of the wanted size, one byte each: 100 gives 92 letters.
        // Below 8 the body is empty instead of a negative length. Tests that need the exact size
        // ask the file.
        return AddEntry(QDateTime(day, time), title, QString(std::max(0, bytes - 8), u'a'));
    }
    // What the calendar may do with the main window: get the listing, scanned afresh on each call,
    // and select an entry by name. The listing is a reference into the window, and both hooks need
    // the window to be open already.
    DiaryViewHooks Hooks() {
        return {[this]() -> const EntryListing& {
                    Window().ScanView();
                    return Window().Entries().Names();
                },
                [this](const QString& name) { Window().SelectEntry(name); }};
    }
    // Shows a calendar with its cursor on day and waits until it is painted and active. A test
    // that needs the main window itself opens it first; window_ is then set and no second one is
    // made.
    FrmCalendar& OpenCalendar(const QDate& day) {
        if (!window_) {
            OpenWindow();
        }
        calendar_ = new FrmCalendar(diary_.services, Hooks(), day, nullptr);
        calendar_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(calendar_));
        // Tool tips show over the active window only.
        calendar_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(calendar_));
        return *calendar_;
    }
    // A point of a day's cell away from its number and count.
    static QPoint Ground(const FrmCalendar& c, int day) {
        // Shade tests compare exact colours, so the point must miss the text: a pixel on a digit
        // or on its smoothed edge would give another colour than the cell's ground.
        const QRect cell = c.Grid().CellRect(day);
        return {cell.left() + 22, cell.top() + 26};
    }
    static QColor At(const FrmCalendar& c, QPoint p) { return QColor(c.PixelAt(p.x(), p.y())); }

    QPointer<FrmCalendar> calendar_;
};

// Shade goes by the bytes of a whole day: nothing gives level 0, about 100 bytes level 1, two
// entries of about 2000 each level 3, and 9000 level 4.
TEST_F(CalendarTest, DaysAreShadedByWhatWasWrittenOnThem) {
    const QString small = Put(QDate(2024, 6, 3), QTime(9, 0), QStringLiteral("短い"), 100);
    Put(QDate(2024, 6, 10), QTime(8, 0), QStringLiteral("朝"), 2000);
    Put(QDate(2024, 6, 10), QTime(21, 0), QStringLiteral("夜"), 2000);
    Put(QDate(2024, 6, 20), QTime(12, 0), QStringLiteral("長い"), 9000);
    // Written() is indexed by the day of the month, so this entry would turn up under 1 if the
    // month were not checked. Day 1 is expected empty and unshaded below.
    Put(QDate(2024, 7, 1), QTime(12, 0), QStringLiteral("翌月"), 9000);
    FrmCalendar& c = OpenCalendar(QDate(2024, 6, 10));

    EXPECT_EQ(c.Written()[3].entries, 1);
    // Put only comes near the size it is asked for, so the file on disk is the measure.
    EXPECT_EQ(c.Written()[3].bytes, QFileInfo(EntryPath(small)).size());
    EXPECT_EQ(c.Written()[10].entries, 2);
    EXPECT_EQ(c.Written()[20].entries, 1);
    EXPECT_EQ(c.Written()[1].entries, 0);
    struct Case {
        int day;
        int level;
    };
    for (const Case& s : {Case{1, 0}, Case{3, 1}, Case{10, 3}, Case{20, 4}, Case{30, 0}}) {
        EXPECT_EQ(At(c, Ground(c, s.day)), ShadeColor(s.level)) << "day " << s.day;
    }
}

TEST_F(CalendarTest, HeadsRunFromSundayInRedToSaturdayInBlueAndTodayIsFramed) {
    const QDate today = QDate::currentDate();
    FrmCalendar& c = OpenCalendar(today);
    // Some pixel of each head is in its colour, and none of the others'.
    const auto headHas = [&c](int column, const QColor& colour) {
        const int left = MonthGrid::kLeft + column * MonthGrid::kCellWidth;
        for (int y = MonthGrid::kHeadTop; y < MonthGrid::kTop; ++y) {
            for (int x = left; x < left + MonthGrid::kCellWidth; ++x) {
                if (QColor(c.PixelAt(x, y)) == colour) {
                    return true;
                }
            }
        }
        return false;
    };
    const QColor red(204, 0, 0);
    const QColor blue(0, 0, 204);
    EXPECT_TRUE(headHas(0, red));
    EXPECT_FALSE(headHas(0, blue));
    EXPECT_TRUE(headHas(6, blue));
    EXPECT_FALSE(headHas(6, red));
    // Columns 1 to 5 are Monday to Friday.
    for (int column = 1; column < 6; ++column) {
        EXPECT_TRUE(headHas(column, Qt::black)) << column;
        EXPECT_FALSE(headHas(column, red) || headHas(column, blue)) << column;
    }
    const QRect cell = c.Grid().CellRect(today.day());
    // Both points lie at half the cell's height, where the frame's left and right sides pass.
    // QRect::right() is the last column inside the cell, not the one after it.
    EXPECT_EQ(At(c, {cell.left() + 2, cell.center().y()}), kTodayMark);
    EXPECT_EQ(At(c, {cell.right() - 3, cell.center().y()}), kTodayMark);
    // A day that every month has and that is not today: the 1st, or the 2nd when today is the 1st.
    const int other = today.day() == 1 ? 2 : 1;
    const QRect otherCell = c.Grid().CellRect(other);
    EXPECT_NE(At(c, {otherCell.left() + 2, otherCell.center().y()}), kTodayMark);

    // A month later, today is not there.
    QTest::keyClick(&c, Qt::Key_PageDown);
    for (int day = 1; day <= c.Grid().Days(); ++day) {
        const QRect later = c.Grid().CellRect(day);
        EXPECT_NE(At(c, {later.left() + 2, later.center().y()}), kTodayMark) << day;
    }
}

// Each step starts where the one before it ended, so neither the rows of the table nor the presses
// after it can be reordered or dropped alone.
TEST_F(CalendarTest, KeysAndButtonsMoveByDayMonthAndYear) {
    FrmCalendar& c = OpenCalendar(QDate(2024, 1, 31));
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QDate to;
    };
    // PageUp and PageDown move by a month, with Shift or Ctrl by a year. A day the new month lacks
    // becomes its last: 31 January goes to 29 February, and a year later to the 28th. The
    // shortened day is then kept, so going back gives 28 February 2024 and 28 January, not the
    // 29th or 31st.
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, QDate(2024, 2, 1)},
        {Qt::Key_Left, Qt::NoModifier, QDate(2024, 1, 31)},
        {Qt::Key_Down, Qt::NoModifier, QDate(2024, 2, 7)},
        {Qt::Key_Up, Qt::NoModifier, QDate(2024, 1, 31)},
        {Qt::Key_PageDown, Qt::NoModifier, QDate(2024, 2, 29)},  // the month's last day
        {Qt::Key_PageDown, Qt::ShiftModifier, QDate(2025, 2, 28)},
        {Qt::Key_PageUp, Qt::ControlModifier, QDate(2024, 2, 28)},
        {Qt::Key_PageUp, Qt::NoModifier, QDate(2024, 1, 28)},
        {Qt::Key_Home, Qt::NoModifier, QDate::currentDate()},
    };
    for (const Step& s : steps) {
        QTest::keyClick(&c, s.key, s.modifiers);
        EXPECT_EQ(c.Cursor(), s.to) << s.to.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(c.Grid().Year(), s.to.year());
        EXPECT_EQ(c.Grid().Month(), s.to.month());
    }
    // The drawn buttons, pressed with the mouse: 前の年 前の月 今日 次の月 次の年.
    c.MoveTo(QDate(2024, 3, 15));
    // Buttons stand 62 apart, starting 32 from the row's left, and 31 more reaches the middle of
    // one: button 0 is pressed at 63, button 1 at 125. The cursor is read after the click, so even
    // kClose relies on the window being deleted later and not within the click.
    const auto press = [&c](int button) {
        QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier,
                          QPoint(c.RowLeft() + 32 + 62 * button + 31, c.RowTop() + 16));
        return c.Cursor();
    };
    EXPECT_EQ(press(FrmCalendar::kPreviousYear), QDate(2023, 3, 15));
    EXPECT_EQ(press(FrmCalendar::kNextMonth), QDate(2023, 4, 15));
    EXPECT_EQ(press(FrmCalendar::kNextYear), QDate(2024, 4, 15));
    EXPECT_EQ(press(FrmCalendar::kPreviousMonth), QDate(2024, 3, 15));
    EXPECT_EQ(press(FrmCalendar::kToday), QDate::currentDate());
    // The ends of the names' years hold.
    c.MoveTo(QDate(9999, 12, 30));
    QTest::keyClick(&c, Qt::Key_PageDown);
    EXPECT_EQ(c.Cursor(), QDate(9999, 12, 31));
    // Closing leaves the deletion to the event loop, hence the wait for the pointer to turn null.
    press(FrmCalendar::kClose);
    EXPECT_TRUE(QTest::qWaitFor([this] { return calendar_.isNull(); }));
}

TEST_F(CalendarTest, ChoosingADaySelectsItsNewestEntryAndListsTheRest) {
    // Ten older entries push the day's cards below the first page.
    QStringList day;
    day << Put(QDate(2003, 5, 1), QTime(7, 0), QStringLiteral("朝"), 50);
    day << Put(QDate(2003, 5, 1), QTime(12, 0), QStringLiteral("昼"), 50);
    day << Put(QDate(2003, 5, 1), QTime(22, 0), QStringLiteral("夜"), 50);
    // 1 to 10 June are all newer than the three entries of 1 May. The main list runs from the
    // newest, so they fill rows 0 to 9 and the evening entry of 1 May gets row 10.
    for (int k = 0; k < 10; ++k) {
        Put(QDate(2003, 6, 1 + k), QTime(9, 0), QStringLiteral("六月 %1").arg(k), 50);
    }
    // Opened before the calendar so that the test holds the same window the calendar's hooks act
    // on.
    FrmMain& w = OpenWindow();
    FrmCalendar& c = OpenCalendar(QDate(2003, 5, 20));
    EXPECT_TRUE(c.DayEntries().isEmpty());

    // A press on the day.
    const QRect cell = c.Grid().CellRect(1);
    QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(c.Cursor(), QDate(2003, 5, 1));
    // The day's entries run from the newest: 22:00, 12:00, 7:00. The press also selects the first
    // of them in the main window.
    EXPECT_EQ(c.DayEntries(), (QStringList{day[2], day[1], day[0]}));
    EXPECT_EQ(w.SelectedName(), day[2]);
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("2003/05/01 22:00 - 夜"));
    const int row = w.State().selectedIndex;
    EXPECT_EQ(row, 10);
    // The row must lie within the page in view: selecting from the calendar has to scroll the main
    // list too, not just mark a row out of sight.
    EXPECT_GE(row, w.State().scrollTop);
    EXPECT_LT(row, w.State().scrollTop + w.State().rowsPerPage);

    // Enter takes the next of the day's entries, round to the newest.
    QTest::keyClick(&c, Qt::Key_Return);
    EXPECT_EQ(w.SelectedName(), day[1]);
    QTest::keyClick(&c, Qt::Key_Return);
    // Two presses in a row: the first goes from 12:00 to 7:00, the oldest, and the second wraps
    // round to 22:00.
    QTest::keyClick(&c, Qt::Key_Return);
    EXPECT_EQ(w.SelectedName(), day[2]);
    // A press on an entry of the list takes that one.
    QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, c.EntryRect(2).center());
    EXPECT_EQ(w.SelectedName(), day[0]);
    EXPECT_EQ(c.ChosenName(), day[0]);
    // Three entries fill places 0 to 2; a place past the last has an empty rectangle.
    EXPECT_TRUE(c.EntryRect(3).isEmpty());

    // A day without entries leaves the selection alone.
    QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, c.Grid().CellRect(2).center());
    EXPECT_EQ(w.SelectedName(), day[0]);
}

// この日 from the calendar: its button and Ctrl+Y, at the cursor's day and
// the entry chosen there.
TEST_F(CalendarTest, ThisDayOpensAtTheCursorsDay) {
    Put(QDate(2002, 5, 14), QTime(9, 0), QStringLiteral("去年"), 50);
    const QString chosen = Put(QDate(2003, 5, 14), QTime(8, 0), QStringLiteral("朝"), 50);
    Put(QDate(2003, 5, 14), QTime(22, 0), QStringLiteral("夜"), 50);
    FrmCalendar& c = OpenCalendar(QDate(2003, 5, 14));
    // Place 1 is the 8:00 entry, the older of the two. Choosing it shows that この日 gets the chosen
    // entry and not simply the day's newest.
    QTest::mouseClick(&c, Qt::LeftButton, Qt::NoModifier, c.EntryRect(1).center());
    ASSERT_EQ(c.ChosenName(), chosen);
    struct Seen {
        QDate day;
        QString current;
    };
    // Opens この日 through press and notes its day and current entry. The watcher must exist before
    // press, and the values are copied while the window is up, since Escape then closes it. A
    // negative Current() means no row and is noted as an empty name.
    const auto open = [&c](const std::function<void()>& press) {
        Seen seen;
        WhenShown<FrmThisDay> shown([&seen](FrmThisDay* t) {
            seen.day = t->Day();
            seen.current = t->Current() >= 0 ? t->Rows()[size_t(t->Current())].name : QString();
            QTest::keyClick(t, Qt::Key_Escape);
        });
        press();
        EXPECT_TRUE(shown.Ran());
        // この日 took the activation. The calendar needs it back before the next key or click.
        c.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&c));
        return seen;
    };
    Seen seen = open([&c] { QTest::keyClick(&c, Qt::Key_Y, Qt::ControlModifier); });
    EXPECT_EQ(seen.day, QDate(2003, 5, 14));
    EXPECT_EQ(seen.current, chosen);
    // 15 May has no entry, so the one chosen on the 14th must not be carried along as current.
    QTest::keyClick(&c, Qt::Key_Right);
    seen = open([&c] {
        QTest::mouseClick(
            &c, Qt::LeftButton, Qt::NoModifier,
            QPoint(c.RowLeft() + 32 + 62 * FrmCalendar::kThisDay + 31, c.RowTop() + 16));
    });
    EXPECT_EQ(seen.day, QDate(2003, 5, 15));
    EXPECT_EQ(seen.current, QString());
    EXPECT_FALSE(calendar_.isNull());  // the calendar stays open
}

TEST_F(CalendarTest, AnEntryTheSearchHidesIsShownWithTheSearchClosed) {
    const QString hidden = Put(QDate(2003, 5, 1), QTime(7, 0), QStringLiteral("朝"), 50);
    Put(QDate(2003, 5, 2), QTime(7, 0), QStringLiteral("散歩"), 50);
    FrmMain& w = OpenWindow();
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    auto* box = w.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    ASSERT_NE(box, nullptr);
    TypeText(box, QStringLiteral("散歩"));
    // Both conditions are needed: a search that has not begun is not running either, and its
    // results would not be in the list yet.
    ASSERT_TRUE(QTest::qWaitFor([&w] { return !w.SearchRunning() && w.SearchShown(); }, 10000));
    // Proves that the entry of 1 May is really out of the list before the calendar is asked for
    // it.
    ASSERT_EQ(w.ViewCount(), 1);

    FrmCalendar& c = OpenCalendar(QDate(2003, 5, 1));
    // The cursor is already on 1 May, so the day is chosen without a key or a click. Selecting the
    // entry has to end the search first, as the filtered list has no row for it.
    c.ChooseDay();
    EXPECT_FALSE(w.SearchOn());
    EXPECT_EQ(w.SelectedName(), hidden);
}

TEST_F(CalendarTest, ADaysToolTipSaysWhatWasWritten) {
    Put(QDate(2024, 6, 10), QTime(8, 0), QStringLiteral("朝"), 1500);
    Put(QDate(2024, 6, 10), QTime(9, 0), QStringLiteral("朝"), 1500);
    FrmCalendar& c = OpenCalendar(QDate(2024, 6, 1));
    // Sends the help event straight to the calendar, so no hovering or delay is involved. Gives an
    // empty string when no tip is showing.
    const auto tipAt = [&c](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, c.mapToGlobal(at));
        QCoreApplication::sendEvent(&c, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QLocale grouped = QLocale::c();
    // The C locale leaves out group separators by default. Clearing its options brings them back,
    // so 3000 reads "3,000" as the tip is expected to write it.
    grouped.setNumberOptions({});
    // Below 1000 there is no separator, and the comparison would pass without testing the
    // grouping.
    ASSERT_GE(c.Written()[10].bytes, 1000);
    EXPECT_EQ(tipAt(c.Grid().CellRect(10).center()),
              QStringLiteral("2024/06/10（月）\n2 件（%1 バイト）")
                  .arg(grouped.toString(c.Written()[10].bytes)));
    EXPECT_EQ(tipAt(c.Grid().CellRect(11).center()),
              QStringLiteral("2024/06/11（火）\n日記はありません"));
    EXPECT_EQ(tipAt(QPoint(c.RowLeft() + 32 + 62 * 5 + 31, c.RowTop() + 16)),
              QStringLiteral("この日の日記を年ごとに見る (Ctrl+Y)"));
}

// From the main window: Ctrl+D and the card menu open the calendar at the
// selected entry's month, Ctrl+Y この日 at its month and day.
TEST_F(CalendarTest, TheMainWindowOpensBothAtTheSelectedEntry) {
    Put(QDate(2003, 5, 14), QTime(21, 7), QStringLiteral("晴れ"), 50);
    const QString selected = Put(QDate(2004, 2, 29), QTime(10, 0), QStringLiteral("閏日"), 50);
    FrmMain& w = OpenWithListFocus();
    QDate opened;
    {
        // The cursor is read before CloseWindow, which discards the calendar. Each watcher has a
        // block of its own, so it is gone before the next one waits for the same kind of window.
        WhenShown<FrmCalendar> shown([&](FrmCalendar* c) {
            opened = c->Cursor();
            CloseWindow(c);
        });
        QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
        EXPECT_TRUE(shown.Ran());
    }
    EXPECT_EQ(opened, QDate::currentDate());  // nothing selected: today

    // The newest entry comes first, so row 0 is the one of 29 February 2004.
    PressListRow(0);
    ASSERT_EQ(w.SelectedName(), selected);
    // Shortcuts answer in the active window only.
    const auto activate = [&w] {
        FlushDeletes();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    };
    activate();
    {
        WhenShown<FrmCalendar> shown([&](FrmCalendar* c) {
            opened = c->Cursor();
            CloseWindow(c);
        });
        QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
        EXPECT_TRUE(shown.Ran());
    }
    EXPECT_EQ(opened, QDate(2004, 2, 29));
    activate();
    // Differs from the expected 1, so the check below also fails if この日 never came up.
    int current = -2;
    QDate day;
    {
        WhenShown<FrmThisDay> shown([&](FrmThisDay* t) {
            day = t->Day();
            current = t->Current();
            QTest::keyClick(t, Qt::Key_Escape);
        });
        QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_TRUE(shown.Ran());
    }
    EXPECT_EQ(day, QDate(2004, 2, 29));
    EXPECT_EQ(current, 1);  // the entry under the year 2004's heading
    // Opening and leaving the two windows must not change the main window's selection.
    EXPECT_EQ(w.SelectedName(), selected);
}

}  // namespace
