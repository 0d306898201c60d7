/*
 * Maps the days of one month to cells and back, and picks the shades, colours and date text that
 * go with them. The constructor works out the month's length and the column of its 1st once.
 * CellRect and DayAt then use one index, first column plus day minus one, in opposite directions,
 * so a change to one has to be made in the other.
 */
#include "calendar/month_grid.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QStringList kHeads{QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"),
                         QStringLiteral("水"), QStringLiteral("木"), QStringLiteral("金"),
                         QStringLiteral("土")};

constexpr std::array<qint64, 3> kShadeBytes{1000, 3000, 8000};

}  // namespace

// A year and month that make no valid date give zero days, so DayAt then finds none.
MonthGrid::MonthGrid(int year, int month)
    : year_(year),
      month_(month),
      days_(QDate(year, month, 1).daysInMonth()),
      // Qt counts 月曜 as 1 and 日曜 as 7.
      firstColumn_(QDate(year, month, 1).dayOfWeek() % kColumns) {}

QRect MonthGrid::CellRect(int day) const {
    // When the 1st is a 土曜, day 30 has index 6 + 29 = 35: column 0 of row 5, the last of the six.
    const int index = firstColumn_ + day - 1;
    return {kLeft + index % kColumns * kCellWidth, kTop + index / kColumns * kCellHeight,
            kCellWidth, kCellHeight};
}

int MonthGrid::DayAt(QPointF pos) const {
    // Without this a point just left of row 1 would get column -1 and count as the last cell of
    // row 0.
    if (pos.x() < kLeft || pos.y() < kTop) {
        return 0;
    }
    const int column = int(std::floor((pos.x() - kLeft) / kCellWidth));
    const int row = int(std::floor((pos.y() - kTop) / kCellHeight));
    if (column >= kColumns || row >= kRows) {
        return 0;
    }
    // Cells before the 1st come out as zero or less and cells after the month's end as more than
    // days_.
    const int day = row * kColumns + column - firstColumn_ + 1;
    return day >= 1 && day <= days_ ? day : 0;
}

QString MonthGrid::Head(int column) {
    return kHeads.value(column);
}

int ShadeLevel(int entries, qint64 bytes) {
    if (entries <= 0) {
        return 0;
    }
    int level = 1;
    // The steps ascend, so each one reached adds a level: 3000 bytes reaches two and gives 3.
    for (const qint64 step : kShadeBytes) {
        if (bytes >= step) {
            ++level;
        }
    }
    return level;
}

QColor ShadeColor(int level) {
    static const std::array<QColor, 5> kShades{QColor(255, 255, 255), QColor(232, 232, 250),
                                               QColor(208, 208, 246), QColor(184, 184, 238),
                                               QColor(156, 156, 226)};
    return kShades.at(size_t(std::clamp(level, 0, 4)));
}

QColor DayColor(int column) {
    if (column == 0) {
        return {204, 0, 0};
    }
    if (column == 6) {
        return {0, 0, 204};
    }
    return Qt::black;
}

QString ShownMonthDay(const QDate& day) {
    return QStringLiteral("%1月%2日（%3）")
        .arg(day.month())
        .arg(day.day())
        .arg(MonthGrid::Head(day.dayOfWeek() % MonthGrid::kColumns));
}
