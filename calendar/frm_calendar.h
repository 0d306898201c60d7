#pragma once

#include <QDate>
#include <QHash>
#include <QPointF>
#include <QRect>
#include <QStringList>

#include "calendar/diary_view.h"
#include "calendar/month_grid.h"
#include "diary/listing/entry_days.h"
#include "shell/app_services.h"
#include "shell/drawing_surface.h"

class QKeyEvent;

// カレンダー: one month of the diary in the program's look (Ctrl+D and the
// card menu in the main window). Each day that holds entries is shaded by
// how much was written on it (from the files' sizes; no text is read) and
// dotted once for each entry (up to five); today is framed, and the entries
// of the day at the cursor are listed beside the month.
// Choosing a day (a press on it, Enter) selects its newest entry in the main
// window's list; Enter again, or a press on an entry of the list, the next
// or that one. Arrows move by a day or a week, PageUp and PageDown by a
// month, with Shift or Ctrl by a year; Home and 今日 go to today; Ctrl+Y and
// この日 open the same day in every year. It is meant to be opened with
// ShowModal and is deleted when it closes.
class FrmCalendar : public DrawingSurface {
    Q_OBJECT
  public:
    FrmCalendar(AppServices& services, DiaryViewHooks hooks, const QDate& shown, QWidget* parent);

    static constexpr int kWidth = 560;
    static constexpr int kHeight = 410;
    // The buttons of the row, in order.
    enum Button { kPreviousYear, kPreviousMonth, kToday, kNextMonth, kNextYear, kThisDay, kClose };
    static constexpr int kButtons = 7;

    QDate Cursor() const { return cursor_; }
    const MonthGrid& Grid() const { return grid_; }
    const MonthWritten& Written() const { return written_; }
    // The entries of the cursor's day, newest first, as the list beside the
    // month shows them.
    const QStringList& DayEntries() const { return dayEntries_; }
    // The entry chosen last in this window; empty for none.
    const QString& ChosenName() const { return chosen_; }
    int RowLeft() const { return rowLeft_; }
    int RowTop() const { return rowTop_; }
    // Where the list shows the entry at index of DayEntries; empty when it
    // is not shown.
    QRect EntryRect(int index) const;

    // Moves the cursor to day (its month shows).
    void MoveTo(const QDate& day);
    // Selects the cursor day's newest entry in the main window, or the
    // one after the entry chosen last when that was of the same day.
    void ChooseDay();
    void Press(int button);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A day's tool tip says what was written on it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Draw();
    void DrawHeading();
    void DrawMonth();
    void DrawDayList();
    void DrawButtons();
    QString TitleOf(const QString& name);
    void ChooseEntry(const QString& name);
    void OpenThisDay();
    void OnPointerMoved(QPointF pos);
    void OnPressed(QPointF pos);

    AppServices& services_;
    DiaryViewHooks hooks_;
    QDate cursor_;
    MonthGrid grid_;
    MonthWritten written_{};
    QStringList dayEntries_;
    QString chosen_;
    QHash<QString, QString> titles_;  // read for the list, by name
    int buttonHot_ = -1;
    int rowLeft_ = 0;
    int rowTop_ = 0;
};
