/*
 * Shows one month and day across the years of the diary as a scrolling list, and hands a picked
 * entry to the opener after closing. ShowDay flattens the result of SameDayEachYear into rows_: a
 * heading for each year, followed by its entries or by a single line saying why there are none.
 * Two indices into rows_ carry the state: top_, the first row on view, and current_, the marked
 * entry or -1. The scroll bar holds the limits for top_, so scrolling by key or wheel goes through
 * it and reads the value back.
 */
#include "calendar/frm_this_day.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>

#include "calendar/month_grid.h"
#include "diary/listing/entry_days.h"
#include "diary/text/entry_name.h"
#include "entry_window/entry_drawing.h"
#include "shell/button_row_tips.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

// The position in this list is the number that a hit in the button row hands to Press, so the
// captions, the tips and the button constants must keep one order.
const QStringList kCaptions{QStringLiteral("前の日"), QStringLiteral("次の日"),
                            QStringLiteral("閉じる")};
const QStringList kTips{QStringLiteral("前の日 (←)"), QStringLiteral("次の日 (→)"),
                        QStringLiteral("閉じる (Esc)")};

constexpr int kListLeft = 32;
constexpr int kListTop = 88;
constexpr int kRowHeight = 18;
// The list stops 64 pixels above the window's foot, clear of the button row, which starts 52 above
// it.
constexpr int kListBottom = FrmThisDay::kHeight - 64;
constexpr int kBarWidth = 17;

const QColor kYearGround(232, 232, 250);
const QColor kCurrentGround(208, 208, 246);
const QColor kQuiet(112, 112, 112);

// One notch of a mouse wheel.
constexpr int kWheelNotch = 120;
constexpr int kRowsPerNotch = 3;

}  // namespace

// The scroll bar must exist before ShowDay, which sets its range. ShowDay marks the day's first
// entry; the loop at the end moves the mark to the selected one if it is among the rows, and
// otherwise the first stays marked.
FrmThisDay::FrmThisDay(AppServices& services, DiaryViewHooks hooks, const QDate& day,
                       const QString& selected, QWidget* parent)
    : DrawingSurface(parent), services_(services), hooks_(std::move(hooks)) {
    SetupWindow(this, WindowSetup{QStringLiteral("この日"), WindowBorder::None,
                                  StartPosition::ScreenCentre, false, QSize(kWidth, kHeight)});
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    vsbRows_ = new QScrollBar(Qt::Vertical, this);
    vsbRows_->setObjectName(QStringLiteral("vsbRows"));
    // Without focus on the bar, the arrow and page keys keep reaching the window's own
    // keyPressEvent. The attribute below keeps mouse events on the bar from going on to the window
    // as presses on it.
    vsbRows_->setFocusPolicy(Qt::NoFocus);
    vsbRows_->setAttribute(Qt::WA_NoMousePropagation);
    PlaceControl(vsbRows_, kWidth - kListLeft - kBarWidth, kListTop, kBarWidth,
                 kListBottom - kListTop);
    // Serves the user's own use of the bar. ShowDay and ScrollTo block this signal and set top_
    // themselves.
    connect(vsbRows_, &QScrollBar::valueChanged, this, [this](int value) {
        top_ = value;
        DrawRows();
        RefreshSurface();
    });

    connect(this, &DrawingSurface::PointerMoved, this,
            [this](QPointF pos, Qt::MouseButtons) { OnPointerMoved(pos); });
    connect(this, &DrawingSurface::Pressed, this,
            [this](QPointF pos, Qt::MouseButton) { OnPressed(pos); });
    new ButtonRowTips(
        this, [this] { return QPoint(rowLeft_, rowTop_); }, kTips);

    ShowDay(day.isValid() ? day : QDate::currentDate());
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (rows_[size_t(i)].kind == Row::Kind::Entry && rows_[size_t(i)].name == selected) {
            current_ = i;
            KeepShown(i);
            DrawRows();
            break;
        }
    }
}

// Whole rows only: the division drops a remainder, so a row that would be cut off at the foot is
// not counted.
int FrmThisDay::RowsShown() {
    return (kListBottom - kListTop) / kRowHeight;
}

// Rebuilds everything from a fresh listing. For 29 February, a leap year with two entries followed
// by a common year gives five rows: heading, entry, entry, heading, NoDay; current_ is then 1, the
// first entry. If no year has an entry it stays -1.
void FrmThisDay::ShowDay(const QDate& day) {
    // The years an entry name can hold.
    day_ = std::clamp(day, QDate(1, 1, 1), QDate(9999, 12, 31));
    rows_.clear();
    current_ = -1;
    for (const YearOfDay& year :
         SameDayEachYear(hooks_.listing(), day_.month(), day_.day(), day_.year())) {
        rows_.push_back({Row::Kind::Year, year.year, {}});
        if (!year.dayExists) {
            rows_.push_back({Row::Kind::NoDay, year.year, {}});
            continue;
        }
        if (year.names.isEmpty()) {
            rows_.push_back({Row::Kind::Empty, year.year, {}});
        }
        for (const QString& name : year.names) {
            if (current_ < 0) {
                current_ = int(rows_.size());
            }
            rows_.push_back({Row::Kind::Entry, year.year, name});
        }
    }
    {
        // setRange and setValue could each emit valueChanged and paint in the middle of the
        // change. With the signal blocked, top_ is set by hand below and one Draw does it all.
        // Thirty rows with room for twenty would give a range of 0 to 10; fewer rows than fit give
        // 0 to 0.
        const QSignalBlocker quiet(vsbRows_);
        vsbRows_->setRange(0, std::max(0, int(rows_.size()) - RowsShown()));
        vsbRows_->setPageStep(RowsShown());
        vsbRows_->setValue(0);
    }
    top_ = 0;
    Draw();
    RefreshSurface();
}

// Turns an index into rows_ into a place on the surface: with top_ at 6, row 8 is the third line.
// Rows scrolled out of view give a null rectangle, which no press can hit.
QRect FrmThisDay::RowRect(int index) const {
    const int shown = index - top_;
    if (index < 0 || index >= int(rows_.size()) || shown < 0 || shown >= RowsShown()) {
        return {};
    }
    return {kListLeft, kListTop + shown * kRowHeight, kWidth - 2 * kListLeft - kBarWidth - 2,
            kRowHeight};
}

// Headings and notes cannot be chosen, and neither can -1, so Enter does nothing on a day without
// entries.
void FrmThisDay::Choose(int row) {
    if (row < 0 || row >= int(rows_.size()) || rows_[size_t(row)].kind != Row::Kind::Entry) {
        return;
    }
    // The window deletes itself on closing, so the name and the hooks are copied first and no
    // member is used after CloseWindow. Closing first also means that the opener's list changes
    // when this window is already out of the way.
    const QString name = rows_[size_t(row)].name;
    const DiaryViewHooks hooks = hooks_;
    CloseWindow(this);
    if (hooks.select) {
        hooks.select(name);
    }
}

// The steps follow the calendar of day_'s own year: from 31 December the next day is 1 January of
// the year after, and that year is what SameDayEachYear then receives.
void FrmThisDay::Press(int button) {
    switch (button) {
        case kPreviousDay:
            ShowDay(day_.addDays(-1));
            break;
        case kNextDay:
            ShowDay(day_.addDays(1));
            break;
        case kClose:
            CloseWindow(this);
            break;
        default:
            break;
    }
}

// Walks in the direction of step, which is 1 or -1, past headings and notes to the nearest entry.
// At either end the loop finds none and the mark stays where it was.
void FrmThisDay::MoveCurrent(int step) {
    int at = current_;
    for (int i = current_ + step; i >= 0 && i < int(rows_.size()); i += step) {
        if (rows_[size_t(i)].kind == Row::Kind::Entry) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        ScrollTo(top_ + step);
        return;
    }
    current_ = at;
    // The year's heading comes into view with its first entry.
    KeepShown(step < 0 && at > 0 && rows_[size_t(at - 1)].kind == Row::Kind::Year ? at - 1 : at);
    // Needed when the view was paged away from the mark. With twenty rows on view, top_ at 0, the
    // entry at 41 and its heading at 40, the first call brings top_ to 21, which ends the view at
    // 40; this one makes it 22.
    KeepShown(at);
    DrawRows();
    RefreshSurface();
}

// Scrolls as little as possible. With twenty rows on view from 0, row 25 gives 25 - 20 + 1 = 6, so
// it becomes the last line; a row above the view becomes the first.
void FrmThisDay::KeepShown(int row) {
    if (row < top_) {
        ScrollTo(row);
    } else if (row >= top_ + RowsShown()) {
        ScrollTo(row - RowsShown() + 1);
    }
}

// The bar cuts the value to its range, and reading it back keeps top_ within the same limits, so
// callers may pass a number below 0 or past the end. The signal is blocked, so nothing is painted
// from here.
void FrmThisDay::ScrollTo(int top) {
    const QSignalBlocker quiet(vsbRows_);
    vsbRows_->setValue(top);
    top_ = vsbRows_->value();
}

void FrmThisDay::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            MoveCurrent(-1);
            break;
        case Qt::Key_Down:
            MoveCurrent(1);
            break;
        // Paging moves the view and leaves current_ where it is, possibly out of sight; Enter
        // still chooses it, and the next arrow key brings the mark back into view.
        case Qt::Key_PageUp:
            ScrollTo(top_ - RowsShown());
            DrawRows();
            RefreshSurface();
            break;
        case Qt::Key_PageDown:
            ScrollTo(top_ + RowsShown());
            DrawRows();
            RefreshSurface();
            break;
        case Qt::Key_Left:
            Press(kPreviousDay);
            break;
        case Qt::Key_Right:
            Press(kNextDay);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Choose(current_);
            break;
        case Qt::Key_Escape:
            Press(kClose);
            break;
        default:
            DrawingSurface::keyPressEvent(event);
            return;
    }
}

void FrmThisDay::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / kWheelNotch;
    if (notches != 0) {
        // Turning the wheel away from the user gives a positive angle and goes up: 240 is two
        // notches, so top_ drops by six rows.
        ScrollTo(top_ - notches * kRowsPerNotch);
        DrawRows();
        RefreshSurface();
    }
    event->accept();
}

void FrmThisDay::showEvent(QShowEvent* event) {
    DrawingSurface::showEvent(event);
    // Without a frame the window manager may not hand it the keyboard.
    activateWindow();
    setFocus();
}

void FrmThisDay::Draw() {
    ClearSurface();
    DrawEntryFrame(*this, Skin::Get().frameSheet, width(), height());
    SetFontName(kArialFont);
    SetFontSize(12);
    SetFontBold(true);
    SetPen(12, 4);
    SetForeColor(Qt::black);
    DrawString(QStringLiteral("THIS DAY"));
    SetPen(11, 4);
    SetForeColor(Qt::white);
    DrawString(QStringLiteral("THIS DAY"));
    DrawFieldBar(*this, Skin::Get().capsuleSheet, 32, 44, width() - 32, QStringLiteral("DAY"));
    DrawFieldText(*this, 103, 44, QStringLiteral("%1月%2日").arg(day_.month()).arg(day_.day()));
    DrawRows();
    DrawButtons();
}

// Titles are kept by name for the life of the window, across changes of day, so scrolling and
// repainting do not go back to the store for a title already read.
QString FrmThisDay::TitleOf(const QString& name) {
    const auto found = titles_.constFind(name);
    if (found != titles_.cend()) {
        return *found;
    }
    const QString title = services_.store.ReadEntryTitle(name);
    titles_.insert(name, title);
    return title;
}

// Paints the list's area alone, over its own white ground, so scrolling and moving the mark need
// no full Draw.
void FrmThisDay::DrawRows() {
    const int right = kWidth - kListLeft - kBarWidth - 3;
    FillBox(kListLeft, kListTop, right, kListBottom - 1, Qt::white);
    SetFontName(kGothicFont);
    SetFontSize(9);
    const QFontMetrics metrics(CurrentFont());
    for (int i = top_; i < int(rows_.size()) && i < top_ + RowsShown(); ++i) {
        const Row& row = rows_[size_t(i)];
        const QRect at = RowRect(i);
        const int textTop = at.top() + 3;
        // Reset for each row, because a heading leaves bold on or a weekday's colour set, and the
        // notes leave grey.
        SetFontBold(false);
        SetForeColor(Qt::black);
        switch (row.kind) {
            case Row::Kind::Year: {
                FillBox(at.left(), at.top() + 1, at.right(), at.bottom(), kYearGround);
                SetFontBold(true);
                SetPen(at.left() + 4, textTop);
                DrawString(QStringLiteral("%1年").arg(row.year));
                const QDate date(row.year, day_.month(), day_.day());
                // In a year without this date, as for 29 February in a common year, the heading
                // shows the year alone and the NoDay row beneath it explains.
                if (date.isValid()) {
                    SetFontBold(false);
                    SetForeColor(DayColor(date.dayOfWeek() % MonthGrid::kColumns));
                    SetPen(at.left() + 64, textTop);
                    DrawString(ShownMonthDay(date));
                }
                break;
            }
            case Row::Kind::Entry: {
                if (i == current_) {
                    FillBox(at.left(), at.top(), at.right(), at.bottom(), kCurrentGround);
                }
                SetPen(at.left() + 20, textTop);
                DrawString(EntryDisplayDate(row.name).mid(11, 5));
                const int titleLeft = at.left() + 64;
                SetPen(titleLeft, textTop);
                DrawString(
                    metrics.elidedText(TitleOf(row.name), Qt::ElideRight, at.right() - titleLeft));
                break;
            }
            case Row::Kind::Empty:
                SetForeColor(kQuiet);
                SetPen(at.left() + 20, textTop);
                DrawString(QStringLiteral("この日の日記はありません"));
                break;
            case Row::Kind::NoDay:
                SetForeColor(kQuiet);
                SetPen(at.left() + 20, textTop);
                DrawString(QStringLiteral("この年に %1月%2日はありません")
                               .arg(day_.month())
                               .arg(day_.day()));
                break;
        }
    }
    SetFontBold(false);
    SetForeColor(Qt::black);
}

// Sets the position that the pointer handlers and the tips read, so it has to run before them; the
// ShowDay in the constructor sees to that through Draw.
void FrmThisDay::DrawButtons() {
    rowLeft_ = (width() - 64 - 62 * kButtons) / 2;
    rowTop_ = height() - 52;
    DrawButtonRow(*this, rowLeft_, rowTop_, kCaptions, buttonHot_);
}

void FrmThisDay::OnPointerMoved(QPointF pos) {
    const int hot = HitButtonRow(rowLeft_, rowTop_, kButtons, pos.x(), pos.y());
    if (hot != buttonHot_) {
        buttonHot_ = hot;
        DrawButtons();
        RefreshSurface();
    }
}

// Buttons are asked first, then the rows on view. A press on an entry closes the window through
// Choose, so the loop must return at once and not touch rows_ again.
void FrmThisDay::OnPressed(QPointF pos) {
    if (const int button = HitButtonRow(rowLeft_, rowTop_, kButtons, pos.x(), pos.y());
        button >= 0) {
        Press(button);
        return;
    }
    for (int i = top_; i < int(rows_.size()) && i < top_ + RowsShown(); ++i) {
        if (RowRect(i).contains(pos.toPoint())) {
            Choose(i);
            return;
        }
    }
}
