/*
 * Turns keys, double-clicks and the card menu on the entry list into commands on diary entries,
 * and holds the one deletion that can be undone. The event filter and shortcuts settle on a row,
 * and the handlers that work on a row take the entry's name, or a copy of the entry as shown,
 * before they open a box or form, because a scan in between can move rows. Reading a body first
 * passes TextsReadable, which may ask for the passphrase. Delete, undo and edit end by scanning
 * the folder again and fitting the scroll range to the new count, so that the redraw or selection
 * after it works on current rows.
 */
#include "main_window/entry_commands.h"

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
#include <optional>
#include <utility>

#include "diary/store/entry_edit.h"
#include "diary/text/entry_name.h"
#include "diary/text/line_breaks.h"
#include "entry_window/frm_add.h"
#include "export/frm_web_export.h"
#include "main_window/entry_card.h"
#include "main_window/entry_list_view.h"
#include "main_window/frm_conflict.h"
#include "main_window/frm_main.h"
#include "main_window/list_model.h"
#include "main_window/lock_commands.h"
#include "shell/window_services.h"

namespace {

// Asked by Edit before the editor opens, so that a refusal leaves the file's line ends as they
// are.
const QString kLoneLineEndsQuestion = QStringLiteral(
    "この日記の改行には、CR LF ではなく LF または CR だけのところがあります。\r\n"
    "編集して保存すると、改行はすべて CR LF になります。\r\n\r\n編集しますか？");

}  // namespace

// The window's controls must exist by now, because the event filter goes straight onto picList.
EntryCommands::EntryCommands(FrmMain& window, AppServices& services, ListModel& model,
                             EntryListView& list, MainWindowState& state)
    : window_(window), services_(services), model_(model), list_(list), state_(state) {
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &window_);
    connect(undo, &QShortcut::activated, this, &EntryCommands::UndoDelete);
    // Qt has separate codes for the main Enter key and the one on the number pad, so each needs
    // its own shortcut.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* edit = new QShortcut(QKeySequence(key), &window_);
        connect(edit, &QShortcut::activated, this, [this] {
            // The selection can be -1, or can lie past the end after a scan that found fewer
            // entries; the key then does nothing.
            if (state_.selectedIndex >= 0 && state_.selectedIndex < model_.Count()) {
                Edit(state_.selectedIndex);
            }
        });
    }
    DrawingSurface* picList = window_.Controls().picList;
    picList->setContextMenuPolicy(Qt::DefaultContextMenu);
    picList->installEventFilter(this);
}

// Watches picList for double-clicks and menu requests. A double-click is passed on so that the
// list still handles the press; a menu request is consumed, since the menu has been shown by then.
bool EntryCommands::eventFilter(QObject* watched, QEvent* event) {
    DrawingSurface* picList = window_.Controls().picList;
    if (watched != picList) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int card = list_.CardAt(mouse->position());
        if (mouse->button() == Qt::LeftButton && card >= 0) {
            // The second press selects the card, as every press does; the
            // edit opens once that has run.
            QMetaObject::invokeMethod(
                this, [this, card] { Edit(card); }, Qt::QueuedConnection);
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
        card = list_.CardAt(menuEvent->pos());
        ShowMenu(menuEvent->globalPos(), card);
    } else {
        // The menu key: the selected entry, at its card when it is shown.
        card = state_.selectedIndex >= 0 && state_.selectedIndex < model_.Count()
                   ? state_.selectedIndex
                   : -1;
        // Places the menu beside the selected card as it stands on screen. With scrollTop 5 and
        // entry 7 selected, the row is 2. An entry scrolled off above, or no selection (-1),
        // clamps to row 0, and one far below clamps to rowsPerPage, so the menu stays near the
        // list.
        const int row = std::clamp(card - state_.scrollTop, 0, state_.rowsPerPage);
        ShowMenu(picList->mapToGlobal(QPoint(100, row * kCardPitch + 40)), card);
    }
    return true;
}

// Builds the menu anew each time, waits for a choice and runs it. A row of -1 means that no card
// is meant: the items that need an entry are then disabled, or left out in the case of the
// conflict item.
void EntryCommands::ShowMenu(QPoint globalPos, int row) {
    QMenu menu(&window_);
    menu.setObjectName(QStringLiteral("mnuEntry"));
    const bool onCard = row >= 0;
    // The text after the tab only fills the menu's shortcut column and binds no key. Enter and
    // Ctrl+Z work through the shortcuts made in the constructor.
    QAction* edit = menu.addAction(QStringLiteral("編集する\tEnter"));
    QAction* remove = menu.addAction(QStringLiteral("削除する\tDelete"));
    QAction* copy = menu.addAction(QStringLiteral("本文をコピー"));
    // Only on the card of an entry a sync tool left a copy of.
    QAction* resolve = onCard && model_.ConflictAt(row)
                           ? menu.addAction(QStringLiteral("競合を解決..."))
                           : nullptr;
    menu.addSeparator();
    QAction* find = menu.addAction(QStringLiteral("検索\tCtrl+F"));
    QAction* undo = menu.addAction(QStringLiteral("元に戻す\tCtrl+Z"));
    QAction* history = menu.addAction(QStringLiteral("履歴\tCtrl+H"));
    menu.addSeparator();
    QAction* webPage = menu.addAction(QStringLiteral("読みやすいページを作る\tCtrl+Shift+E"));
    menu.addSeparator();
    QAction* stats = menu.addAction(QStringLiteral("統計\tCtrl+I"));
    QAction* tags = menu.addAction(QStringLiteral("タグ\tCtrl+T"));
    QAction* templates = menu.addAction(QStringLiteral("定型文"));
    menu.addSeparator();
    QAction* calendar = menu.addAction(QStringLiteral("カレンダー\tCtrl+D"));
    QAction* thisDay = menu.addAction(QStringLiteral("この日\tCtrl+Y"));
    // The items added here are none of the actions compared below, so choosing one runs no branch
    // of this method.
    if (LockCommands* lock = window_.Lock()) {
        menu.addSeparator();
        lock->AddMenuItems(menu);
    }
    edit->setEnabled(onCard);
    remove->setEnabled(onCard);
    copy->setEnabled(onCard);
    // Undo depends on the kept deletion and not on the card, so it is also offered on an empty
    // part of the list.
    undo->setEnabled(CanUndoDelete());

    const QPointer<FrmMain> window(&window_);
    QAction* chosen = menu.exec(globalPos);
    // The null check also protects the comparison with resolve, which is null on a card without a
    // conflict: a dismissed menu must not match it.
    if (!window || chosen == nullptr) {
        return;
    }
    if (chosen == edit) {
        Edit(row);
    } else if (chosen == remove) {
        // No row is passed on, so this relies on the selection being the menu's row. The right
        // press has selected that card, and the menu key starts from selectedIndex.
        window_.RunToolbarCommand(1);
    } else if (chosen == copy) {
        CopyBody(row);
    } else if (chosen == resolve) {
        ResolveConflict(row);
    } else if (chosen == find) {
        window_.OpenSearch();
    } else if (chosen == undo) {
        UndoDelete();
    } else if (chosen == history) {
        // This item stays enabled off a card, so row may be -1 here.
        window_.OpenHistory(row);
    } else if (chosen == webPage) {
        window_.OpenWebExport();
    } else if (chosen == stats) {
        window_.OpenStats();
    } else if (chosen == tags) {
        window_.OpenTags();
    } else if (chosen == templates) {
        window_.OpenTemplate();
    } else if (chosen == calendar) {
        window_.OpenCalendar();
    } else if (chosen == thisDay) {
        window_.OpenThisDay();
    }
}

void EntryCommands::CopyBody(int row) {
    const QString name = model_.NameAt(row);
    // Checked before TextsReadable, so that nobody is asked for a passphrase when there is no
    // entry to copy.
    if (name.isEmpty()) {
        return;
    }
    if (!TextsReadable()) {
        return;
    }
    // The body as the edit box holds it: its own line breaks, without the
    // line end that closes the file.
    QString body = ToLineBreaks(services_.store.ReadEntryBody(name));
    // Takes off one line end at most: "a\n\n" becomes "a\n", so a blank last line the user wrote
    // is kept.
    if (body.endsWith(u'\n')) {
        body.chop(1);
    }
    QGuiApplication::clipboard()->setText(body);
}

// Whatever the answer, and even when no entry was selected, this ends with the selection cleared
// and the list scanned and redrawn.
void EntryCommands::DeleteSelected() {
    const int row = state_.selectedIndex;
    // A row the last scan no longer holds names no entry.
    if (row >= 0 && row < model_.Count()) {
        // The list may be scanned again while the box is open (a resize
        // redraws it), and another program may have changed the folder by
        // then: the answer acts on the entry as the box shows it, not on
        // whatever then stands at its row.
        const ShownEntry confirmed = model_.EntryAt(row);
        const QString head = QStringLiteral("日付：") + confirmed.date + QStringLiteral("\r\n") +
                             QStringLiteral("題名：") + confirmed.title + QStringLiteral("\r");
        const MsgAnswer answer = MessageBox(head + QStringLiteral("削除しますか？"), {},
                                            MsgIcon::None, MsgButtons::YesNo);
        if (answer == MsgAnswer::Yes) {
            // The preview stops showing the entry at once, whether it goes
            // now or had gone already.
            window_.MarkPreviewStale();
            const DeleteResult result = services_.store.DeleteEntry(confirmed);
            if (result.ok) {
                // Set only on success, so a failed delete leaves the earlier one open to undo. A
                // second successful delete replaces the first: undo goes back one step.
                lastDeleted_ = result.deleted;
                // The note says when the entry did not go to the trash.
                MessageBox(head + QStringLiteral("削除しました。") + result.note, {},
                           MsgIcon::Information, MsgButtons::Ok);
            } else {
                // The store's message says that and why the entry could not
                // be deleted.
                const QString why = result.error.isEmpty()
                                        ? QStringLiteral("日記を削除できませんでした。")
                                        : result.error;
                MessageBox(head + why, {}, MsgIcon::Warning, MsgButtons::Ok);
            }
        }
    }
    window_.ForgetSelection();
    const int count = window_.ScanView();
    // The range is set for one row or more. Lowering the maximum can move the list: with 10
    // entries, 4 to a page and scrollTop 6, a delete leaves 9, the maximum becomes 5, and the bar
    // and scrollTop drop to 5.
    if (count >= 1) {
        list_.UpdateScrollRange(count);
    }
    window_.RedrawEntryList();
}

void EntryCommands::UndoDelete() {
    if (!lastDeleted_.Valid()) {
        return;
    }
    // Copied now because a successful restore clears lastDeleted_, and the name is still needed
    // below to tell whether the entry came back under another one.
    const QString ownName = lastDeleted_.name;
    const RestoreResult restored = services_.store.RestoreEntry(lastDeleted_);
    // A failed restore keeps the deletion, so the user can try the undo again.
    if (restored.ok) {
        lastDeleted_ = {};
    }
    const int count = window_.ScanView();
    if (count >= 1) {
        list_.UpdateScrollRange(count);
    }
    window_.RedrawEntryList();
    if (!restored.ok) {
        MessageBox(restored.error, {}, MsgIcon::Warning, MsgButtons::Ok);
    } else if (restored.fileName != ownName) {
        MessageBox(QStringLiteral("同じ名前の日記がすでにあるため、%1 の日記として元に戻しました。")
                       .arg(EntryDisplayTime(restored.fileName)),
                   {}, MsgIcon::Information, MsgButtons::Ok);
    }
}

// The row is only a starting point: a double-click reaches here through the event queue, and the
// name read first is what the rest works with.
void EntryCommands::Edit(int row) {
    const QString name = model_.NameAt(row);
    if (name.isEmpty()) {
        return;
    }
    if (!TextsReadable()) {
        return;
    }
    const EditableEntry entry = ReadEntryForEdit(services_.store, name);
    if (!entry.ok) {
        MessageBox(entry.error, {}, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    // The box appears only for an entry with such line ends; for others the first condition is
    // false and the editor opens directly.
    if (entry.loneLineEnds &&
        MessageBox(kLoneLineEndsQuestion, {}, MsgIcon::None, MsgButtons::YesNo) != MsgAnswer::Yes) {
        return;
    }
    // Filled by the callback on each save, through a reference to this local. It is read after
    // ShowModal, and still being empty then means that nothing was saved.
    QString savedName;
    auto* editor = new FrmAdd(
        services_, entry,
        [this, &savedName](const QString& saved) {
            savedName = saved;
            window_.ScanView();
        },
        &window_);
    ShowModal(editor);

    const int count = window_.ScanView();
    if (count >= 1) {
        list_.UpdateScrollRange(count);
    }
    if (savedName.isEmpty()) {
        window_.RedrawEntryList();
        window_.RefreshSurface();
    } else {
        // Found by name, because the scan after the save may have put the entry at a different row
        // from the one passed in.
        SelectByName(savedName);
    }
}

void EntryCommands::ResolveConflict(int row) {
    const QString name = model_.NameAt(row);
    if (!TextsReadable()) {
        return;
    }
    // Asked of the store again, since the mark on the card dates from the last scan and the
    // conflict may be gone.
    std::optional<EntryConflict> conflict = ConflictOf(services_.store, name);
    if (!conflict) {
        window_.RedrawEntryList();  // resolved elsewhere meanwhile
        return;
    }
    const QPointer<FrmMain> window(&window_);
    auto* form = new FrmConflict(services_, std::move(*conflict), &window_);
    // Starts as the entry's own name, which stays in use when the form is closed without a choice
    // or the result names no entry.
    QString shown = name;
    // The result is copied out while the form is emitting accepted, so nothing has to reach into
    // the form after ShowModal returns.
    connect(form, &QDialog::accepted, this, [form, &shown] {
        const ResolveResult& result = form->Result();
        shown = result.entry.isEmpty() ? shown : result.entry;
    });
    ShowModal(form);
    // The form may have been open for long; if the window went away meanwhile, window_ refers to
    // nothing and must not be used.
    if (!window) {
        return;
    }
    window_.ScanView();
    SelectByName(shown);
}

// A window without lock commands has nothing to unlock and counts as readable. Otherwise
// EnsureUnlocked decides, and callers stop quietly on false.
bool EntryCommands::TextsReadable() {
    LockCommands* lock = window_.Lock();
    return lock == nullptr || lock->EnsureUnlocked();
}

// Needs a scan just before it, since RowOf looks in the model as it stands. A name the scan did
// not find only redraws the list.
void EntryCommands::SelectByName(const QString& name) {
    const int row = model_.RowOf(name);
    if (row < 0) {
        window_.RedrawEntryList();
        return;
    }
    // The entry's card comes into view.
    list_.KeepShown(row);
    window_.ShowEntry(row);
}
