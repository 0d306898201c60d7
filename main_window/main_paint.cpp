// Layout and full repaint of the main window.
#include <QPlainTextEdit>
#include <QScrollBar>

#include "main_window/conflict_mark.h"
#include "main_window/entry_card.h"
#include "main_window/entry_list_view.h"
#include "main_window/frm_main.h"
#include "main_window/main_accessibility.h"
#include "main_window/preview_pictures.h"
#include "shell/window_services.h"

void FrmMain::LayoutMainWindow() {
    LayoutMainWindow(size());
}

void FrmMain::LayoutMainWindow(QSize client) {
    const int w = client.width();
    const int h = client.height();
    // Each step stands alone: a rejected placement changes nothing.
    PlaceControl(controls_.vsbList, 210, 100, 18, h - 104);
    PlaceControl(controls_.picList, 5, 100, 205, h - 104);
    // Read back from the list as placed, not worked out from h, so that a rejected placement
    // leaves a count that fits the height still in force. The division counts whole cards only.
    state_.rowsPerPage = controls_.picList->height() / kCardPitch;
    PlacePreview(w, h);
    PaintMainWindow();
}

void FrmMain::PlacePreview(int w, int h) {
    const int strip = previewPictures_->HasPictures() ? PreviewPictures::kHeight : 0;
    // The strip takes its height from the foot of the text. With h = 480 and pictures, the text is
    // 480 - 121 - 84 = 275 high from 102, and the strip runs from 377 to 461, where the text alone
    // would have ended.
    PlaceControl(controls_.txtView, 236, 102, w - 241, h - 121 - strip);
    if (strip > 0) {
        PlaceControl(previewPictures_, 236, 102 + h - 121 - strip, w - 241, strip);
    }
    previewPictures_->setVisible(strip > 0);
}

QString FrmMain::PreviewCaption() const {
    if (state_.selectedIndex < 0) {
        return QStringLiteral("Welcome");
    }
    const QString caption = model_.DateAt(state_.selectedIndex) + QStringLiteral(" - ") +
                            model_.TitleAt(state_.selectedIndex);
    return model_.ConflictAt(state_.selectedIndex) ? ConflictCaption(caption) : caption;
}

void FrmMain::PaintMainWindow() {
    // While the depth is above zero ShowPreviewIfStale returns at once, so drawing the list cannot
    // start a second repaint inside this one. It drops again before the call below, which may then
    // reload the preview.
    ++paintDepth_;
    const int w = width();
    const int h = height();
    if (model_.Filtered()) {
        ScanView();  // the caption counts the matches as they are now
    }
    ClearSurface();
    DrawToolbar();
    DrawListPanelFrame(*this, 0, 80, 232, h - 5, ListCaption(), state_.panelSteps);
    DrawPreviewPanelFrame(*this, 230, 80, w, h - 20, PreviewCaption(), state_.panelSteps);
    RefreshSurface();
    // Every card is drawn anew with the rest of the window.
    list_->Invalidate();
    list_->Draw();
    --paintDepth_;
    ShowPreviewIfStale();
    if (access_ != nullptr) {
        // Last, once the scans and the preview have settled the selection and captions.
        access_->Follow();
    }
}
