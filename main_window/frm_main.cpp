/*
 * Builds the main window and connects its parts. The toolbar, list view, search bar, entry
 * commands, keys and accessibility work around one shared model_ and state_, and reach the window
 * through callbacks. Commands open other windows through replaceable openers that return once the
 * window has closed; after a new entry or a visit to the history, the folder is scanned again
 * before the list is redrawn, because rows may have moved. The selection is kept by entry name,
 * with the row number following it. On an encrypted diary, lock_ is asked before a command that
 * needs readable texts or writes a plain page.
 */
#include "main_window/frm_main.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "diary/facts/entry_facts.h"
#include "entry_window/frm_add.h"
#include "export/frm_output.h"
#include "export/frm_web_export.h"
#include "history_window/frm_history.h"
#include "main_window/caption_tip.h"
#include "main_window/entry_commands.h"
#include "main_window/entry_list_view.h"
#include "main_window/frm_stats.h"
#include "main_window/frm_tags.h"
#include "main_window/frm_template.h"
#include "main_window/live_folder.h"
#include "main_window/lock_commands.h"
#include "main_window/main_accessibility.h"
#include "main_window/main_keys.h"
#include "main_window/main_toolbar.h"
#include "main_window/preview_pictures.h"
#include "main_window/search_bar.h"
#include "shell/fixed_ground.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

const QString kHowToText = QStringLiteral(
    "日記を書いたら、次は「HTML化」をクリックしてHTMLファイルで日記を保存しましょう。"
    "HTMLファイルはブラウザで表示することができます。");

}  // namespace

// The order of the body matters: the controls come before the parts that take them, and Load
// paints the window before the keys, commands, search and lock exist. Code that painting reaches
// must therefore not count on those four.
FrmMain::FrmMain(AppServices& services, QWidget* parent)
    : DrawingSurface(parent),
      services_(services),
      model_(services.store),
      colorSteps_(ColorStepPicker::FromClock()),
      openNewEntry_([this] { ShowNewEntryWindow(); }),
      openExport_([this] { ShowExportDialog(); }),
      openWebExport_([this] { ShowModal(new FrmWebExport(services_, this)); }),
      openStats_([this] { ShowModal(new FrmStats(services_, this)); }),
      openTags_([this] {
          ShowModal(new FrmTags(
              services_, [this](const QString& text) { SearchFor(text); }, this));
      }),
      openTemplate_([this] { ShowModal(new FrmTemplate(services_, this)); }),
      openHistory_(
          [this](const QString& entry, const std::function<void(const QString&)>& onRestored) {
              ShowModal(new FrmHistory(services_, entry, onRestored, this));
          }),
      openCalendar_([this] { ShowCalendar(); }),
      openThisDay_([this] { ShowThisDay(); }) {
    // Qt deletes the window when it closes, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    SetupWindow(this, WindowSetup{QStringLiteral("Penlark"), WindowBorder::Sizable,
                                  StartPosition::SystemDefault, true, QSize(600, 464)});
    setWindowIcon(QIcon(QPixmap::fromImage(Skin::Get().appIcon)));
    setFont(QFont(kGothicFont, 9));
    setMouseTracking(true);
    CreateControls();
    CreateParts();

    connect(this, &DrawingSurface::Resized, this, [this](QSize size) { LayoutMainWindow(size); });
    // On a screen of another pixel ratio everything is drawn anew.
    connect(this, &DrawingSurface::ScaleChanged, this, [this] { PaintMainWindow(); });
    connect(controls_.picList, &DrawingSurface::ScaleChanged, this, [this] { RedrawEntryList(); });

    // Versions kept by the windows' edits and deletes carry this
    // installation's id, and the retention the settings give.
    services_.store.History().UseSettings(&services_.settings);
    Load();
    keys_ = std::make_unique<MainKeys>(*this, *list_, state_);
    commands_ = std::make_unique<EntryCommands>(*this, services_, model_, *list_, state_);
    search_ = std::make_unique<SearchBar>(*this, model_, *list_, services_.store);
    // Without a DiaryLock, lock_ stays null, and the checks below treat the diary as plain.
    if (services_.lock != nullptr) {
        lock_ = std::make_unique<LockCommands>(*this, services_, *services_.lock);
    }
    // After the toolbar's tips: its filter then sees the caption's tip first.
    new CaptionTip(this, [this] { return PreviewCaptionTip(); });
    access_ = std::make_unique<MainAccessibility>(*this, model_, state_, *list_);
    // Another program's changes show without waiting for the pointer.
    liveFolder_ = new LiveFolder([this] { return services_.store.ChangeDescriptor(); },
                                 [this] { FollowFolder(); }, this);
}

// The parts go first, with their filters and shortcuts, while the state
// they act on is still there.
FrmMain::~FrmMain() = default;

// Needs controls_ filled, since the list view is given picList and vsbList.
void FrmMain::CreateParts() {
    toolbar_ = std::make_unique<MainToolbar>(*this, state_.menuHot,
                                             [this](int command) { RunToolbarCommand(command); });
    connect(this, &DrawingSurface::PointerMoved, this,
            [this](QPointF pos, Qt::MouseButtons) { toolbar_->Hover(pos); });
    connect(this, &DrawingSurface::Pressed, this,
            [this](QPointF pos, Qt::MouseButton) { toolbar_->Press(pos); });
    // The hooks are given by position, so their order must match the declaration of Hooks. The
    // fourth notes which entry is at the top, so that the view can follow it by name. The last
    // tests search_ for null because the search bar is made later than the list.
    list_ = std::make_unique<EntryListView>(
        *controls_.picList, *controls_.vsbList, model_, state_,
        EntryListView::Hooks{
            [this] { return ScanView(); },
            [this] { RedrawEntryList(); },
            [this](int row) { ShowEntry(row); },
            [this](int row) { topName_ = model_.NameAt(row); },
            [this] { return search_ == nullptr || !search_->HasKeyboard(); },
        });
}

// The widgets are owned through their Qt parents; controls_ only points to them. The positions
// given to picList, vsbList and txtView are starting values that LayoutMainWindow replaces.
void FrmMain::CreateControls() {
    auto* frame = new QGroupBox(QStringLiteral("使い方"), this);
    frame->setObjectName(QStringLiteral("fraHowTo"));
    frame->setGeometry(272, 8, 321, 65);
    SetFixedGround(frame, QPalette::Window, Qt::white);

    // The label is a child of the frame, so its position counts from the frame's corner, not the
    // window's.
    auto* label = new QLabel(kHowToText, frame);
    label->setObjectName(QStringLiteral("lblHowTo"));
    label->setGeometry(12, 16, 297, 37);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetFixedGround(label, QPalette::Window, Qt::white);

    auto* picList = new DrawingSurface(this);
    picList->setObjectName(QStringLiteral("picList"));
    picList->setGeometry(4, 188, 333, 225);
    picList->setMouseTracking(true);
    // A click gives the list the keyboard; the Tab key passes it by.
    picList->setFocusPolicy(Qt::ClickFocus);

    auto* scroll = new QScrollBar(Qt::Vertical, this);
    scroll->setObjectName(QStringLiteral("vsbList"));
    scroll->setGeometry(568, 84, 17, 229);
    // An empty range, for a list without entries; UpdateScrollRange sets the real one once a scan
    // has found some.
    scroll->setRange(0, 0);
    scroll->setSingleStep(1);
    scroll->setPageStep(1);
    scroll->setTracking(true);  // a dragged thumb reports every position

    auto* view = new QPlainTextEdit(QStringLiteral("Welcome"), this);
    view->setObjectName(QStringLiteral("txtView"));
    view->setGeometry(388, 372, 169, 73);
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    // Always shown, so the width the text wraps at stays the same whether the entry is short or
    // long.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont viewFont(kGothicFont);
    // Set separately because QFont's constructor takes whole point sizes only.
    viewFont.setPointSizeF(9.75);
    view->setFont(viewFont);
    SetFixedGround(view, QPalette::Base, QColor(224, 224, 224));

    // Qt hands mouse events a control ignores on to its parent; the window's
    // own toolbar handlers answer only the window's surface.
    for (QWidget* control : std::initializer_list<QWidget*>{frame, label, picList, scroll, view}) {
        control->setAttribute(Qt::WA_NoMousePropagation);
    }

    // Filled by position: the order must match the fields of MainWindowControls.
    controls_ = MainWindowControls{frame, label, picList, scroll, view};
    previewPictures_ = new PreviewPictures(this);
}

// Puts the view in its starting state, with nothing selected or under the pointer, and paints last
// so that the first picture shows these values.
void FrmMain::Load() {
    state_.menuHot = -1;
    // Three successive values of one generator.
    for (int& step : state_.panelSteps) {
        step = colorSteps_.PickColorStep();
    }
    // The entries are read from the diary folder by every scan.
    selectedName_.clear();
    state_.selectedIndex = -1;
    state_.hotIndex = -1;
    PaintMainWindow();
}

void FrmMain::DrawToolbar() {
    toolbar_->Draw();
}

// Numbers other than 0 to 2 do nothing, including the -1 that menuHot holds when no button is
// under the pointer.
void FrmMain::RunToolbarCommand(int command) {
    switch (command) {
        case 0: {
            openNewEntry_();
            // Whether or not an entry was saved; the selected entry stays
            // selected, its row moved on by a new entry before it.
            const int count = ScanView();
            // UpdateScrollRange expects at least one entry, so an empty list skips it; the redraw
            // below happens either way.
            if (count >= 1) {
                UpdateScrollRange(count);
            }
            RedrawEntryList();
            RefreshSurface();
            break;
        }
        case 1:
            commands_->DeleteSelected();
            break;
        case 2:
            // The lock is asked before the dialog opens, and a refusal drops the command.
            // OpenWebExport follows the same rule.
            if (lock_ == nullptr || lock_->AllowPlainPage()) {
                openExport_();
            }
            break;
        default:
            break;
    }
}

void FrmMain::UpdateScrollRange(int count) {
    list_->UpdateScrollRange(count);
}

void FrmMain::OpenWebExport() {
    if (lock_ == nullptr || lock_->AllowPlainPage()) {
        openWebExport_();
    }
}

// May ask for the passphrase, so call it only in answer to a user's command. On false the callers
// give up without opening their window.
bool FrmMain::TextsReadable() {
    return lock_ == nullptr || lock_->EnsureUnlocked();
}

void FrmMain::OpenStats() {
    if (TextsReadable()) {
        openStats_();
    }
}

void FrmMain::OpenTags() {
    if (TextsReadable()) {
        openTags_();
    }
}

void FrmMain::OpenSearch() {
    search_->Open();
}

void FrmMain::SearchFor(const QString& text) {
    search_->OpenWith(text);
}

// Reads the entry's file afresh on each call, so the tip needs no updating after an edit. An entry
// with the tags a and b gets a second line ending in "#a #b"; without tags there is just the
// character count.
QString FrmMain::PreviewCaptionTip() const {
    if (selectedName_.isEmpty()) {
        return {};
    }
    const EntryFacts facts = FactsOfFile(services_.store.ReadEntryBytes(selectedName_));
    QString tip = QStringLiteral("%1 文字（空白と改行を除く）").arg(facts.characters);
    if (!facts.tags.isEmpty()) {
        QStringList tags;
        for (const QString& tag : facts.tags) {
            tags.append(QStringLiteral("#") + tag);
        }
        tip += QStringLiteral("\nタグ: ") + tags.join(u' ');
    }
    return tip;
}

void FrmMain::CloseSearch() {
    search_->Close();
}

bool FrmMain::SearchRunning() const {
    return search_->Running();
}

bool FrmMain::SearchShown() const {
    return model_.UpToDate();
}

// search_ is used only while the model is filtered, so the first paint, before the search bar
// exists, takes the plain caption. A search for "rain" with three rows gives 検索：rain（3件）.
QString FrmMain::ListCaption() const {
    if (!model_.Filtered()) {
        return QStringLiteral("今までに書いた日記");
    }
    return QStringLiteral("検索：%1（%2件）").arg(search_->Text()).arg(model_.Count());
}

void FrmMain::UndoDelete() {
    commands_->UndoDelete();
}

bool FrmMain::CanUndoDelete() const {
    return commands_->CanUndoDelete();
}

const DeletedEntry& FrmMain::LastDeleted() const {
    return commands_->LastDeleted();
}

void FrmMain::EditEntry(int row) {
    commands_->Edit(row);
}

// The callback brings the model up to date while the entry window is still open; command 0 of
// RunToolbarCommand scans again and redraws after it has closed.
void FrmMain::ShowNewEntryWindow() {
    // The new entry window refreshes the listing itself once the entry file
    // has been written.
    ShowModal(new FrmAdd(
        services_, [this] { ScanView(); }, this));
}

void FrmMain::ShowExportDialog() {
    ShowModal(new FrmOutput(services_, this));
}

void FrmMain::OpenHistory(int row) {
    if (!TextsReadable()) {
        return;
    }
    // A row outside the list, such as -1 or row 9 of five, gives an empty name, which opens the
    // history for no particular entry.
    const QString name = row >= 0 && row < model_.Count() ? model_.NameAt(row) : QString();
    QString restored;
    // The callback holds a reference to the local restored, which is sound only because the opener
    // returns after its window has closed. An opener that returned earlier would leave the
    // reference dangling. After several restores the last name counts.
    openHistory_(name, [this, &restored](const QString& restoredName) {
        restored = restoredName;
        ScanView();
    });
    // Scanned again so that RowOf looks the name up in current rows, whatever changed while the
    // window was open.
    const int count = ScanView();
    if (count >= 1) {
        list_->UpdateScrollRange(count);
    }
    // Negative when nothing was restored, or when the view doesn't hold the entry, as with a
    // search that doesn't match it. The list is then just redrawn and the selection isn't moved to
    // a restored entry.
    const int shown = restored.isEmpty() ? -1 : model_.RowOf(restored);
    if (shown < 0) {
        RedrawEntryList();
        RefreshSurface();
        return;
    }
    // The restored entry's card comes into view, selected.
    list_->KeepShown(shown);
    ShowEntry(shown);
}
