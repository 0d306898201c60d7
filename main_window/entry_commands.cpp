// Commands on the entries beyond the toolbar's: the card menu (right
// button), undoing the last delete (Ctrl+Z) and copying an entry's body.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>

#include "diary/entry_edit.h"
#include "diary/entry_name.h"
#include "diary/line_breaks.h"
#include "entry_window/frm_add.h"
#include "export/frm_web_export.h"
#include "main_window/entry_card.h"
#include "main_window/frm_main.h"
#include "shell/window_services.h"

namespace {

const QString kLoneLineEndsQuestion = QStringLiteral(
    "この日記の改行には、CR LF ではなく LF または CR だけのところがあります。\r\n"
    "編集して保存すると、改行はすべて CR LF になります。\r\n\r\n編集しますか？");

}  // namespace

void FrmMain::SetupEntryCommands() {
    openWebExport_ = [this] { ShowModal(new FrmWebExport(services_, this)); };
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo, &QShortcut::activated, this, &FrmMain::UndoDelete);
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* edit = new QShortcut(QKeySequence(key), this);
        connect(edit, &QShortcut::activated, this, [this] {
            if (state_.selectedIndex >= 0 && state_.selectedIndex < ViewCount()) {
                EditEntry(state_.selectedIndex);
            }
        });
    }
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, &FrmMain::OpenSearch);
    // Escape leaves a search from anywhere in the window, while one is open.
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leave->setObjectName(QStringLiteral("scLeaveSearch"));
    leave->setEnabled(false);
    connect(leave, &QShortcut::activated, this, &FrmMain::CloseSearch);
    controls_.picList->setContextMenuPolicy(Qt::DefaultContextMenu);
}

int FrmMain::CardAt(QPointF pos) const {
    const int row = RowAt(pos);
    const int index = row + state_.scrollTop;
    return row <= state_.rowsPerPage && index >= 0 && index < ViewCount() ? index : -1;
}

bool FrmMain::EntryCommandsFilter(QObject* watched, QEvent* event) {
    if (watched != controls_.picList) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int card = CardAt(mouse->position());
        if (mouse->button() == Qt::LeftButton && card >= 0) {
            // The second press selects the card, as every press does; the
            // edit opens once that has run.
            QMetaObject::invokeMethod(
                this, [this, card] { EditEntry(card); }, Qt::QueuedConnection);
        }
        return false;
    }
    if (event->type() != QEvent::ContextMenu) {
        return false;
    }
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    int card = -1;
    if (menuEvent->reason() == QContextMenuEvent::Mouse) {
        // The press before it has selected the card under the pointer, as
        // any press does.
        card = CardAt(menuEvent->pos());
        ShowEntryMenu(menuEvent->globalPos(), card);
    } else {
        // The menu key: the selected entry, at its card when it is shown.
        card = state_.selectedIndex >= 0 && state_.selectedIndex < ViewCount()
                   ? state_.selectedIndex
                   : -1;
        const int row = std::clamp(card - state_.scrollTop, 0, state_.rowsPerPage);
        ShowEntryMenu(controls_.picList->mapToGlobal(QPoint(100, row * kCardPitch + 40)), card);
    }
    return true;
}

void FrmMain::ShowEntryMenu(QPoint globalPos, int cardIndex) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuEntry"));
    const bool onCard = cardIndex >= 0;
    QAction* edit = menu.addAction(QStringLiteral("編集する\tEnter"));
    QAction* remove = menu.addAction(QStringLiteral("削除する\tDelete"));
    QAction* copy = menu.addAction(QStringLiteral("本文をコピー"));
    menu.addSeparator();
    QAction* find = menu.addAction(QStringLiteral("検索\tCtrl+F"));
    QAction* undo = menu.addAction(QStringLiteral("元に戻す\tCtrl+Z"));
    menu.addSeparator();
    QAction* webPage = menu.addAction(QStringLiteral("読みやすいページを作る\tCtrl+Shift+E"));
    edit->setEnabled(onCard);
    remove->setEnabled(onCard);
    copy->setEnabled(onCard);
    undo->setEnabled(CanUndoDelete());

    const QPointer<FrmMain> self(this);
    QAction* chosen = menu.exec(globalPos);
    if (!self || chosen == nullptr) {
        return;
    }
    if (chosen == edit) {
        EditEntry(cardIndex);
    } else if (chosen == remove) {
        RunToolbarCommand(1);
    } else if (chosen == copy) {
        CopyBody(cardIndex);
    } else if (chosen == find) {
        OpenSearch();
    } else if (chosen == undo) {
        UndoDelete();
    } else if (chosen == webPage) {
        openWebExport_();
    }
}

void FrmMain::CopyBody(int index) {
    const QString name = ViewName(index);
    if (name.isEmpty()) {
        return;
    }
    // The body as the edit box holds it: its own line breaks, without the
    // line end that closes the file.
    QString body = ToLineBreaks(services_.store.ReadEntryBody(name));
    if (body.endsWith(u'\n')) {
        body.chop(1);
    }
    QGuiApplication::clipboard()->setText(body);
}

void FrmMain::UndoDelete() {
    if (!lastDeleted_.Valid()) {
        return;
    }
    const QString ownName = lastDeleted_.name;
    const RestoreResult restored = services_.store.RestoreEntry(lastDeleted_);
    if (restored.ok) {
        lastDeleted_ = {};
    }
    const int count = ScanView();
    if (count >= 1) {
        UpdateScrollRange(count);
    }
    RedrawEntryList();
    if (!restored.ok) {
        MessageBox(restored.error, {}, MsgIcon::Warning, MsgButtons::Ok);
    } else if (restored.fileName != ownName) {
        MessageBox(QStringLiteral("同じ名前の日記がすでにあるため、%1 の日記として元に戻しました。")
                       .arg(EntryDisplayTime(restored.fileName)),
                   {}, MsgIcon::Information, MsgButtons::Ok);
    }
}

void FrmMain::EditEntry(int index) {
    const QString name = ViewName(index);
    if (name.isEmpty()) {
        return;
    }
    const EditableEntry entry = ReadEntryForEdit(services_.store, name);
    if (!entry.ok) {
        MessageBox(entry.error, {}, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    if (entry.loneLineEnds &&
        MessageBox(kLoneLineEndsQuestion, {}, MsgIcon::None, MsgButtons::YesNo) != MsgAnswer::Yes) {
        return;
    }
    QString savedName;
    auto* window = new FrmAdd(
        services_, entry,
        [this, &savedName](const QString& saved) {
            savedName = saved;
            ScanView();
        },
        this);
    ShowModal(window);

    const int count = ScanView();
    if (count >= 1) {
        UpdateScrollRange(count);
    }
    if (savedName.isEmpty()) {
        RedrawEntryList();
        RefreshSurface();
    } else {
        SelectByName(savedName);
    }
}

void FrmMain::SelectByName(const QString& name) {
    int index = -1;
    for (int i = 0; i < ViewCount(); ++i) {
        if (ViewName(i) == name) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        RedrawEntryList();
        return;
    }
    // The entry's card comes into view.
    KeepShown(index);
    ShowEntry(index);
}
