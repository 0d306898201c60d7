#pragma once

#include <QSize>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "diary/listing/entry_list.h"
#include "diary/store/entry_store.h"
#include "main_window/color_step.h"
#include "main_window/list_model.h"
#include "main_window/panel_frames.h"
#include "shell/app_services.h"
#include "shell/drawing_surface.h"

class PreviewPictures;
class EntryCommands;
class EntryListView;
class LiveFolder;
class LockCommands;
class MainAccessibility;
class MainKeys;
class MainToolbar;
class QGroupBox;
class QLabel;
class SearchBar;
class QPlainTextEdit;
class QScrollBar;

// The main window's view state.
struct MainWindowState {
    // Rows of the list model (ListModel), with or without a search.
    int selectedIndex = -1;          // row of the selected entry; -1 for none
    int hotIndex = -1;               // row of the card under the pointer; -1 for none
    int scrollTop = 0;               // row of the first card shown; follows vsbList
    int rowsPerPage = 0;             // whole 80-pixel rows that fit in picList
    int menuHot = -1;                // toolbar button under the pointer, 0 to 2; -1 for none
    PanelSteps panelSteps{2, 2, 2};  // red, green, blue steps of the panel frames
};

// The main window's controls. Each also carries its name as objectName.
struct MainWindowControls {
    QGroupBox* fraHowTo = nullptr;  // 使い方: how to keep the diary as a page
    QLabel* lblHowTo = nullptr;
    DrawingSurface* picList = nullptr;
    QScrollBar* vsbList = nullptr;
    QPlainTextEdit* txtView = nullptr;
};

// The main window: toolbar, the two gradient panels, the entry list with its
// scroll bar, and the preview. Closing it ends the program.
class FrmMain : public DrawingSurface {
    Q_OBJECT
  public:
    explicit FrmMain(AppServices& services, QWidget* parent = nullptr);
    ~FrmMain() override;

    const MainWindowState& State() const { return state_; }
    const MainWindowControls& Controls() const { return controls_; }
    // The whole diary as the last scan left it.
    const EntryList& Entries() const { return model_.Entries(); }

    // Places vsbList, picList and txtView for the client size, sets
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
    // Opens the search box holding text (a tag chosen in タグ), and searches.
    void SearchFor(const QString& text);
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
    bool CanUndoDelete() const;
    const DeletedEntry& LastDeleted() const;
    // Opens the entry at a row in the entry window for editing
    // (double-click, Enter, 編集する in the card menu); the list and the
    // preview show the saved edit at once.
    void EditEntry(int row);

    // How the toolbar opens its windows; tests put their own in place. The
    // opener returns once the window has closed.
    using WindowOpener = std::function<void()>;
    void SetNewEntryOpener(WindowOpener opener) { openNewEntry_ = std::move(opener); }
    void SetExportOpener(WindowOpener opener) { openExport_ = std::move(opener); }
    // 読みやすいページを作る (Ctrl+Shift+E, the card menu).
    void SetWebExportOpener(WindowOpener opener) { openWebExport_ = std::move(opener); }
    void OpenWebExport();
    // 統計 (Ctrl+I), タグ (Ctrl+T) and 定型文, from the card menu.
    void SetStatsOpener(WindowOpener opener) { openStats_ = std::move(opener); }
    void SetTagsOpener(WindowOpener opener) { openTags_ = std::move(opener); }
    void SetTemplateOpener(WindowOpener opener) { openTemplate_ = std::move(opener); }
    // On an encrypted diary, these and 履歴 first get the passphrase when
    // the key is not at hand.
    void OpenStats();
    void OpenTags();
    void OpenTemplate() { openTemplate_(); }
    // The preview caption's tool tip: the selected entry's characters and
    // tags, as its file holds them now; empty with nothing selected.
    QString PreviewCaptionTip() const;
    // 履歴 (Ctrl+H for the selected entry, the card menu for the card's):
    // the versions of the entry at a row, of none (the deleted entries only)
    // for -1; the list follows a restore at once. The opener calls
    // onRestored with the restored entry's name.
    void OpenHistory(int row);
    using HistoryOpener = std::function<void(
        const QString& entry, const std::function<void(const QString&)>& onRestored)>;
    void SetHistoryOpener(HistoryOpener opener) { openHistory_ = std::move(opener); }
    // カレンダー (Ctrl+D, the card menu), at the selected entry's month or
    // today's; この日 (Ctrl+Y, the card menu), the selected entry's month
    // and day (or today's) in every year (main_calendar.cpp).
    void SetCalendarOpener(WindowOpener opener) { openCalendar_ = std::move(opener); }
    void SetThisDayOpener(WindowOpener opener) { openThisDay_ = std::move(opener); }
    void OpenCalendar() { openCalendar_(); }
    void OpenThisDay() { openThisDay_(); }
    // Selects the named entry as a press on its card does and brings the
    // card into view; a search that hides it is closed first. Nothing when
    // the diary no longer holds it.
    void SelectEntry(const QString& name);

    // What the window's parts ask of the window as a whole.
    //
    // Scans the diary folder and brings the view up to date: the rows, the
    // selection and the first card shown follow their entries. Gives
    // ViewCount.
    int ScanView();
    // Selects the entry at a row of the list as it stands once the folder
    // has been read again, as a press on its card does: the preview caption
    // and the body.
    void ShowEntry(int row);
    // Nothing is selected from now on; the preview keeps what it shows.
    void ForgetSelection();
    // The preview reads the selection anew at the next redraw: Welcome and
    // an empty text once nothing is selected.
    void MarkPreviewStale() { previewStale_ = true; }
    // The commands on an encrypted diary's key; null without a DiaryLock.
    LockCommands* Lock() const { return lock_.get(); }

  private:
    // A plain diary, or an encrypted one whose key is at hand (asked for
    // if need be).
    bool TextsReadable();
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
    // txtView, and under it the entry's pictures when it has some.
    void PlacePreview(int w, int h);
    // The selected entry's pictures under the preview (none: as before).
    void ShowPreviewPictures();
    // A change of the folder that the watch reported, or a poll.
    void FollowFolder();

    void CreateControls();
    void CreateParts();
    void Load();
    void ShowNewEntryWindow();
    void ShowExportDialog();
    void ShowCalendar();
    void ShowThisDay();

    AppServices& services_;
    MainWindowState state_;
    MainWindowControls controls_;
    ListModel model_;
    ColorStepPicker colorSteps_;
    WindowOpener openNewEntry_;
    WindowOpener openExport_;
    WindowOpener openWebExport_;
    WindowOpener openStats_;
    WindowOpener openTags_;
    WindowOpener openTemplate_;
    HistoryOpener openHistory_;
    WindowOpener openCalendar_;
    WindowOpener openThisDay_;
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
    PreviewPictures* previewPictures_ = nullptr;

    // The parts, made after the state above and gone before it: their
    // event filters and shortcuts never outlive what they act on.
    std::unique_ptr<MainToolbar> toolbar_;
    std::unique_ptr<EntryListView> list_;
    std::unique_ptr<SearchBar> search_;
    std::unique_ptr<EntryCommands> commands_;
    std::unique_ptr<MainKeys> keys_;
    std::unique_ptr<LockCommands> lock_;
    // Made last and gone first: it reads all of the above.
    std::unique_ptr<MainAccessibility> access_;
};
