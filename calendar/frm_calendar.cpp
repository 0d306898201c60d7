/*
 * Draws a month of the diary as a shaded grid with the cursor day's entries listed beside it, and
 * passes the entry the user picks to the opener's select hook. Keys and presses become either a
 * new date for MoveTo or a choice through ChooseDay and ChooseEntry. MoveTo asks the listing hook
 * afresh, brings the grid, the day totals and the day's entries into step, then paints the whole
 * surface. The painting code also stores the button row's position, which the pointer handlers and
 * the row's tips read, so a Draw has to come before them. The chosen name outlives moves, which
 * lets a repeated choice step through one day's entries.
 */
#include "calendar/frm_calendar.h"

#include <QFile>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QShowEvent>
#include <QToolTip>
#include <algorithm>

#include "calendar/frm_this_day.h"
#include "diary/text/entry_name.h"
#include "entry_window/entry_drawing.h"
#include "shell/button_row_tips.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

// In the order of the Button enum: the position hit in the row is the number handed to Press, so
// captions, tips and enum must be reordered together.
const QStringList kCaptions{QStringLiteral("前の年"), QStringLiteral("前の月"),
                            QStringLiteral("今日"),   QStringLiteral("次の月"),
                            QStringLiteral("次の年"), QStringLiteral("この日"),
                            QStringLiteral("閉じる")};
const QStringList kTips{QStringLiteral("前の年 (Shift+PageUp)"),
                        QStringLiteral("前の月 (PageUp)"),
                        QStringLiteral("今日 (Home)"),
                        QStringLiteral("次の月 (PageDown)"),
                        QStringLiteral("次の年 (Shift+PageDown)"),
                        QStringLiteral("この日の日記を年ごとに見る (Ctrl+Y)"),
                        QStringLiteral("閉じる (Esc)")};

// The list of the cursor day's entries, right of the month.
constexpr int kListLeft = MonthGrid::kLeft + MonthGrid::kColumns * MonthGrid::kCellWidth + 14;
// The 36 pixels above the list hold the line of totals and the rule drawn at kListTop - 4.
constexpr int kListTop = MonthGrid::kTop + 36;
constexpr int kListRow = 18;
constexpr int kListRows = 9;

// The dots at the foot of a day's cell, one for each entry.
constexpr int kMostDots = 5;

const QColor kGridLine(204, 204, 204);
const QColor kTodayMark(88, 88, 174);
const QColor kChosenGround(208, 208, 246);
const QColor kQuiet(112, 112, 112);

// The C locale leaves out group separators by default; clearing its number options brings them
// back, so 12345 becomes "12,345" whatever the system's locale is.
QString Grouped(qint64 number) {
    QLocale grouped = QLocale::c();
    grouped.setNumberOptions({});
    return grouped.toString(number);
}

QString WrittenText(const DayWritten& written) {
    if (written.entries == 0) {
        return QStringLiteral("日記はありません");
    }
    return QStringLiteral("%1 件（%2 バイト）").arg(written.entries).arg(Grouped(written.bytes));
}

// std::clamp returns a reference, here perhaps to one of the two temporary limits, so the result
// must go out by value as it does. Moves past either end stop there: a day after 9999/12/31 gives
// 9999/12/31 again.
QDate Clamped(const QDate& day) {
    return std::clamp(day, QDate(1, 1, 1), QDate(9999, 12, 31));
}

}  // namespace

// An invalid date is replaced by today before clamping, as it would otherwise sort below the lower
// limit and open year 1. grid_ is built from cursor_, which works because cursor_ is declared
// before it. The hooks parameter has been moved from, so the body uses hooks_.
FrmCalendar::FrmCalendar(AppServices& services, DiaryViewHooks hooks, const QDate& shown,
                         QWidget* parent)
    : DrawingSurface(parent),
      services_(services),
      hooks_(std::move(hooks)),
      cursor_(Clamped(shown.isValid() ? shown : QDate::currentDate())),
      grid_(cursor_.year(), cursor_.month()) {
    SetupWindow(this, WindowSetup{QStringLiteral("カレンダー"), WindowBorder::None,
                                  StartPosition::ScreenCentre, false, QSize(kWidth, kHeight)});
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &DrawingSurface::PointerMoved, this,
            [this](QPointF pos, Qt::MouseButtons) { OnPointerMoved(pos); });
    connect(this, &DrawingSurface::Pressed, this,
            [this](QPointF pos, Qt::MouseButton) { OnPressed(pos); });
    // The position is fetched through a lambda because rowLeft_ and rowTop_ are still 0 here; the
    // Draw at the end of the constructor sets them.
    new ButtonRowTips(
        this, [this] { return QPoint(rowLeft_, rowTop_); }, kTips);
    // After the row's tips, so that it is asked first.
    installEventFilter(this);
    const EntryListing& listing = hooks_.listing();
    written_ = MonthDaysWritten(listing, QFile::encodeName(services_.store.FolderPrefix()),
                                grid_.Year(), grid_.Month());
    dayEntries_ = EntriesOfDay(listing, cursor_);
    Draw();
}

// The grid, written_ and dayEntries_ must change together: written_ is indexed by day of the shown
// month, and the drawing code looks up the cursor's day in it without a check. chosen_ is left
// alone, so coming back to a day still shows its chosen entry marked. Calling it with the present
// cursor is a plain refresh.
void FrmCalendar::MoveTo(const QDate& day) {
    const QDate to = Clamped(day);
    if (!to.isValid()) {
        return;
    }
    const EntryListing& listing = hooks_.listing();
    if (to.year() != grid_.Year() || to.month() != grid_.Month()) {
        grid_ = MonthGrid(to.year(), to.month());
    }
    // Read again at every move: another program may have written meanwhile.
    written_ = MonthDaysWritten(listing, QFile::encodeName(services_.store.FolderPrefix()),
                                grid_.Year(), grid_.Month());
    cursor_ = to;
    dayEntries_ = EntriesOfDay(listing, cursor_);
    Draw();
    RefreshSurface();
}

void FrmCalendar::ChooseDay() {
    if (dayEntries_.isEmpty()) {
        return;
    }
    // Again on the same day: the next of its entries, round to the newest.
    const qsizetype at = dayEntries_.indexOf(chosen_);
    // With three entries and the second chosen, at is 1 and (1 + 1) % 3 picks the third; from the
    // third, 3 % 3 goes back to the newest. A chosen name of another day, or none, gives -1 and so
    // also starts at the newest.
    ChooseEntry(dayEntries_.at(at < 0 ? 0 : (at + 1) % dayEntries_.size()));
}

// Only the list is painted again, since the month does not show which entry is chosen. The hook is
// tested first because calling an empty std::function throws.
void FrmCalendar::ChooseEntry(const QString& name) {
    chosen_ = name;
    if (hooks_.select) {
        hooks_.select(name);
    }
    DrawDayList();
    RefreshSurface();
}

// Where the target month lacks the day, QDate falls back to that month's last day: 31 January goes
// to 28 or 29 February. The shortened day becomes the cursor, so the next step leads to 28 or 29
// March and not back to the 31st.
void FrmCalendar::Press(int button) {
    switch (button) {
        case kPreviousYear:
            MoveTo(cursor_.addYears(-1));
            break;
        case kPreviousMonth:
            MoveTo(cursor_.addMonths(-1));
            break;
        case kToday:
            MoveTo(QDate::currentDate());
            break;
        case kNextMonth:
            MoveTo(cursor_.addMonths(1));
            break;
        case kNextYear:
            MoveTo(cursor_.addYears(1));
            break;
        case kThisDay:
            OpenThisDay();
            break;
        case kClose:
            CloseWindow(this);
            break;
        default:
            break;
    }
}

// The other window gets its own copy of the hooks, so an entry picked there goes straight to the
// opener and chosen_ here stays as it was. chosen_ is passed along so that its row can start as
// the current one.
void FrmCalendar::OpenThisDay() {
    ShowModal(new FrmThisDay(services_, hooks_, cursor_, chosen_, this));
    // The diary may have changed meanwhile.
    MoveTo(cursor_);
}

void FrmCalendar::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped so that it cannot upset the exact comparison for Ctrl+Y below.
    // Shift or Ctrl turns a month's step into a year's.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool byYear = (mods & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    switch (event->key()) {
        case Qt::Key_Left:
            MoveTo(cursor_.addDays(-1));
            break;
        case Qt::Key_Right:
            MoveTo(cursor_.addDays(1));
            break;
        case Qt::Key_Up:
            MoveTo(cursor_.addDays(-7));
            break;
        case Qt::Key_Down:
            MoveTo(cursor_.addDays(7));
            break;
        case Qt::Key_PageUp:
            Press(byYear ? kPreviousYear : kPreviousMonth);
            break;
        case Qt::Key_PageDown:
            Press(byYear ? kNextYear : kNextMonth);
            break;
        case Qt::Key_Home:
            Press(kToday);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            ChooseDay();
            break;
        case Qt::Key_Y:
            // Ctrl must be the sole modifier left; a plain Y or Ctrl+Shift+Y goes on to the base
            // class.
            if (mods == Qt::ControlModifier) {
                Press(kThisDay);
            } else {
                DrawingSurface::keyPressEvent(event);
            }
            break;
        case Qt::Key_Escape:
            Press(kClose);
            break;
        default:
            DrawingSurface::keyPressEvent(event);
            return;
    }
}

void FrmCalendar::showEvent(QShowEvent* event) {
    DrawingSurface::showEvent(event);
    // Without a frame the window manager may not hand it the keyboard.
    activateWindow();
    setFocus();
}

// The filter sits on the window itself and takes only tool tips over a day of the month. Returning
// true there ends the matter; elsewhere the event passes on, which lets the button row's tips
// answer for their own area.
bool FrmCalendar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const int day = grid_.DayAt(help->pos()); day > 0) {
            const QDate date(grid_.Year(), grid_.Month(), day);
            // Passing the cell's rectangle makes Qt hide the tip once the pointer leaves that day,
            // so a neighbouring day does not keep showing the wrong text.
            QToolTip::showText(help->globalPos(),
                               date.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("（") +
                                   MonthGrid::Head(grid_.Column(day)) + QStringLiteral("）\n") +
                                   WrittenText(written_[size_t(day)]),
                               this, grid_.CellRect(day));
            return true;
        }
    }
    return DrawingSurface::eventFilter(watched, event);
}

// The order matters: the frame goes onto the cleared surface, and the parts are painted on top of
// it. The later partial repaints, DrawDayList and DrawButtons, rely on this ground being there.
void FrmCalendar::Draw() {
    ClearSurface();
    DrawEntryFrame(*this, Skin::Get().frameSheet, width(), height());
    DrawHeading();
    DrawMonth();
    DrawDayList();
    DrawButtons();
}

// The title is drawn twice, black at 12 and then white at 11, which leaves a black shadow one
// pixel to the right. The white copy must come second.
void FrmCalendar::DrawHeading() {
    SetFontName(kArialFont);
    SetFontSize(12);
    SetFontBold(true);
    SetPen(12, 4);
    SetForeColor(Qt::black);
    DrawString(QStringLiteral("CALENDAR"));
    SetPen(11, 4);
    SetForeColor(Qt::white);
    DrawString(QStringLiteral("CALENDAR"));
    DrawFieldBar(*this, Skin::Get().capsuleSheet, 32, 44, width() - 32, QStringLiteral("MONTH"));
    DrawFieldText(*this, 103, 44, QStringLiteral("%1年 %2月").arg(grid_.Year()).arg(grid_.Month()));
}

void FrmCalendar::DrawMonth() {
    const int left = MonthGrid::kLeft;
    const int right = left + MonthGrid::kColumns * MonthGrid::kCellWidth;
    const int bottom = MonthGrid::kTop + MonthGrid::kRows * MonthGrid::kCellHeight;
    // Whitens the heads and all the cells at once, so places before the first and after the last
    // day stay blank without being drawn in the loop.
    FillBox(left, MonthGrid::kHeadTop, right, bottom, Qt::white);
    SetFontName(kGothicFont);
    SetFontSize(9);
    SetFontBold(true);
    for (int column = 0; column < MonthGrid::kColumns; ++column) {
        const QString head = MonthGrid::Head(column);
        SetForeColor(DayColor(column));
        // Half the room left over goes before the head. The font has to be set already, because
        // MeasureWidth is used for the text as it will be drawn.
        SetPen(left + column * MonthGrid::kCellWidth +
                   (MonthGrid::kCellWidth - MeasureWidth(head)) / 2.0,
               MonthGrid::kHeadTop + 2);
        DrawString(head);
    }
    const QDate today = QDate::currentDate();
    for (int day = 1; day <= grid_.Days(); ++day) {
        const QRect cell = grid_.CellRect(day);
        const DayWritten& written = written_[size_t(day)];
        FillBox(cell.left() + 1, cell.top() + 1, cell.right(), cell.bottom(),
                ShadeColor(ShadeLevel(written.entries, written.bytes)));
        const bool atCursor = day == cursor_.day();
        SetFontBold(atCursor);
        SetForeColor(DayColor(grid_.Column(day)));
        SetPen(cell.left() + 5, cell.top() + 4);
        DrawString(QString::number(day));
        // A dot for each entry, up to five, right to left along the foot.
        for (int dot = 0; dot < std::min(written.entries, kMostDots); ++dot) {
            // The first dot starts 5 pixels in from the cell's right edge and each further one 5
            // more to the left, so the fifth starts at 25. A day with eight entries still shows
            // five.
            const int x = cell.right() - 5 - dot * 5;
            FillBox(x, cell.bottom() - 5, x + 2, cell.bottom() - 3, kQuiet);
        }
        // The full date is compared, so the same day number in another month or year gets no mark.
        // Two boxes, one pixel apart, make a thicker frame.
        if (QDate(grid_.Year(), grid_.Month(), day) == today) {
            DrawBox(cell.left() + 2, cell.top() + 2, cell.right() - 2, cell.bottom() - 2,
                    kTodayMark);
            DrawBox(cell.left() + 3, cell.top() + 3, cell.right() - 3, cell.bottom() - 3,
                    kTodayMark);
        }
    }
    // The grid's lines over the grounds, then the cursor's frame over them.
    for (int row = 0; row <= MonthGrid::kRows; ++row) {
        const int y = MonthGrid::kTop + row * MonthGrid::kCellHeight;
        DrawLine(left, y, right + 1, y, kGridLine);
    }
    for (int column = 0; column <= MonthGrid::kColumns; ++column) {
        const int x = left + column * MonthGrid::kCellWidth;
        DrawLine(x, MonthGrid::kTop, x, bottom + 1, kGridLine);
    }
    const QRect cursor = grid_.CellRect(cursor_.day());
    DrawBox(cursor.left(), cursor.top(), cursor.right() + 1, cursor.bottom() + 1, Qt::black);
    SetFontBold(false);
    SetForeColor(Qt::black);
}

// Both the painting and the hit test take their rows from here, so they cannot drift apart. An
// index past the ninth row or past the entries gives a null rectangle, which contains no point.
QRect FrmCalendar::EntryRect(int index) const {
    if (index < 0 || index >= std::min<int>(int(dayEntries_.size()), kListRows)) {
        return {};
    }
    return {kListLeft, kListTop + index * kListRow, width() - 36 - kListLeft, kListRow};
}

// The store is asked once for each name and the answer kept while the window lives, as the list is
// painted again at every move and choice.
QString FrmCalendar::TitleOf(const QString& name) {
    const auto found = titles_.constFind(name);
    if (found != titles_.cend()) {
        return *found;
    }
    const QString title = services_.store.ReadEntryTitle(name);
    titles_.insert(name, title);
    return title;
}

void FrmCalendar::DrawDayList() {
    const int right = width() - 36;
    const int bottom = MonthGrid::kTop + MonthGrid::kRows * MonthGrid::kCellHeight;
    FillBox(kListLeft, MonthGrid::kHeadTop, right, bottom, Qt::white);
    SetFontName(kGothicFont);
    SetFontSize(9);
    SetFontBold(true);
    // QDate counts Monday as 1 and Sunday as 7; the remainder turns Sunday into column 0, matching
    // the columns that DayColor and Head take.
    SetForeColor(DayColor(cursor_.dayOfWeek() % MonthGrid::kColumns));
    SetPen(kListLeft, MonthGrid::kHeadTop + 2);
    DrawString(cursor_.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("（") +
               MonthGrid::Head(cursor_.dayOfWeek() % MonthGrid::kColumns) + QStringLiteral("）"));
    SetFontBold(false);
    SetForeColor(kQuiet);
    SetPen(kListLeft, MonthGrid::kTop + 4);
    DrawString(WrittenText(written_[size_t(cursor_.day())]));
    DrawLine(kListLeft, kListTop - 4, right, kListTop - 4, kGridLine);
    // Taken after bold is switched off, so that titles are shortened by the widths of the font
    // they are drawn in.
    const QFontMetrics metrics(CurrentFont());
    for (int i = 0; i < int(dayEntries_.size()) && i < kListRows; ++i) {
        const QRect row = EntryRect(i);
        const QString& name = dayEntries_.at(i);
        if (name == chosen_) {
            FillBox(row.left(), row.top(), row.right(), row.bottom(), kChosenGround);
        }
        SetForeColor(Qt::black);
        const QString time = EntryDisplayDate(name).mid(11, 5);
        SetPen(row.left() + 3, row.top() + 3);
        DrawString(time);
        const int titleLeft = row.left() + 44;
        SetPen(titleLeft, row.top() + 3);
        DrawString(metrics.elidedText(TitleOf(name), Qt::ElideRight, row.right() - titleLeft - 2));
    }
    // Twelve entries leave three unlisted, and the line below the ninth row says so. ChooseDay
    // walks through all of dayEntries_, so those can still be chosen, though no row is marked for
    // them.
    if (dayEntries_.size() > kListRows) {
        SetForeColor(kQuiet);
        SetPen(kListLeft + 3, kListTop + kListRows * kListRow + 3);
        DrawString(QStringLiteral("ほか %1 件（Enter で順に選べます）")
                       .arg(dayEntries_.size() - kListRows));
    }
    SetForeColor(Qt::black);
}

// Centres the row: with a width of 560 and seven buttons, (560 - 64 - 434) / 2 gives a left edge
// of 31. Hit tests and tips use the stored values, so they follow whatever is set here.
void FrmCalendar::DrawButtons() {
    rowLeft_ = (width() - 64 - 62 * kButtons) / 2;
    rowTop_ = height() - 52;
    DrawButtonRow(*this, rowLeft_, rowTop_, kCaptions, buttonHot_);
}

// Paints only when the button under the pointer changes, not at every movement; a negative number
// means no button.
void FrmCalendar::OnPointerMoved(QPointF pos) {
    const int hot = HitButtonRow(rowLeft_, rowTop_, kButtons, pos.x(), pos.y());
    if (hot != buttonHot_) {
        buttonHot_ = hot;
        DrawButtons();
        RefreshSurface();
    }
}

void FrmCalendar::OnPressed(QPointF pos) {
    if (const int button = HitButtonRow(rowLeft_, rowTop_, kButtons, pos.x(), pos.y());
        button >= 0) {
        Press(button);
        return;
    }
    // MoveTo comes first because ChooseDay picks from dayEntries_, which must already be that
    // day's. As chosen_ survives the move, pressing the same day again goes on to its next entry.
    if (const int day = grid_.DayAt(pos); day > 0) {
        MoveTo(QDate(grid_.Year(), grid_.Month(), day));
        ChooseDay();
        return;
    }
    for (int i = 0; i < int(dayEntries_.size()); ++i) {
        if (EntryRect(i).contains(pos.toPoint())) {
            ChooseEntry(dayEntries_.at(i));
            return;
        }
    }
}
