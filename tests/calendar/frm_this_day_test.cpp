// この日 over a diary and the main window: every year of the day, newest
// first, empty years shown; moving among the entries and the days; choosing
// one selects it in the main list.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "calendar/frm_this_day.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

using Kind = FrmThisDay::Row::Kind;

// Keeps the one dialog of a test in thisDay_, so that Open, the tests and TearDown see the same
// object. Put must be called after the diary exists, and entries may be put before any window is
// open.
class ThisDayTest : public MainWindowTest {
  protected:
    // The dialog has no parent, so no other widget closes it. A test that ended by choosing an
    // entry leaves the pointer null, and the close is then skipped.
    void TearDown() override {
        if (thisDay_) {
            thisDay_->close();
        }
        FlushDeletes();
    }
    QString Put(int year, int month, int day, int hour, const QString& title) {
        return AddEntry(QDateTime(QDate(year, month, day), QTime(hour, 0)), title,
                        QStringLiteral("本文"));
    }
    // Opens the main window unless a test has already done so; a test that wants to look at the
    // main list calls OpenWindow first and keeps its reference. The dialog reaches the list
    // through two hooks: the first scans the view and hands back the window's own listing by
    // reference, the second selects an entry by name. Both capture this, so the fixture must
    // outlive the dialog.
    FrmThisDay& Open(const QDate& day, const QString& selected = {}) {
        if (!window_) {
            OpenWindow();
        }
        DiaryViewHooks hooks{[this]() -> const EntryListing& {
                                 Window().ScanView();
                                 return Window().Entries().Names();
                             },
                             [this](const QString& name) { Window().SelectEntry(name); }};
        thisDay_ = new FrmThisDay(diary_.services, hooks, day, selected, nullptr);
        thisDay_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(thisDay_));
        return *thisDay_;
    }
    // Each row as "2004", "  name", "  -" (empty) or "  x" (no such day).
    static std::vector<QString> Shape(const FrmThisDay& t) {
        // Gives one string for one row, so a position in the result is also the row number that
        // Current() and RowRect() use.
        std::vector<QString> shape;
        for (const FrmThisDay::Row& row : t.Rows()) {
            switch (row.kind) {
                case Kind::Year:
                    shape.push_back(QString::number(row.year));
                    break;
                case Kind::Entry:
                    shape.push_back(QStringLiteral("  ") + row.name);
                    break;
                case Kind::Empty:
                    shape.push_back(QStringLiteral("  -"));
                    break;
                case Kind::NoDay:
                    shape.push_back(QStringLiteral("  x"));
                    break;
            }
        }
        return shape;
    }

    // Qt sets this to null when the dialog is destroyed, which is how the tests see that a choice
    // has closed it.
    QPointer<FrmThisDay> thisDay_;
};

// The years run from 2001 to 2004 because of the oldest and the newest entry, whatever their day:
// the one of 1 January 2004 gives that year its heading, and 2002 appears without having an entry.
// The rows are 0 "2004", 1 empty, 2 "2003", 3 and 4 the two entries, 5 "2002", 6 empty, 7 "2001",
// 8 the entry.
TEST_F(ThisDayTest, EveryYearNewestFirstWithEmptyYearsShown) {
    const QString a = Put(2001, 6, 14, 9, QStringLiteral("梅雨入り"));
    const QString b = Put(2003, 6, 14, 8, QStringLiteral("朝"));
    const QString c = Put(2003, 6, 14, 22, QStringLiteral("夜"));
    Put(2003, 6, 15, 9, QStringLiteral("次の日"));
    Put(2004, 1, 1, 0, QStringLiteral("元日"));
    FrmThisDay& t = Open(QDate(2003, 6, 14));
    EXPECT_EQ(Shape(t),
              (std::vector<QString>{
                  QStringLiteral("2004"), QStringLiteral("  -"), QStringLiteral("2003"),
                  QStringLiteral("  ") + c, QStringLiteral("  ") + b, QStringLiteral("2002"),
                  QStringLiteral("  -"), QStringLiteral("2001"), QStringLiteral("  ") + a}));
    EXPECT_EQ(t.Current(), 3);  // the newest entry

    // Down skips headings and empty years; at the end it stays.
    QTest::keyClick(&t, Qt::Key_Down);
    EXPECT_EQ(t.Current(), 4);
    QTest::keyClick(&t, Qt::Key_Down);
    // From row 4 the cursor passes 5, 6 and 7, a heading, an empty row and a heading.
    EXPECT_EQ(t.Current(), 8);
    QTest::keyClick(&t, Qt::Key_Down);
    EXPECT_EQ(t.Current(), 8);
    QTest::keyClick(&t, Qt::Key_Up);
    EXPECT_EQ(t.Current(), 4);

    // Right and Left: the next and the previous day, in every year.
    QTest::keyClick(&t, Qt::Key_Right);
    EXPECT_EQ(t.Day(), QDate(2003, 6, 15));
    EXPECT_EQ(Shape(t).size(), 8u);  // 2004 -, 2003 entry, 2002 -, 2001 -
    // Twice, since the day is now the 15th: back to the 14th, then to the 13th, on which nothing
    // was written. With no entry row to stand on, the current row is -1.
    QTest::keyClick(&t, Qt::Key_Left);
    QTest::keyClick(&t, Qt::Key_Left);
    EXPECT_EQ(t.Day(), QDate(2003, 6, 13));
    EXPECT_EQ(t.Current(), -1);
    // Enter with no entry does nothing.
    QTest::keyClick(&t, Qt::Key_Return);
    EXPECT_FALSE(thisDay_.isNull());
}

TEST_F(ThisDayTest, StartsAtTheSelectedEntryAndChoosingSelectsItInTheList) {
    const QString old = Put(2001, 6, 14, 9, QStringLiteral("梅雨入り"));
    const QString mid = Put(2002, 6, 14, 9, QStringLiteral("二年目"));
    // Eight newer entries fill the main list, so that selecting the oldest one can need a scroll.
    for (int k = 0; k < 8; ++k) {
        Put(2002, 7, 1 + k, 9, QStringLiteral("七月"));
    }
    FrmMain& w = OpenWindow();
    FrmThisDay& t = Open(QDate(2002, 6, 14), mid);
    EXPECT_EQ(t.Rows()[size_t(t.Current())].name, mid);

    // The rows are 2002, mid, 2001, old, so Down goes from row 1 to row 3.
    QTest::keyClick(&t, Qt::Key_Down);
    QTest::keyClick(&t, Qt::Key_Return);
    // The dialog is deleted from the event loop, not within the key press, so the test has to wait
    // for it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return thisDay_.isNull(); }));
    EXPECT_EQ(w.SelectedName(), old);
    const int row = w.State().selectedIndex;
    // The selected row must lie from scrollTop up to, but not including, scrollTop + rowsPerPage.
    EXPECT_GE(row, w.State().scrollTop);
    EXPECT_LT(row, w.State().scrollTop + w.State().rowsPerPage);
}

TEST_F(ThisDayTest, APressOnAnEntryChoosesItAndLeapDaysSayTheyAreMissing) {
    const QString leap = Put(2004, 2, 29, 10, QStringLiteral("閏日"));
    // Stretches the years to 2006. An entry of 1 March does not stand in for the missing 29
    // February.
    Put(2006, 3, 1, 10, QStringLiteral("三月"));
    FrmMain& w = OpenWindow();
    FrmThisDay& t = Open(QDate(2004, 2, 29));
    EXPECT_EQ(Shape(t),
              (std::vector<QString>{QStringLiteral("2006"), QStringLiteral("  x"),
                                    QStringLiteral("2005"), QStringLiteral("  x"),
                                    QStringLiteral("2004"), QStringLiteral("  ") + leap}));
    // A press on a heading chooses nothing.
    QTest::mouseClick(&t, Qt::LeftButton, Qt::NoModifier, t.RowRect(0).center());
    EXPECT_FALSE(thisDay_.isNull());
    QTest::mouseClick(&t, Qt::LeftButton, Qt::NoModifier, t.RowRect(5).center());
    EXPECT_TRUE(QTest::qWaitFor([this] { return thisDay_.isNull(); }));
    EXPECT_EQ(w.SelectedName(), leap);
}

// Only the rows in view are drawn: a diary of many years scrolls, by the
// bar, the wheel and the keys.
TEST_F(ThisDayTest, ManyYearsScroll) {
    // 35 years with one entry each make 70 rows: headings on the even rows, entries on the odd
    // ones.
    for (int year = 1990; year <= 2024; ++year) {
        Put(year, 6, 14, 9, QStringLiteral("年 %1").arg(year));
    }
    FrmThisDay& t = Open(QDate(2024, 6, 14));
    ASSERT_EQ(t.Rows().size(), 70u);
    auto* bar = t.findChild<QScrollBar*>(QStringLiteral("vsbRows"));
    ASSERT_NE(bar, nullptr);
    // The bar's value is the top row, so its maximum is the top row at which the last row is just
    // in view.
    EXPECT_EQ(bar->maximum(), 70 - FrmThisDay::RowsShown());
    // RowRect takes a row number of the whole list and gives an empty rectangle outside the view.
    // At the top, rows 0 to RowsShown() - 1 are in view.
    EXPECT_TRUE(t.RowRect(FrmThisDay::RowsShown()).isEmpty());
    bar->setValue(10);
    EXPECT_EQ(t.TopRow(), 10);
    EXPECT_TRUE(t.RowRect(9).isEmpty());
    EXPECT_FALSE(t.RowRect(10).isEmpty());
    // Moving the cursor brings its row into view.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(&t, Qt::Key_Down);
    }
    // Moving the bar to 10 left the cursor on row 1. Twenty steps of two rows, over a heading each
    // time, lead to 1 + 40 = 41.
    EXPECT_EQ(t.Current(), 41);
    EXPECT_FALSE(t.RowRect(t.Current()).isEmpty());
    QTest::keyClick(&t, Qt::Key_PageDown);
    // Holds the view and the bar together after a page step, without fixing how far the step goes.
    EXPECT_EQ(t.TopRow(), bar->value());
}

}  // namespace
