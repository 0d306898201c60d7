// The calendar's month grid: where each day stands, and how a day is shaded
// and coloured.
#include <gtest/gtest.h>

#include <QDate>
#include <vector>

#include "calendar/month_grid.h"

namespace {

// Checks the way from day to cell and back. Cells are counted along the weeks from 0, so index % 7
// is the column and index / 7 the row. In June 2024 the 1st has index 6, the last column of the
// first row; the 2nd has 7, the first column of the second; the 30th has 35, which needs a sixth
// row.
TEST(MonthGridTest, DaysStandInTheirWeekdaysColumns) {
    struct Case {
        int year;
        int month;
        int days;
        int firstColumn;  // 0 for 日曜
    };
    // June 2024 begins on a 土曜, September 2024 on a 日曜, February 2021
    // (28 days from a 月曜) and February 2024 (29 days from a 木曜).
    for (const Case& c :
         {Case{2024, 6, 30, 6}, Case{2024, 9, 30, 0}, Case{2021, 2, 28, 1}, Case{2024, 2, 29, 4}}) {
        SCOPED_TRACE(::testing::Message() << c.year << "/" << c.month);
        const MonthGrid grid(c.year, c.month);
        EXPECT_EQ(grid.Days(), c.days);
        for (int day = 1; day <= grid.Days(); ++day) {
            const int index = c.firstColumn + day - 1;
            // Qt counts Monday as 1 and Sunday as 7; the remainder by 7 puts Sunday at 0.
            EXPECT_EQ(grid.Column(day), QDate(c.year, c.month, day).dayOfWeek() % 7);
            const QRect cell = grid.CellRect(day);
            EXPECT_EQ(cell.topLeft(), QPoint(MonthGrid::kLeft + index % 7 * MonthGrid::kCellWidth,
                                             MonthGrid::kTop + index / 7 * MonthGrid::kCellHeight));
            EXPECT_EQ(grid.DayAt(cell.center()), day);
            // Half a pixel inside the corner, where a rounding error would give the neighbouring
            // day.
            EXPECT_EQ(grid.DayAt(QPointF(cell.left() + 0.5, cell.top() + 0.5)), day);
        }
        // Before the first day and after the last: no day.
        if (c.firstColumn > 0) {
            EXPECT_EQ(grid.DayAt(QPointF(MonthGrid::kLeft + 1, MonthGrid::kTop + 1)), 0);
        }
        // The last pixel of the sixth row's last cell, index 41. The highest index in use here is
        // 35, so that cell is empty in all four months.
        EXPECT_EQ(grid.DayAt(QPointF(MonthGrid::kLeft + 7 * MonthGrid::kCellWidth - 1,
                                     MonthGrid::kTop + 6 * MonthGrid::kCellHeight - 1)),
                  0);
        EXPECT_EQ(grid.DayAt(QPointF(MonthGrid::kLeft - 1, MonthGrid::kTop + 40)), 0);
    }
}

TEST(MonthGridTest, ShadesFollowWhatWasWritten) {
    struct Case {
        int entries;
        qint64 bytes;
        int level;
    };
    // The steps lie at 1000, 3000 and 8000 bytes, tried on both sides. Without entries the level
    // is 0 whatever the bytes, and with some the number of entries changes nothing: one entry of
    // 7999 bytes and three of 3000 both give 3.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 5000, 0}, Case{1, 0, 1}, Case{1, 999, 1},
                          Case{1, 1000, 2}, Case{2, 2999, 2}, Case{3, 3000, 3}, Case{1, 7999, 3},
                          Case{5, 8000, 4}, Case{1, 1 << 24, 4}}) {
        EXPECT_EQ(ShadeLevel(c.entries, c.bytes), c.level) << c.entries << " " << c.bytes;
    }
    // Every step darker than the one before, white for none.
    EXPECT_EQ(ShadeColor(0), QColor(Qt::white));
    for (int level = 1; level <= 4; ++level) {
        EXPECT_LT(ShadeColor(level).lightness(), ShadeColor(level - 1).lightness()) << level;
    }
}

TEST(MonthGridTest, SundaysAreRedAndSaturdaysBlue) {
    const std::vector<QString> heads{
        QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
        QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土")};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(MonthGrid::Head(column), heads[size_t(column)]);
        const QColor colour = DayColor(column);
        const QColor want = column == 0   ? QColor(204, 0, 0)
                            : column == 6 ? QColor(0, 0, 204)
                                          : QColor(Qt::black);
        EXPECT_EQ(colour, want) << column;
    }
    // Month and day have no leading zero, and the brackets are full-width.
    EXPECT_EQ(ShownMonthDay(QDate(2024, 6, 15)), QStringLiteral("6月15日（土）"));
}

}  // namespace
