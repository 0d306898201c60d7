#pragma once

#include <QSize>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "diary/entry_list.h"
#include "diary/entry_store.h"
#include "main_window/color_step.h"
#include "main_window/entry_card.h"
#include "main_window/list_model.h"
#include "main_window/panel_frames.h"
#include "shell/app_services.h"
#include "shell/drawing_surface.h"

class ListSearch;
class LiveFolder;
class QGroupBox;
class QPainter;
class QTimer;
class SearchBox;
class QLabel;
class QPlainTextEdit;
class QScrollBar;

// The main window's view state.
struct MainWindowState {
    // Rows of the list model (ListModel), with or without a search.
    int selectedIndex = -1;          // row of the selected entry; -1 for none
    int hotIndex = -1;               // row of the card under the pointer; -1 for none
    int scrollTop = 0;               // row of the first card shown; follows SCROLL
    int rowsPerPage = 0;             // whole 80-pixel rows that fit in picList
    int menuHot = -1;                // toolbar button under the pointer, 0 to 2; -1 for none
    PanelSteps panelSteps{2, 2, 2};  // red, green, blue steps of the panel frames
};

// The main window's controls. Each also carries its name as objectName.
struct MainWindowControls {
    QGroupBox* fraHowTo = nullptr;  // 使い方: how to keep the diary as a page
    QLabel* lblHowTo = nullptr;
    DrawingSurface* picList = nullptr;
    QScrollBar* SCROLL = nullptr;
    QPlainTextEdit* txtView = nullptr;
};

// The main window: toolbar, the two gradient panels, the entry list with its
// scroll bar, and the preview. Closing it ends the program.
class FrmMain : public DrawingSurface {
    Q_OBJECT
  public:
    explicit FrmMain(AppServices& services, QWidget* parent = nullptr);

    const MainWindowState& State() const { return state_; }
    const MainWindowControls& Controls() const { return controls_; }
    // The whole diary as the last scan left it.
    const EntryList& Entries() const { return model_.Entries(); }

    // Places SCROLL, picList and txtView for the client size, sets
    // rowsPerPage and repaints. A rejected placement leaves that control as
    // it was and the next step runs all the same.
    void LayoutMainWindow();
    void LayoutMainWindow(QSize client);
    // Clears and redraws the whole window: toolbar, both panels, the list.
    void PaintMainWindow();
    // The logo and the button row, over what is there.
    void DrawToolbar();
    // 0 "日記を書く", 1 "削除する", 2 "HTML化".
    void RunToolbarCommand(int command);

    // Clears picList, rescans the diary folder and draws the visible cards.
    void RedrawEntryList();
    // The scroll bar's range after a scan that found count >= 1 entries.
    void UpdateScrollRange(int count);

    // "Welcome", or the selected entry's date, " - " and title.
    QString PreviewCaption() const;
    // The selected entry's name: the entry the preview shows and Enter,
    // Delete and the card menu act on, whatever arrives or leaves around it
    // (selectedIndex follows it at every scan); empty for none.
    QString SelectedName() const { return selectedName_; }
    // "今までに書いた日記", or while a search is on 検索：<text>（<n>件）.
    QString ListCaption() const;

    // The entries the list shows: the whole diary, or while a search is on
    // only its matches, newest first. The view state (selectedIndex,
    // hotIndex, scrollTop) counts in its rows.
    int ViewCount() const { return model_.Count(); }
    // The name of the entry at a row; empty when there is none.
    QString ViewName(int row) const { return model_.NameAt(row); }
    // Opens the search box (Ctrl+F, 検索 in the card menu); its text narrows
    // the list as it is typed.
    void OpenSearch();
    // Closes the box; the list shows the whole diary again.
    void CloseSearch();
    bool SearchOn() const { return model_.Filtered(); }
    // Matches are still being looked for.
    bool SearchRunning() const;
    // The list has taken in every match found so far (it is redrawn a few
    // matches at a time).
    bool SearchShown() const;

    // Replaces the panel frames' colour steps drawn at load (takes effect at
    // the next full repaint).
    void SetPanelSteps(const PanelSteps& steps) { state_.panelSteps = steps; }

    // Puts the entry deleted last in this run back (Ctrl+Z, 元に戻す in the
    // card menu); nothing when there is none.
    void UndoDelete();
    bool CanUndoDelete() const { return lastDeleted_.Valid(); }
    const DeletedEntry& LastDeleted() const { return lastDeleted_; }
    // Opens the entry at a row in the entry window for editing
    // (double-click, Enter, 編集する in the card menu); the list and the
    // preview show the saved edit at once.
    void EditEntry(int index);

    // How the toolbar opens its windows; tests put their own in place. The
    // opener returns once the window has closed.
    using WindowOpener = std::function<void()>;
    void SetNewEntryOpener(WindowOpener opener) { openNewEntry_ = std::move(opener); }
    void SetExportOpener(WindowOpener opener) { openExport_ = std::move(opener); }
    // 読みやすいページを作る (Ctrl+Shift+E, the card menu).
    void SetWebExportOpener(WindowOpener opener) { openWebExport_ = std::move(opener); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Commands on entries beyond the toolbar's (entry_commands.cpp): the
    // card menu, double-click and Enter to edit, undo, copy and search.
    void SetupEntryCommands();
    bool EntryCommandsFilter(QObject* watched, QEvent* event);
    void ShowEntryMenu(QPoint globalPos, int cardIndex);
    void CopyBody(int index);
    // Selects the entry of that name in the last scan, as a press on its
    // card does.
    void SelectByName(const QString& name);

    // Scans the diary folder and brings the view up to date; gives
    // ViewCount.
    int ScanView();
    void SearchTextChanged(const QString& text);
    // Back to the whole diary, keeping the selected entry selected.
    void EndSearchView();
    void PlaceSearchBox();
    // After a scan: selectedIndex follows the selected entry; an entry that
    // left the view is no longer selected, and one that left or changed
    // marks the preview for showing anew.
    void FollowSelection();
    // While a search is on, the first card shown stays on its entry when
    // entries arrive or leave above it; at the top, the list stays there.
    void FollowFirstCard();
    // Shows the preview again when it no longer shows the selection as it
    // is: "Welcome" and an empty text once the entry has gone.
    void ShowPreviewIfStale();
    // The preview text of the selected entry, as its file holds it now.
    void TakePreviewText();
    // A change of the folder that the watch reported, or a poll.
    void FollowFolder();

    void CreateControls();
    void Load();

    void ToolbarHover(QPointF pos);
    void ToolbarPress(QPointF pos);
    void DeleteSelectedEntry();
    void ShowNewEntryWindow();
    void ShowExportDialog();

    void ListHover(QPointF pos);
    void ListPress(QPointF pos);
    // Selects the entry at a row of the last scan as a press on its card
    // does: the preview caption and the body.
    void ShowEntry(int index);
    // The list draws its cards; RedrawEntryList adds the preview.
    void DrawEntryList();
    void ScrollChange(int value);
    void WheelOverList(QPoint angleDelta);
    bool ListKey(int key);
    int RowAt(QPointF pos) const;
    // Row of the card at pos in picList, or -1 for none.
    int CardAt(QPointF pos) const;
    QString DateAt(int index) const;
    QString TitleAt(int index) const;

    // Keyboard use (main_keys.cpp): the toolbar's keys and their tool tips,
    // Up and Down through the entries, and the focus cue on the list.
    void SetupKeys();
    bool KeysEventFilter(QObject* watched, QEvent* event);
    void SelectByKey(int step);
    void KeepShown(int index);
    void DrawListFocus(QPainter& painter) const;
    // What one row of picList shows.
    struct ShownCard {
        bool card = false;
        QString title;
        QString date;
        bool hot = false;
        bool operator==(const ShownCard&) const = default;
    };

    AppServices& services_;
    MainWindowState state_;
    MainWindowControls controls_;
    ListModel model_;
    // The rows as the last redraw left them, and picList's size then: a
    // redraw draws again only the rows whose card changed. Empty after a
    // full repaint, which draws every row.
    std::vector<ShownCard> shownCards_;
    QSize shownSize_;
    CutLengths cutLengths_;
    ColorStepPicker colorSteps_;
    WindowOpener openNewEntry_;
    WindowOpener openExport_;
    // Set in SetupEntryCommands.
    WindowOpener openWebExport_;
    DeletedEntry lastDeleted_;  // what undo puts back
    SearchBox* searchBox_ = nullptr;
    ListSearch* search_ = nullptr;
    QString selectedName_;
    EntryStamp previewStamp_;  // the state of its file the preview text was read in
    bool previewStale_ = false;
    int paintDepth_ = 0;  // inside PaintMainWindow
    // What FollowSelection last looked at: the model's version and the name.
    std::uint64_t followedVersion_ = 0;
    QString followedName_;
    // The entry of the first card shown, and the model's version then.
    QString topName_;
    std::uint64_t topFollowedVersion_ = 0;
    LiveFolder* liveFolder_ = nullptr;
    QTimer* searchPaint_ = nullptr;  // repaints as matches come in
    bool redrawingList_ = false;
    bool keyCues_ = false;  // the keyboard is in use: the list shows its focus
    // Watches the controls for the keyboard's use; goes with the window's
    // own part, before the controls' last events of its destruction.
    std::unique_ptr<QObject> keysHook_;
    int wheelRemainder_ = 0;
};
