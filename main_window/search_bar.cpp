#include "main_window/search_bar.h"

#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "diary/search/entry_search.h"
#include "main_window/entry_list_view.h"
#include "main_window/frm_main.h"
#include "main_window/list_model.h"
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

SearchBar::SearchBar(FrmMain& window, ListModel& model, EntryListView& list, EntryStore& store)
    : window_(window), model_(model), list_(list), store_(store) {
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), &window_);
    connect(find, &QShortcut::activated, this, &SearchBar::Open);
    // Escape leaves a search from anywhere in the window, while one is open.
    leave_ = new QShortcut(QKeySequence(Qt::Key_Escape), &window_);
    leave_->setObjectName(QStringLiteral("scLeaveSearch"));
    leave_->setEnabled(false);
    connect(leave_, &QShortcut::activated, this, &SearchBar::Close);
}

void SearchBar::Open() {
    if (box_ == nullptr) {
        box_ = new SearchBox(&window_);
        search_ = new ListSearch(store_, this);
        paint_ = new QTimer(this);
        paint_->setSingleShot(true);
        paint_->setInterval(kPaintDelayMs);
        connect(paint_, &QTimer::timeout, this, [this] {
            if (model_.Filtered()) {
                window_.PaintMainWindow();
            }
        });
        // The first matches of a run show at once, later ones a few at a time.
        connect(search_, &ListSearch::Progress, paint_, [this] {
            if (paint_->isActive()) {
                return;
            }
            if (model_.Filtered() && model_.Count() == 0) {
                window_.PaintMainWindow();
                if (model_.Count() == 0) {
                    return;  // nothing yet: the next progress paints at once again
                }
            }
            paint_->start();
        });
        connect(box_, &SearchBox::TextChanged, this, &SearchBar::TextChanged);
        connect(box_, &SearchBox::Dismissed, this, &SearchBar::Close);
        connect(&window_, &DrawingSurface::Resized, this, [this] { Place(); });
    }
    Place();
    box_->Open();
    leave_->setEnabled(true);
}

void SearchBar::OpenWith(const QString& text) {
    Open();
    box_->SetText(text);
}

void SearchBar::Place() {
    box_->setGeometry(kBoxLeft, window_.height() - kBoxBottomGap - SearchBox::kHeight, kBoxWidth,
                      SearchBox::kHeight);
}

void SearchBar::Close() {
    if (box_ == nullptr || !box_->isVisible()) {
        return;
    }
    search_->Stop();
    box_->hide();
    leave_->setEnabled(false);
    window_.Controls().picList->setFocus();
    if (model_.Filtered()) {
        EndSearch();
    }
}

bool SearchBar::Running() const {
    return model_.Filtered() && search_->Running();
}

QString SearchBar::Text() const {
    return search_ == nullptr ? QString() : search_->Text();
}

bool SearchBar::HasKeyboard() const {
    return box_ != nullptr && box_->HasKeyboard();
}

void SearchBar::TextChanged(const QString& text) {
    if (EntryMatcher(text).IsEmpty()) {
        search_->Stop();
        if (model_.Filtered()) {
            EndSearch();
        }
        return;
    }
    // The run looks through the whole diary as it is now; the selected
    // entry is matched at once, so that it stays selected only if it is
    // among the matches.
    model_.SetFilter(nullptr);
    model_.Scan();
    search_->Start(text, model_.Entries(), window_.SelectedName());
    model_.SetFilter(search_);
    if (model_.Count() == 0) {
        list_.Rest();
    }
    // The matches start at the top.
    window_.Controls().vsbList->setValue(0);
    window_.PaintMainWindow();
}

void SearchBar::EndSearch() {
    model_.SetFilter(nullptr);
    const int count = window_.ScanView();
    if (count >= 1) {
        list_.UpdateScrollRange(count);
    }
    // The selected entry's card comes into view; otherwise the newest.
    const int rows = std::max(1, window_.State().rowsPerPage);
    const int selected = window_.State().selectedIndex;
    window_.Controls().vsbList->setValue(selected >= rows ? selected - rows + 1 : 0);
    window_.PaintMainWindow();
}
