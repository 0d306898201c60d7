// Searching the diary from the main window: the search box over the foot of
// the list, and the list narrowed to the matches while a search is on.
#include <QKeySequence>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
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

int FrmMain::ViewCount() const {
    return searchOn_ ? int(shown_.size()) : entries_.Count();
}

int FrmMain::EntryIndexOf(int viewIndex) const {
    if (!searchOn_) {
        return viewIndex;
    }
    return viewIndex >= 0 && size_t(viewIndex) < shown_.size() ? shown_[size_t(viewIndex)] : -1;
}

QString FrmMain::ViewName(int viewIndex) const {
    const int index = EntryIndexOf(viewIndex);
    return index < 0 ? QString() : entries_.NameAt(index);
}

QString FrmMain::ListCaption() const {
    if (!searchOn_) {
        return QStringLiteral("今までに書いた日記");
    }
    return QStringLiteral("検索：%1（%2件）").arg(search_->Text()).arg(shown_.size());
}

bool FrmMain::SearchRunning() const {
    return searchOn_ && search_->Running();
}

bool FrmMain::SearchShown() const {
    return !searchOn_ || shownVersion_ == search_->Version();
}

int FrmMain::ScanView() {
    services_.store.ScanEntries(entries_);
    if (searchOn_ &&
        (entries_.Generation() != shownGeneration_ || search_->Version() != shownVersion_)) {
        RebuildView();
    }
    FollowSelection();
    if (liveFolder_ != nullptr) {
        liveFolder_->Rearm();
    }
    return ViewCount();
}

void FrmMain::RebuildView() {
    shown_ = search_->Filter(entries_);
    shownGeneration_ = entries_.Generation();
    shownVersion_ = search_->Version();
    if (shown_.empty()) {
        // No scroll range follows an empty view: the bar rests.
        controls_.SCROLL->setValue(0);
        controls_.SCROLL->setEnabled(false);
    }
}

int FrmMain::ViewIndexOfName(const QString& name) const {
    const int count = entries_.Count();
    if (name.isEmpty() || count == 0) {
        return -1;
    }
    const qsizetype at = entries_.Names().FindListed(name);
    if (at < 0) {
        return -1;
    }
    const int index = count - 1 - int(at);
    if (!searchOn_) {
        return index;
    }
    // The matches are newest first: ascending EntryList indices.
    const auto found = std::lower_bound(shown_.begin(), shown_.end(), index);
    return found != shown_.end() && *found == index ? int(found - shown_.begin()) : -1;
}

void FrmMain::FollowSelection() {
    const quint64 version = searchOn_ ? shownVersion_ + 1 : 0;
    if (entries_.Generation() == followedGeneration_ && version == followedVersion_ &&
        selectedName_ == followedName_) {
        return;  // nothing moved since the last look
    }
    followedGeneration_ = entries_.Generation();
    followedVersion_ = version;
    followedName_ = selectedName_;
    if (selectedName_.isEmpty()) {
        state_.selectedIndex = -1;
        return;
    }
    state_.selectedIndex = ViewIndexOfName(selectedName_);
    if (state_.selectedIndex < 0) {
        // Deleted, renamed or filtered out: nothing is selected.
        selectedName_.clear();
        followedName_.clear();
        previewStale_ = true;
        return;
    }
    if (!(entries_.StampAt(EntryIndexOf(state_.selectedIndex)) == previewStamp_)) {
        previewStale_ = true;  // rewritten since the preview read it
    }
}

void FrmMain::OpenSearch() {
    if (searchBox_ == nullptr) {
        searchBox_ = new SearchBox(this);
        search_ = new ListSearch(services_.store, this);
        searchPaint_ = new QTimer(this);
        searchPaint_->setSingleShot(true);
        searchPaint_->setInterval(kPaintDelayMs);
        connect(searchPaint_, &QTimer::timeout, this, [this] {
            if (searchOn_) {
                PaintMainWindow();
            }
        });
        // The first matches of a run show at once, later ones a few at a time.
        connect(search_, &ListSearch::Progress, searchPaint_, [this] {
            if (searchPaint_->isActive()) {
                return;
            }
            if (searchOn_ && ViewCount() == 0) {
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
    if (searchOn_) {
        EndSearchView();
    }
}

void FrmMain::SearchTextChanged(const QString& text) {
    if (EntryMatcher(text).IsEmpty()) {
        search_->Stop();
        if (searchOn_) {
            EndSearchView();
        }
        return;
    }
    // The run looks through the whole diary as it is now; the selected
    // entry is matched at once, so that it stays selected only if it is
    // among the matches.
    services_.store.ScanEntries(entries_);
    search_->Start(text, entries_, selectedName_);
    searchOn_ = true;
    RebuildView();
    // The matches start at the top.
    controls_.SCROLL->setValue(0);
    PaintMainWindow();
}

void FrmMain::EndSearchView() {
    searchOn_ = false;
    shown_.clear();
    const int count = ScanView();
    if (count >= 1) {
        UpdateScrollRange(count);
    }
    // The selected entry's card comes into view; otherwise the newest.
    const int rows = std::max(1, state_.rowsPerPage);
    controls_.SCROLL->setValue(state_.selectedIndex >= rows ? state_.selectedIndex - rows + 1 : 0);
    PaintMainWindow();
}
