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
    if (!searchOn_) {
        return services_.store.ScanEntries(entries_);
    }
    // Named before the scan: the view's indices are those of the last one.
    const QString selected = SelectedName();
    services_.store.ScanEntries(entries_);
    if (entries_.Generation() != shownGeneration_ || search_->Version() != shownVersion_) {
        RebuildView(selected);
    }
    return ViewCount();
}

void FrmMain::RebuildView(const QString& selected) {
    shown_ = search_->Filter(entries_);
    shownGeneration_ = entries_.Generation();
    shownVersion_ = search_->Version();
    // The selected entry stays selected while it matches; one the run has
    // not come to yet is selected once it is found.
    state_.selectedIndex = -1;
    for (size_t i = 0; i < shown_.size() && !selected.isEmpty(); ++i) {
        if (entries_.NameAt(shown_[i]) == selected) {
            state_.selectedIndex = int(i);
            break;
        }
    }
    awaitedSelection_ = state_.selectedIndex < 0 && search_->Running() ? selected : QString();
    if (shown_.empty()) {
        // No scroll range follows an empty view: the bar rests.
        controls_.SCROLL->setValue(0);
        controls_.SCROLL->setEnabled(false);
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

QString FrmMain::SelectedName() const {
    return state_.selectedIndex >= 0 ? ViewName(state_.selectedIndex) : awaitedSelection_;
}

void FrmMain::SearchTextChanged(const QString& text) {
    if (EntryMatcher(text).IsEmpty()) {
        search_->Stop();
        if (searchOn_) {
            EndSearchView();
        }
        return;
    }
    const QString selected = SelectedName();
    // The run looks through the whole diary as it is now.
    services_.store.ScanEntries(entries_);
    search_->Start(text, entries_);
    searchOn_ = true;
    RebuildView(selected);
    // The matches start at the top.
    controls_.SCROLL->setValue(0);
    PaintMainWindow();
}

void FrmMain::EndSearchView() {
    const QString selected = SelectedName();
    awaitedSelection_.clear();
    searchOn_ = false;
    shown_.clear();
    const int count = services_.store.ScanEntries(entries_);
    state_.selectedIndex = -1;
    for (int i = 0; i < count && !selected.isEmpty(); ++i) {
        if (entries_.NameAt(i) == selected) {
            state_.selectedIndex = i;
            break;
        }
    }
    if (count >= 1) {
        UpdateScrollRange(count);
    }
    // The selected entry's card comes into view; otherwise the newest.
    const int rows = std::max(1, state_.rowsPerPage);
    controls_.SCROLL->setValue(state_.selectedIndex >= rows ? state_.selectedIndex - rows + 1 : 0);
    PaintMainWindow();
}
