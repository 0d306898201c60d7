#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include "diary/store/entry_store.h"
#include "shell/app_services.h"

class EntryListView;
class FrmMain;
class ListModel;
struct MainWindowState;

// The commands on entries: deleting the selected one (削除する, Delete),
// editing (double-click, Enter, 編集する), copying a body, undoing the last
// delete (Ctrl+Z), and the card menu (the right button, the menu key) that
// offers them with the search and the readable page.
class EntryCommands : public QObject {
  public:
    EntryCommands(FrmMain& window, AppServices& services, ListModel& model, EntryListView& list,
                  MainWindowState& state);

    // Asks, then deletes the selected entry; nothing is selected after.
    void DeleteSelected();
    // Opens the entry at a row in the entry window for editing; the list and
    // the preview show the saved edit at once.
    void Edit(int row);
    // Puts the entry deleted last in this run back; nothing when there is
    // none.
    void UndoDelete();
    bool CanUndoDelete() const { return lastDeleted_.Valid(); }
    const DeletedEntry& LastDeleted() const { return lastDeleted_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ShowMenu(QPoint globalPos, int row);
    void CopyBody(int row);
    // Opens 競合を解決 for the entry at a row; the list shows the outcome.
    void ResolveConflict(int row);
    // Selects the entry of that name in the last scan, as a press on its
    // card does.
    void SelectByName(const QString& name);
    // On an encrypted diary, the passphrase when the key is not at hand;
    // false when it was not given.
    bool TextsReadable();

    FrmMain& window_;
    AppServices& services_;
    ListModel& model_;
    EntryListView& list_;
    MainWindowState& state_;
    DeletedEntry lastDeleted_;  // what undo puts back
};
