/*
 * Lets the user pick a date and a time in two edit boxes laid over a drawn surface, and hands the
 * result to a callback. Keys and mouse presses meet in the same two ends: Choose reads the boxes,
 * closes the window and then calls onChosen_, while cancelling only closes it. DrawButtons stores
 * the origin of the button row, which the hit tests for hovering and pressing rely on, so it has
 * to run before them; the constructor sees to that through Draw.
 */
#include "entry_window/frm_when.h"

#include <QDateEdit>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>
#include <QShowEvent>
#include <QTimeEdit>

#include "entry_window/entry_drawing.h"
#include "shell/button_row_tips.h"
#include "shell/fixed_ground.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

// The order is the button index that OnPressed tests: 0 chooses, 1 cancels. The hit tests pass the
// count 2, which must match this list.
const QStringList kCaptions{QStringLiteral("決める"), QStringLiteral("やめる")};

// The boxes sit in the bars' rails as the new entry window's title box does.
void StyleBox(QAbstractSpinBox* box) {
    box->setFrame(false);
    box->setFont(QFont(kGothicFont, 9));
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetFixedGround(box, QPalette::Base, Qt::white);
    // Mouse events a box leaves unhandled would otherwise travel up to the window and be taken for
    // moves and presses on its surface.
    box->setAttribute(Qt::WA_NoMousePropagation);
}

}  // namespace

FrmWhen::FrmWhen(const QDateTime& shown, std::function<void(const QDateTime&)> onChosen,
                 QWidget* parent)
    : DrawingSurface(parent), onChosen_(std::move(onChosen)) {
    SetupWindow(this, WindowSetup{QStringLiteral("日付と時刻"), WindowBorder::None,
                                  StartPosition::ScreenCentre, false, QSize(kWidth, kHeight)});
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, moves arrive only while a mouse button is held, and the drawn buttons
    // would not light up on hovering.
    setMouseTracking(true);

    dateBox_ = new QDateEdit(this);
    dateBox_->setObjectName(QStringLiteral("dateBox"));
    dateBox_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    // The days an entry name can hold.
    dateBox_->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    dateBox_->setDate(shown.date());
    StyleBox(dateBox_);

    timeBox_ = new QTimeEdit(this);
    timeBox_->setObjectName(QStringLiteral("timeBox"));
    timeBox_->setDisplayFormat(QStringLiteral("HH:mm"));
    // Seconds are dropped at the start: 14:35:48 is shown and held as 14:35:00.
    timeBox_->setTime(QTime(shown.time().hour(), shown.time().minute()));
    StyleBox(timeBox_);
    // The two boxes follow each other in both directions, so Tab goes round between them.
    setTabOrder(dateBox_, timeBox_);
    setTabOrder(timeBox_, dateBox_);

    connect(this, &DrawingSurface::PointerMoved, this,
            [this](QPointF pos, Qt::MouseButtons) { OnPointerMoved(pos); });
    connect(this, &DrawingSurface::Pressed, this,
            [this](QPointF pos, Qt::MouseButton) { OnPressed(pos); });
    // Return and the keypad's Enter are different keys to Qt, so each is listed, alone and with
    // Ctrl.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
          QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* choose = new QShortcut(keys, this);
        connect(choose, &QShortcut::activated, this, &FrmWhen::Choose);
    }
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, [this] { CloseWindow(this); });
    // The origin is given as a function because rowLeft_ and rowTop_ are still 0 here; Draw sets
    // them below.
    new ButtonRowTips(this, [this] { return QPoint(rowLeft_, rowTop_); },
                      {QStringLiteral("決める (Enter)"), QStringLiteral("やめる (Esc)")});

    // Draw also places the two boxes, so it comes after both have been made.
    Draw();
    dateBox_->setFocus();
}

QDateTime FrmWhen::Chosen() const {
    const QTime time = timeBox_->time();
    // Built from hour and minute alone, which leaves seconds and milliseconds at zero.
    return QDateTime(dateBox_->date(), QTime(time.hour(), time.minute()));
}

void FrmWhen::Draw() {
    const int w = width();
    const int h = height();
    DrawEntryFrame(*this, Skin::Get().frameSheet, w, h);
    SetFontName(kArialFont);
    SetFontSize(12);
    SetFontBold(true);
    // The heading is drawn twice, black first and then white one pixel to the left, which leaves a
    // thin shadow on its right.
    SetPen(12, 4);
    SetForeColor(Qt::black);
    DrawString(QStringLiteral("WHEN"));
    SetPen(11, 4);
    SetForeColor(Qt::white);
    DrawString(QStringLiteral("WHEN"));

    const QImage& capsules = Skin::Get().capsuleSheet;
    DrawFieldBar(*this, capsules, 32, 48, w - 32, QStringLiteral("DATE"));
    // Each box sits 8 below the top of its bar. At a width of 320 it is 320 - 168 = 152 wide and
    // runs from 103 to 255.
    PlaceControl(dateBox_, 103, 56, w - 168, 14);
    DrawFieldBar(*this, capsules, 32, 80, w - 32, QStringLiteral("TIME"));
    PlaceControl(timeBox_, 103, 88, w - 168, 14);
    SetFontName(kGothicFont);
    SetFontSize(9);
    SetFontBold(false);
    SetForeColor(Qt::black);
    SetPen(36, 118);
    DrawString(QStringLiteral("この日時の日記として保存します。"));
    DrawButtons();
}

void FrmWhen::DrawButtons() {
    const RowOrigin origin = EntryButtonRowOrigin(width(), height());
    rowLeft_ = origin.left;
    rowTop_ = origin.top;
    DrawButtonRow(*this, rowLeft_, rowTop_, kCaptions, buttonHot_);
}

void FrmWhen::showEvent(QShowEvent* event) {
    DrawingSurface::showEvent(event);
    // Without a frame the window manager may not hand it the keyboard.
    activateWindow();
    // The year comes selected, so that a date can be typed straight in.
    dateBox_->setFocus();
    dateBox_->setSelectedSection(QDateTimeEdit::YearSection);
}

void FrmWhen::Choose() {
    // A half-typed field counts as the box shows it once it is fixed up.
    dateBox_->interpretText();
    timeBox_->interpretText();
    // The moment and the callback are copied to locals before the close, because the window
    // deletes itself on closing and its members must not be needed afterwards. An empty callback
    // is skipped, as calling it would throw.
    const QDateTime chosen = Chosen();
    const std::function<void(const QDateTime&)> onChosen = onChosen_;
    CloseWindow(this);
    if (onChosen) {
        onChosen(chosen);
    }
}

void FrmWhen::OnPointerMoved(QPointF pos) {
    const int hot = HitButtonRow(rowLeft_, rowTop_, 2, pos.x(), pos.y());
    // Redraws only when the pointer passes from one button to another or off the row, not on every
    // move.
    if (hot != buttonHot_) {
        buttonHot_ = hot;
        DrawButtons();
        RefreshSurface();
    }
}

void FrmWhen::OnPressed(QPointF pos) {
    // Hit-tested afresh, since a press need not follow a move to the same place. A press off both
    // buttons does nothing more.
    buttonHot_ = HitButtonRow(rowLeft_, rowTop_, 2, pos.x(), pos.y());
    if (buttonHot_ == 0) {
        Choose();
    } else if (buttonHot_ == 1) {
        CloseWindow(this);
    }
}
