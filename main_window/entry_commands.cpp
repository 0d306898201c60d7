// Commands on the entries beyond the toolbar's: the card menu (right
// button), undoing the last delete (Ctrl+Z) and copying an entry's body.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QShortcut>
#include <algorithm>

#include "frm_main.h"
#include "main_window/entry_card.h"
#include "shell/window_services.h"

namespace {

// The name's date to the second, or the name itself when it is not of the
// program's own form.
QString NamedAs(const QString& name) {
    static const QRegularExpression ownForm(QStringLiteral("^\\d{14}\\.drf$"));
    if (!ownForm.match(name).hasMatch()) {
        return name;
    }
    return EntryStore::EntryDisplayDate(name) + u':' + name.mid(12, 2);
}

}  // namespace

void FrmMain::SetupEntryCommands() {
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undo, &QShortcut::activated, this, &FrmMain::UndoDelete);
    controls_.picList->setContextMenuPolicy(Qt::DefaultContextMenu);
}

bool FrmMain::EntryCommandsFilter(QObject* watched, QEvent* event) {
    if (watched != controls_.picList || event->type() != QEvent::ContextMenu) {
        return false;
    }
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    int card = -1;
    if (menuEvent->reason() == QContextMenuEvent::Mouse) {
        // The press before it has selected the card under the pointer, as
        // any press does.
        const int row = RowAt(menuEvent->pos());
        const int index = row + state_.scrollTop;
        if (row <= state_.rowsPerPage && index >= 0 && index < entries_.count) {
            card = index;
        }
        ShowEntryMenu(menuEvent->globalPos(), card);
    } else {
        // The menu key: the selected entry, at its card when it is shown.
        card = state_.selectedIndex >= 0 && state_.selectedIndex < entries_.count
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
    QAction* remove = menu.addAction(QStringLiteral("削除する"));
    QAction* copy = menu.addAction(QStringLiteral("本文をコピー"));
    menu.addSeparator();
    QAction* undo = menu.addAction(QStringLiteral("元に戻す\tCtrl+Z"));
    remove->setEnabled(onCard);
    copy->setEnabled(onCard);
    undo->setEnabled(CanUndoDelete());

    const QPointer<FrmMain> self(this);
    QAction* chosen = menu.exec(globalPos);
    if (!self || chosen == nullptr) {
        return;
    }
    if (chosen == remove) {
        RunToolbarCommand(1);
    } else if (chosen == copy) {
        CopyBody(cardIndex);
    } else if (chosen == undo) {
        UndoDelete();
    }
}

void FrmMain::CopyBody(int index) {
    const QString name = entries_.NameAt(index);
    if (name.isEmpty()) {
        return;
    }
    // The body as the edit box holds it: its own line breaks, without the
    // line end that closes the file.
    QString body = services_.store.ReadEntryBody(name);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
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
    const int count = services_.store.ScanEntries(entries_);
    if (count >= 1) {
        UpdateScrollRange(count);
    }
    RedrawEntryList();
    if (!restored.ok) {
        MessageBox(restored.error, {}, MsgIcon::Warning, MsgButtons::Ok);
    } else if (restored.fileName != ownName) {
        MessageBox(QStringLiteral("同じ名前の日記がすでにあるため、%1 の日記として元に戻しました。")
                       .arg(NamedAs(restored.fileName)),
                   {}, MsgIcon::Information, MsgButtons::Ok);
    }
}
