// The main window's one selected entry, and the preview that shows it: both
// follow the entry by name through scans, searches and other programs'
// changes.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include "diary/store/entry_pictures.h"
#include "diary/text/line_breaks.h"
#include "main_window/entry_list_view.h"
#include "main_window/frm_main.h"

#include "diary/store/entry_pictures.h"
#include "main_window/live_folder.h"
#include "main_window/main_accessibility.h"
#include "main_window/preview_pictures.h"

int FrmMain::ScanView() {
    if (model_.Scan() == 0 && model_.Filtered()) {
        // No scroll range follows an empty view: the bar rests.
        list_->Rest();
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
        QScrollBar* scroll = controls_.vsbList;
        const QSignalBlocker quiet(scroll);
        list_->UpdateScrollRange(model_.Count());
        scroll->setValue(row);
        state_.scrollTop = scroll->value();
    }
    topName_ = model_.NameAt(state_.scrollTop);
}

void FrmMain::RedrawEntryList() {
    list_->Draw();
    ShowPreviewIfStale();
    if (access_ != nullptr) {
        access_->Follow();
    }
}

void FrmMain::ShowEntry(int row) {
    // The entry that stands at the row once the folder has been read
    // again, as the press's repaint would find it.
    ScanView();
    selectedName_ = ViewName(row);
    state_.selectedIndex = selectedName_.isEmpty() ? -1 : row;
    previewStale_ = false;
    TakePreviewText();
    PaintMainWindow();
}

void FrmMain::ForgetSelection() {
    selectedName_.clear();
    state_.selectedIndex = -1;
}

void FrmMain::TakePreviewText() {
    QPlainTextEdit* view = controls_.txtView;
    if (selectedName_.isEmpty() || state_.selectedIndex < 0) {
        previewStamp_ = {};
        view->setPlainText(QString());
        ShowPreviewPictures();
        return;
    }
    // The state first: a change after it shows at the next scan.
    previewStamp_ = model_.StampAt(state_.selectedIndex);
    view->setPlainText(ToLineBreaks(services_.store.ReadEntryBody(selectedName_)));
    ShowPreviewPictures();
}

void FrmMain::ShowPreviewPictures() {
    QStringList paths;
    if (!selectedName_.isEmpty() && state_.selectedIndex >= 0) {
        const EntryPictures pictures(services_.store.Folder(),
                                     services_.store.DiskName(selectedName_));
        for (const EntryPicture& picture : pictures.List()) {
            paths.append(picture.path);
        }
    }
    const bool had = previewPictures_->HasPictures();
    previewPictures_->ShowPictures(paths, services_.store.Sealing());
    if (had || previewPictures_->HasPictures()) {
        PlacePreview(width(), height());
    }
}

void FrmMain::ShowPreviewIfStale() {
    if (!previewStale_ || paintDepth_ > 0 || list_->Drawing()) {
        return;
    }
    previewStale_ = false;
    // The text and its file's state first, so that the repaint's scan
    // compares with them; a change during the repaint waits for the next.
    TakePreviewText();
    ++paintDepth_;
    PaintMainWindow();
    --paintDepth_;
}

void FrmMain::FollowFolder() {
    const QString caption = ListCaption();
    const QString preview = PreviewCaption();
    RedrawEntryList();
    // The number of matches changed, or a conflict copy came or went.
    if (ListCaption() != caption || PreviewCaption() != preview) {
        PaintMainWindow();
    }
}
