// The entry list: cards on picList, its scroll bar and the preview body.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>

#include "diary/line_breaks.h"
#include "main_window/entry_card.h"
#include "main_window/frm_main.h"
#include "main_window/search_box.h"
#include "shell/round_half_even.h"

namespace {

constexpr int kWheelNotch = 120;

}  // namespace

QString FrmMain::DateAt(int row) const {
    return model_.DateAt(row);
}

QString FrmMain::TitleAt(int row) const {
    return model_.TitleAt(row);
}

void FrmMain::RedrawEntryList() {
    DrawEntryList();
    ShowPreviewIfStale();
}

void FrmMain::DrawEntryList() {
    DrawingSurface& list = *controls_.picList;
    const int count = ScanView();
    if (count >= 1) {
        // A value change here runs the scroll change steps at once; the
        // redraw under way then draws for the new scrollTop.
        const QScopedValueRollback guard(redrawingList_, true);
        UpdateScrollRange(count);
    }
    const int first = state_.scrollTop;
    std::vector<ShownCard> rows(static_cast<size_t>(std::max(0, state_.rowsPerPage + 1)));
    for (size_t r = 0; r < rows.size(); ++r) {
        const int i = first + static_cast<int>(r);
        if (i >= 0 && i < count) {
            rows[r] = ShownCard{true, TitleAt(i), DateAt(i), i == state_.hotIndex};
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
            DrawEntryCard(list, 0, y, rows[r].title, rows[r].date, QStringLiteral("なし"),
                          rows[r].hot, &cutLengths_);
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

void FrmMain::UpdateScrollRange(int count) {
    QScrollBar* scroll = controls_.SCROLL;
    if (count < state_.rowsPerPage) {
        scroll->setValue(0);
        scroll->setEnabled(false);
    } else {
        scroll->setEnabled(true);
        // A maximum below the value brings the value down with it.
        scroll->setMaximum(count - state_.rowsPerPage);
    }
}

int FrmMain::RowAt(QPointF pos) const {
    // Rounded half to even, then divided towards zero.
    return RoundHalfEven(pos.y()) / kCardPitch;
}

void FrmMain::ListHover(QPointF pos) {
    const int row = RowAt(pos);
    if (row > state_.rowsPerPage) {
        return;
    }
    state_.hotIndex = row + state_.scrollTop;
    RedrawEntryList();
}

void FrmMain::ListPress(QPointF pos) {
    const int row = RowAt(pos);
    if (row > state_.rowsPerPage) {
        return;
    }
    const int index = row + state_.scrollTop;
    if (index < 0 || index >= ViewCount()) {
        return;
    }
    ShowEntry(index);
}

void FrmMain::ShowEntry(int index) {
    // The entry that stands at the index once the folder has been read
    // again, as the press's repaint would find it.
    ScanView();
    selectedName_ = ViewName(index);
    state_.selectedIndex = selectedName_.isEmpty() ? -1 : index;
    previewStale_ = false;
    TakePreviewText();
    PaintMainWindow();
}

void FrmMain::TakePreviewText() {
    QPlainTextEdit* view = controls_.txtView;
    if (selectedName_.isEmpty() || state_.selectedIndex < 0) {
        previewStamp_ = {};
        view->setPlainText(QString());
        return;
    }
    // The state first: a change after it shows at the next scan.
    previewStamp_ = model_.StampAt(state_.selectedIndex);
    view->setPlainText(ToLineBreaks(services_.store.ReadEntryBody(selectedName_)));
}

void FrmMain::ShowPreviewIfStale() {
    if (!previewStale_ || paintDepth_ > 0 || redrawingList_) {
        return;
    }
    previewStale_ = false;
    // The text and its file's state first, so that the repaint's scan
    // compares with them; a change during the repaint waits for the next.
    TakePreviewText();
    ++paintDepth_;
    PaintMainWindow();
    --paintDepth_;
}

void FrmMain::FollowFolder() {
    const QString caption = ListCaption();
    RedrawEntryList();
    if (ListCaption() != caption) {
        PaintMainWindow();  // the number of matches changed
    }
}

void FrmMain::ScrollChange(int value) {
    state_.scrollTop = value;
    topName_ = model_.NameAt(value);
    if (!redrawingList_) {
        RedrawEntryList();
    }
    // The list takes the keyboard from the scroll bar, never from the search
    // box: matches coming in and the whole diary coming back move the bar
    // while the user types.
    if (searchBox_ == nullptr || !searchBox_->HasKeyboard()) {
        controls_.picList->setFocus();
    }
}

void FrmMain::WheelOverList(QPoint angleDelta) {
    QScrollBar* scroll = controls_.SCROLL;
    if (!scroll->isEnabled()) {
        return;
    }
    // One card per notch; finer wheels add up to a notch first.
    wheelRemainder_ += angleDelta.y();
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= notches * kWheelNotch;
    if (notches != 0) {
        scroll->setValue(scroll->value() - notches);
    }
}

bool FrmMain::ListKey(int key) {
    QScrollBar* scroll = controls_.SCROLL;
    if (!scroll->isEnabled()) {
        return false;
    }
    const int page = std::max(1, state_.rowsPerPage);
    switch (key) {
        case Qt::Key_PageUp:
            scroll->setValue(scroll->value() - page);
            return true;
        case Qt::Key_PageDown:
            scroll->setValue(scroll->value() + page);
            return true;
        case Qt::Key_Home:
            scroll->setValue(scroll->minimum());
            return true;
        case Qt::Key_End:
            scroll->setValue(scroll->maximum());
            return true;
        default:
            return false;
    }
}
