#include "main_window/entry_list_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QRegion>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "main_window/conflict_mark.h"
#include "main_window/frm_main.h"
#include "main_window/list_model.h"
#include "shell/drawing_surface.h"
#include "shell/round_half_even.h"

namespace {

constexpr int kWheelNotch = 120;

}  // namespace

EntryListView::EntryListView(DrawingSurface& picList, QScrollBar& scroll, ListModel& model,
                             MainWindowState& state, Hooks hooks)
    : picList_(picList), scroll_(scroll), model_(model), state_(state), hooks_(std::move(hooks)) {
    connect(&picList_, &DrawingSurface::PointerMoved, this,
            [this](QPointF pos, Qt::MouseButtons) { Hover(pos); });
    connect(&picList_, &DrawingSurface::Pressed, this,
            [this](QPointF pos, Qt::MouseButton) { Press(pos); });
    connect(&picList_, &DrawingSurface::WheelTurned, this, &EntryListView::Wheel);
    connect(&scroll_, &QScrollBar::valueChanged, this, &EntryListView::ScrollChange);
    picList_.installEventFilter(this);
    scroll_.installEventFilter(this);
}

void EntryListView::Draw() {
    DrawingSurface& list = picList_;
    const int count = hooks_.scan();
    if (count >= 1) {
        // A value change here runs the scroll change steps at once; the
        // redraw under way then draws for the new scrollTop.
        const QScopedValueRollback guard(drawing_, true);
        UpdateScrollRange(count);
    }
    const int first = state_.scrollTop;
    std::vector<ShownCard> rows(static_cast<size_t>(std::max(0, state_.rowsPerPage + 1)));
    for (size_t r = 0; r < rows.size(); ++r) {
        const int i = first + static_cast<int>(r);
        if (i >= 0 && i < count) {
            rows[r] = ShownCard{true,
                                model_.TitleAt(i),
                                model_.DateAt(i),
                                i == state_.hotIndex,
                                model_.ConflictAt(i),
                                pictureCounts_.CountAt(model_, i)};
        }
    }
    // The whole picture is drawn anew after a full repaint or a resize;
    // otherwise only the rows whose card changed. A card covers its own
    // place and the white top row of the next, so the others stay right.
    const bool whole = shownSize_ != list.size() || shownCards_.size() != rows.size();
    if (whole) {
        list.ClearSurface();
    }
    QRegion changed;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!whole && rows[r] == shownCards_[r]) {
            continue;
        }
        const int y = static_cast<int>(r) * kCardPitch;
        if (rows[r].card) {
            // Each card from the list's own drawing state, which it leaves
            // as it found it: a card drawn alone is drawn as among the rest.
            const KeptDrawingState clean(list);
            DrawEntryCard(list, 0, y, rows[r].title, rows[r].date, CardInfo(rows[r].conflict),
                          rows[r].hot, &cutLengths_);
            if (rows[r].conflict) {
                DrawConflictBadge(list, 0, y);
            }
            if (rows[r].pictures > 0) {
                DrawPictureMark(list, 0, y, rows[r].pictures);
            }
        } else if (!whole) {
            list.FillBox(0, y, 200, y + kCardPitch, Qt::white);
        }
        changed += QRect(0, y, 201, kCardPitch + 1);
    }
    shownCards_ = std::move(rows);
    shownSize_ = list.size();
    if (whole) {
        list.RefreshSurface();
    } else if (!changed.isEmpty()) {
        list.repaint(changed);
    }
}

void EntryListView::UpdateScrollRange(int count) {
    if (count < state_.rowsPerPage) {
        scroll_.setValue(0);
        scroll_.setEnabled(false);
    } else {
        scroll_.setEnabled(true);
        // A maximum below the value brings the value down with it.
        scroll_.setMaximum(count - state_.rowsPerPage);
    }
}

void EntryListView::Rest() {
    scroll_.setValue(0);
    scroll_.setEnabled(false);
}

void EntryListView::KeepShown(int row) {
    const int rows = std::max(1, state_.rowsPerPage);
    if (row < state_.scrollTop) {
        scroll_.setValue(row);
    } else if (row > state_.scrollTop + rows - 1) {
        scroll_.setValue(row - rows + 1);
    }
}

int EntryListView::RowAt(QPointF pos) const {
    // Rounded half to even, then divided towards zero.
    return RoundHalfEven(pos.y()) / kCardPitch;
}

int EntryListView::CardAt(QPointF pos) const {
    const int row = RowAt(pos);
    const int index = row + state_.scrollTop;
    return row <= state_.rowsPerPage && index >= 0 && index < model_.Count() ? index : -1;
}

void EntryListView::Hover(QPointF pos) {
    const int row = RowAt(pos);
    if (row > state_.rowsPerPage) {
        return;
    }
    state_.hotIndex = row + state_.scrollTop;
    hooks_.redraw();
}

void EntryListView::Press(QPointF pos) {
    const int row = RowAt(pos);
    if (row > state_.rowsPerPage) {
        return;
    }
    const int index = row + state_.scrollTop;
    if (index < 0 || index >= model_.Count()) {
        return;
    }
    hooks_.pressed(index);
}

void EntryListView::ScrollChange(int value) {
    state_.scrollTop = value;
    hooks_.scrolled(value);
    if (!drawing_) {
        hooks_.redraw();
    }
    // The list takes the keyboard from the scroll bar, never from the search
    // box: matches coming in and the whole diary coming back move the bar
    // while the user types.
    if (hooks_.listTakesKeyboard()) {
        picList_.setFocus();
    }
}

void EntryListView::Wheel(QPoint angleDelta) {
    if (!scroll_.isEnabled()) {
        return;
    }
    // One card per notch; finer wheels add up to a notch first.
    wheelRemainder_ += angleDelta.y();
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= notches * kWheelNotch;
    if (notches != 0) {
        scroll_.setValue(scroll_.value() - notches);
    }
}

bool EntryListView::PageKey(int key) {
    if (!scroll_.isEnabled()) {
        return false;
    }
    const int page = std::max(1, state_.rowsPerPage);
    switch (key) {
        case Qt::Key_PageUp:
            scroll_.setValue(scroll_.value() - page);
            return true;
        case Qt::Key_PageDown:
            scroll_.setValue(scroll_.value() + page);
            return true;
        case Qt::Key_Home:
            scroll_.setValue(scroll_.minimum());
            return true;
        case Qt::Key_End:
            scroll_.setValue(scroll_.maximum());
            return true;
        default:
            return false;
    }
}

bool EntryListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &scroll_) {
        if (event->type() == QEvent::FocusIn) {
            // The scroll bar never keeps the focus.
            picList_.setFocus();
        } else if (event->type() == QEvent::Wheel) {
            Wheel(static_cast<QWheelEvent*>(event)->angleDelta());
            return true;
        }
    } else if (watched == &picList_ && event->type() == QEvent::KeyPress) {
        return PageKey(static_cast<QKeyEvent*>(event)->key());
    }
    return QObject::eventFilter(watched, event);
}
