#pragma once

#include <QColor>
#include <QDate>
#include <QPointF>
#include <QRect>
#include <QString>

// The calendar's month as a grid of weeks from 日曜 to 土曜, six rows, and
// how a day's cell is coloured.
class MonthGrid {
  public:
    static constexpr int kLeft = 36;
    static constexpr int kHeadTop = 90;
    static constexpr int kTop = 108;
    static constexpr int kCellWidth = 44;
    static constexpr int kCellHeight = 34;
    static constexpr int kColumns = 7;
    static constexpr int kRows = 6;

    MonthGrid(int year, int month);

    int Year() const { return year_; }
    int Month() const { return month_; }
    int Days() const { return days_; }
    // The column of a day: 0 for 日曜 to 6 for 土曜.
    int Column(int day) const { return (firstColumn_ + day - 1) % kColumns; }
    // The cell of a day of the month, in the window's coordinates.
    QRect CellRect(int day) const;
    // The day whose cell holds pos, or 0.
    int DayAt(QPointF pos) const;

    // The heads of the columns, 日 to 土.
    static QString Head(int column);

  private:
    int year_;
    int month_;
    int days_;
    int firstColumn_;
};

// How much was written on a day, as a shade from 0 (nothing) to 4: one
// entry of a few lines is 1, about a page (3,000 bytes) 3, more 4.
int ShadeLevel(int entries, qint64 bytes);
// The ground of a cell of that shade: white, then ever darker lavender.
QColor ShadeColor(int level);
// The colour of a day's number and of its column's head: 日曜 red and 土曜
// blue, as calendars print them; black otherwise.
QColor DayColor(int column);

// "6月15日（土）".
QString ShownMonthDay(const QDate& day);
