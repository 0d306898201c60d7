#pragma once

#include <QDate>
#include <QHash>
#include <QPointF>
#include <QRect>
#include <QString>
#include <vector>

#include "calendar/diary_view.h"
#include "shell/app_services.h"
#include "shell/drawing_surface.h"

class QKeyEvent;
class QScrollBar;
class QWheelEvent;

// この日: one month and day in every year of the diary, newest year first,
// each year under its heading and a year without an entry that day shown
// empty (the page of a ten-year diary). Only the rows in view are drawn and
// only their titles read, so a diary of any size opens as fast. Up and Down
// move among the entries, Left and Right (前の日, 次の日) to the day before
// or after; Enter or a press on an entry selects it in the main window's
// list and closes the window. It is meant to be opened with ShowModal and is
// deleted when it closes.
class FrmThisDay : public DrawingSurface {
    Q_OBJECT
  public:
    // selected: the entry to start at, when it is of that day.
    FrmThisDay(AppServices& services, DiaryViewHooks hooks, const QDate& day,
               const QString& selected, QWidget* parent);

    static constexpr int kWidth = 440;
    static constexpr int kHeight = 440;
    enum Button { kPreviousDay, kNextDay, kClose };
    static constexpr int kButtons = 3;

    struct Row {
        enum class Kind { Year, Entry, Empty, NoDay };
        Kind kind = Kind::Year;
        int year = 0;
        QString name;  // of an entry row
    };
    const std::vector<Row>& Rows() const { return rows_; }
    QDate Day() const { return day_; }
    // The row of the entry at the cursor; -1 when the day has none.
    int Current() const { return current_; }
    int TopRow() const { return top_; }
    // Whole rows the list shows.
    static int RowsShown();
    // Where the row at index is drawn; empty when it is out of view.
    QRect RowRect(int index) const;
    int RowLeft() const { return rowLeft_; }
    int RowTop() const { return rowTop_; }

    // Shows month and day of day (its year is the one asked for).
    void ShowDay(const QDate& day);
    // Selects the entry of an entry row in the main window and closes.
    void Choose(int row);
    void Press(int button);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Draw();
    void DrawRows();
    void DrawButtons();
    void MoveCurrent(int step);
    void KeepShown(int row);
    void ScrollTo(int top);
    QString TitleOf(const QString& name);
    void OnPointerMoved(QPointF pos);
    void OnPressed(QPointF pos);

    AppServices& services_;
    DiaryViewHooks hooks_;
    QDate day_;
    std::vector<Row> rows_;
    int current_ = -1;
    int top_ = 0;
    QScrollBar* vsbRows_ = nullptr;
    QHash<QString, QString> titles_;
    int buttonHot_ = -1;
    int rowLeft_ = 0;
    int rowTop_ = 0;
};
