#include "main_window/main_keys.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>
#include <functional>
#include <memory>

#include "main_window/entry_card.h"
#include "main_window/entry_list_view.h"
#include "main_window/frm_main.h"
#include "shell/button_row_tips.h"

namespace {

bool ByTab(const QEvent* event) {
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

// A dotted one-pixel frame through both corners, every other pixel black.
void DrawDottedBox(QPainter& p, int x1, int y1, int x2, int y2) {
    for (int x = x1; x <= x2; ++x) {
        for (const int y : {y1, y2}) {
            if ((x + y) % 2 == 0) {
                p.fillRect(x, y, 1, 1, Qt::black);
            }
        }
    }
    for (int y = y1 + 1; y < y2; ++y) {
        for (const int x : {x1, x2}) {
            if ((x + y) % 2 == 0) {
                p.fillRect(x, y, 1, 1, Qt::black);
            }
        }
    }
}

}  // namespace

MainKeys::MainKeys(FrmMain& window, EntryListView& list, MainWindowState& state)
    : window_(window), list_(list), state_(state) {
    const std::pair<QKeySequence, int> commands[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), 0},
        {QKeySequence(Qt::Key_Delete), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_E), 2},
    };
    for (const auto& [keys, command] : commands) {
        auto* shortcut = new QShortcut(keys, &window_);
        connect(shortcut, &QShortcut::activated, this, [this, command = command] {
            keyCues_ = true;
            window_.RunToolbarCommand(command);
        });
    }
    auto* webPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), &window_);
    connect(webPage, &QShortcut::activated, this, [this] { window_.OpenWebExport(); });
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), &window_);
    connect(history, &QShortcut::activated, this,
            [this] { window_.OpenHistory(state_.selectedIndex); });
    new ButtonRowTips(&window_, [] { return QPoint(0, 48); },
                      {QStringLiteral("日記を書く (Ctrl+N)"), QStringLiteral("削除する (Delete)"),
                       QStringLiteral("HTML化 (Ctrl+E)")});

    const MainWindowControls& controls = window_.Controls();
    DrawingSurface* picList = controls.picList;
    // Tab reaches the list and the preview; the scroll bar hands the focus
    // on to the list anyway.
    picList->setFocusPolicy(Qt::StrongFocus);
    controls.vsbList->setFocusPolicy(Qt::ClickFocus);
    picList->SetOverlay([this](QPainter& p) { DrawListFocus(p); });
    for (QObject* watched : std::initializer_list<QObject*>{
             picList, &window_, controls.vsbList, controls.txtView, controls.txtView->viewport()}) {
        watched->installEventFilter(this);
    }
}

bool MainKeys::eventFilter(QObject* watched, QEvent* event) {
    DrawingSurface* picList = window_.Controls().picList;
    QPlainTextEdit* view = window_.Controls().txtView;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Back to the mouse: the cue goes until the next key.
            if (keyCues_) {
                keyCues_ = false;
                picList->update();
            }
            break;
        case QEvent::KeyPress:
            if (watched == picList) {
                keyCues_ = true;
                picList->update();
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Up || key == Qt::Key_Down) {
                    SelectByKey(key == Qt::Key_Down ? 1 : -1);
                    return true;
                }
            }
            break;
        case QEvent::FocusIn:
            if (watched == picList) {
                keyCues_ = keyCues_ || ByTab(event);
                picList->update();
            } else if (watched == view && ByTab(event)) {
                // A caret shows where the keyboard is, and the arrows move
                // it through the text to select and copy.
                view->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
            }
            break;
        case QEvent::FocusOut:
            if (watched == picList) {
                picList->update();
            } else if (watched == view) {
                view->setTextInteractionFlags(Qt::TextSelectableByMouse);
            }
            break;
        default:
            break;
    }
    return false;
}

void MainKeys::SelectByKey(int step) {
    const int count = window_.ViewCount();
    if (count <= 0) {
        return;
    }
    const int current = state_.selectedIndex;
    // With nothing selected, the first card shown is the one to take.
    const int target = current < 0 || current >= count ? std::clamp(state_.scrollTop, 0, count - 1)
                                                       : std::clamp(current + step, 0, count - 1);
    list_.KeepShown(target);
    if (target != current) {
        window_.ShowEntry(target);
    }
}

void MainKeys::DrawListFocus(QPainter& painter) const {
    const DrawingSurface* picList = window_.Controls().picList;
    if (!keyCues_ || !picList->hasFocus()) {
        return;
    }
    // A card is framed only when Enter and Delete act on it; with nothing
    // selected the frame goes round the list.
    const int current = state_.selectedIndex;
    const int row = current - state_.scrollTop;
    if (current >= 0 && current < window_.ViewCount() && row >= 0 && row <= state_.rowsPerPage) {
        // Inside the card's bevels, around its strip and lines.
        const int top = row * kCardPitch;
        DrawDottedBox(painter, 4, top + 4, 194, top + 74);
    } else {
        // Nothing selected, or the selected entry scrolled away: the list
        // as a whole.
        DrawDottedBox(painter, 0, 0, picList->width() - 1, picList->height() - 1);
    }
}
