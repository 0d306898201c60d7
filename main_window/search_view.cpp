// Searching the diary from the main window: the search box over the foot of
// the list, and the list narrowed to the matches while a search is on.
#include <QKeySequence>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

#include "diary/entry_search.h"
#include "main_window/frm_main.h"
#include "main_window/list_search.h"
#include "main_window/live_folder.h"
#include "main_window/search_box.h"

namespace {

// The box spans the list and its scroll bar, over their foot.
constexpr int kBoxLeft = 5;
constexpr int kBoxWidth = 223;
constexpr int kBoxBottomGap = 4;
// Matches that come in close together are shown in one repaint.
constexpr int kPaintDelayMs = 30;

}  // namespace

QString FrmMain::ListCaption() const {
    if (!model_.Filtered()) {
        return QStringLiteral("今までに書いた日記");
    }
    return QStringLiteral("検索：%1（%2件）").arg(search_->Text()).arg(model_.Count());
}

bool FrmMain::SearchRunning() const {
    return model_.Filtered() && search_->Running();
}

bool FrmMain::SearchShown() const {
    return model_.UpToDate();
}

int FrmMain::ScanView() {
    if (model_.Scan() == 0 && model_.Filtered()) {
        // No scroll range follows an empty view: the bar rests.
        controls_.SCROLL->setValue(0);
        controls_.SCROLL->setEnabled(false);
    }
    FollowSelection();
    FollowFirstCard();
    if (liveFolder_ != nullptr) {
        liveFolder_->Rearm();
    }
    return ViewCount();
}

void FrmMain::FollowSelection() {
    if (model_.Version() == followedVersion_ && selectedName_ == followedName_) {
        return;  // nothing moved since the last look
    }
    followedVersion_ = model_.Version();
    followedName_ = selectedName_;
    if (selectedName_.isEmpty()) {
        state_.selectedIndex = -1;
        return;
    }
    state_.selectedIndex = model_.RowOf(selectedName_);
    if (state_.selectedIndex < 0) {
        // Deleted, renamed or filtered out: nothing is selected.
        selectedName_.clear();
        followedName_.clear();
        previewStale_ = true;
        return;
    }
    if (!(model_.StampAt(state_.selectedIndex) == previewStamp_)) {
        previewStale_ = true;  // rewritten since the preview read it
    }
}

void FrmMain::FollowFirstCard() {
    if (model_.Version() == topFollowedVersion_) {
        return;
    }
    topFollowedVersion_ = model_.Version();
    const int row = model_.RowOf(topName_);
    if (model_.Filtered() && state_.scrollTop > 0 && row >= 0 && row != state_.scrollTop) {
        // Moved by entries that arrived or left above it. The bar moves
        // without running the scroll's own steps: the caller redraws.
        QScrollBar* scroll = controls_.SCROLL;
        const QSignalBlocker quiet(scroll);
        UpdateScrollRange(model_.Count());
        scroll->setValue(row);
        state_.scrollTop = scroll->value();
    }
    topName_ = model_.NameAt(state_.scrollTop);
}

void FrmMain::OpenSearch() {
    if (searchBox_ == nullptr) {
        searchBox_ = new SearchBox(this);
        search_ = new ListSearch(services_.store, this);
        searchPaint_ = new QTimer(this);
        searchPaint_->setSingleShot(true);
        searchPaint_->setInterval(kPaintDelayMs);
        connect(searchPaint_, &QTimer::timeout, this, [this] {
            if (model_.Filtered()) {
                PaintMainWindow();
            }
        });
        // The first matches of a run show at once, later ones a few at a time.
        connect(search_, &ListSearch::Progress, searchPaint_, [this] {
            if (searchPaint_->isActive()) {
                return;
            }
            if (model_.Filtered() && ViewCount() == 0) {
                PaintMainWindow();
                if (ViewCount() == 0) {
                    return;  // nothing yet: the next progress paints at once again
                }
            }
            searchPaint_->start();
        });
        connect(searchBox_, &SearchBox::TextChanged, this, &FrmMain::SearchTextChanged);
        connect(searchBox_, &SearchBox::Dismissed, this, &FrmMain::CloseSearch);
        connect(this, &DrawingSurface::Resized, searchBox_, [this] { PlaceSearchBox(); });
    }
    PlaceSearchBox();
    searchBox_->Open();
    findChild<QShortcut*>(QStringLiteral("scLeaveSearch"))->setEnabled(true);
}

void FrmMain::PlaceSearchBox() {
    searchBox_->setGeometry(kBoxLeft, height() - kBoxBottomGap - SearchBox::kHeight, kBoxWidth,
                            SearchBox::kHeight);
}

void FrmMain::CloseSearch() {
    if (searchBox_ == nullptr || !searchBox_->isVisible()) {
        return;
    }
    search_->Stop();
    searchBox_->hide();
    findChild<QShortcut*>(QStringLiteral("scLeaveSearch"))->setEnabled(false);
    controls_.picList->setFocus();
    if (model_.Filtered()) {
        EndSearchView();
    }
}

void FrmMain::SearchTextChanged(const QString& text) {
    if (EntryMatcher(text).IsEmpty()) {
        search_->Stop();
        if (model_.Filtered()) {
            EndSearchView();
        }
        return;
    }
    // The run looks through the whole diary as it is now; the selected
    // entry is matched at once, so that it stays selected only if it is
    // among the matches.
    model_.SetFilter(nullptr);
    model_.Scan();
    search_->Start(text, model_.Entries(), selectedName_);
    model_.SetFilter(search_);
    if (model_.Count() == 0) {
        controls_.SCROLL->setValue(0);
        controls_.SCROLL->setEnabled(false);
    }
    // The matches start at the top.
    controls_.SCROLL->setValue(0);
    PaintMainWindow();
}

void FrmMain::EndSearchView() {
    model_.SetFilter(nullptr);
    const int count = ScanView();
    if (count >= 1) {
        UpdateScrollRange(count);
    }
    // The selected entry's card comes into view; otherwise the newest.
    const int rows = std::max(1, state_.rowsPerPage);
    controls_.SCROLL->setValue(state_.selectedIndex >= rows ? state_.selectedIndex - rows + 1 : 0);
    PaintMainWindow();
}
