// The entry list: cards on picList, its scroll bar and the preview body.
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "frm_main.h"
#include "main_window/entry_card.h"

namespace {

constexpr int kWheelNotch = 120;

// The store's CR LF line ends (and any lone CR or LF) as the text box's own
// line breaks.
QString ToDisplayLines(QString body) {
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return body;
}

}  // namespace

QString FrmMain::DateAt(int viewIndex) const {
    const int index = EntryIndexOf(viewIndex);
    if (index < 0 || static_cast<size_t>(index) >= entries_.entryDates.size()) {
        return {};
    }
    return entries_.entryDates[static_cast<size_t>(index)];
}

QString FrmMain::TitleAt(int viewIndex) const {
    const int index = EntryIndexOf(viewIndex);
    if (index < 0 || static_cast<size_t>(index) >= entries_.entryTitles.size()) {
        return {};
    }
    return entries_.entryTitles[static_cast<size_t>(index)];
}

void FrmMain::RedrawEntryList() {
    DrawingSurface& list = *controls_.picList;
    list.ClearSurface();
    const int count = ScanView();
    if (count >= 1) {
        // A value change here runs the scroll change steps at once; the
        // redraw under way then draws for the new scrollTop.
        const QScopedValueRollback guard(redrawingList_, true);
        UpdateScrollRange(count);
    }
    const int first = state_.scrollTop;
    const int last = state_.scrollTop + state_.rowsPerPage;
    for (int i = first; i <= last; ++i) {
        if (i >= 0 && i < count) {
            DrawEntryCard(list, 0, (i - state_.scrollTop) * kCardPitch, TitleAt(i), DateAt(i),
                          QStringLiteral("なし"), i == state_.hotIndex);
        }
    }
    list.RefreshSurface();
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
    return static_cast<int>(std::nearbyint(pos.y())) / kCardPitch;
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
    state_.selectedIndex = index;
    PaintMainWindow();
    // The name comes from the scan that repaint just made.
    const QString name = ViewName(state_.selectedIndex);
    if (!name.isEmpty()) {
        controls_.txtView->setPlainText(ToDisplayLines(services_.store.ReadEntryBody(name)));
    }
}

void FrmMain::ScrollChange(int value) {
    state_.scrollTop = value;
    if (!redrawingList_) {
        RedrawEntryList();
    }
    controls_.picList->setFocus();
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
