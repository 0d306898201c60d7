/*
 * Shows a row of thumbnails in a strip that scrolls sideways and opens the clicked one in a
 * window. ShowPictures rebuilds the labels and requests an image for each; one not at hand comes
 * later through TakeThumbnail, which finds its label by the path stored on it. The event filter
 * reads the same property to know which picture to open.
 */
#include "main_window/preview_pictures.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QScrollArea>

#include "diary/store/entry_pictures.h"
#include "shell/fixed_ground.h"
#include "shell/picture_window.h"

namespace {

const QColor kGround(224, 224, 224);  // the preview's own

}  // namespace

PreviewPictures::PreviewPictures(QWidget* parent, const QString& cacheFolder) : QWidget(parent) {
    setObjectName(QStringLiteral("picPreview"));
    // Mouse events the strip leaves unhandled stop here instead of passing to the parent window.
    setAttribute(Qt::WA_NoMousePropagation);
    setAutoFillBackground(true);
    SetFixedGround(this, QPalette::Window, kGround);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    SetFixedGround(scroll_->viewport(), QPalette::Window, kGround);
    row_ = new QWidget(scroll_);
    SetFixedGround(row_, QPalette::Window, kGround);
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(4, 4, 4, 4);
    layout_->setSpacing(6);
    // The stretch stays last in the row and keeps the thumbnails packed to the left.
    layout_->addStretch();
    scroll_->setWidget(row_);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);
    thumbnails_ = new ThumbnailMaker(kEdge, cacheFolder, this);
    connect(thumbnails_, &ThumbnailMaker::Ready, this, &PreviewPictures::TakeThumbnail);
    // Hidden until the window's layout finds pictures and makes room for the strip.
    hide();
}

void PreviewPictures::ShowPictures(const QStringList& paths, const EntrySealing& sealing) {
    // Repeated calls with the same pictures keep the labels and their images. The key is compared
    // as well, since the same paths need reading again once it changes.
    if (paths == paths_ && sealing.key == sealing_.key) {
        return;
    }
    paths_ = paths;
    sealing_ = sealing;
    // Before the requests below, which need the new key.
    thumbnails_->UseSealing(sealing);
    qDeleteAll(labels_);
    labels_.clear();
    for (const QString& path : paths_) {
        auto* label = new QLabel(row_);
        label->setObjectName(QStringLiteral("picThumbnail"));
        label->setFixedSize(kEdge, kEdge);
        label->setAlignment(Qt::AlignCenter);
        QString shown = QFileInfo(path).fileName();
        if (IsSealedPicture(path)) {
            // The - 1 leaves out the terminating zero that sizeof counts.
            shown.chop(int(sizeof(kSealedPictureSuffix)) - 1);
        }
        label->setToolTip(shown);
        label->setCursor(Qt::PointingHandCursor);
        label->setProperty("picturePath", path);
        label->installEventFilter(this);
        // The number of labels so far is the place just before the stretch, so the pictures keep
        // the order of paths.
        layout_->insertWidget(int(labels_.size()), label);
        labels_.append(label);
        const QImage known = thumbnails_->Request(path);
        if (!known.isNull()) {
            label->setPixmap(QPixmap::fromImage(known));
        }
    }
}

int PreviewPictures::ThumbnailsShown() const {
    int shown = 0;
    for (const QLabel* label : labels_) {
        shown += label->pixmap().isNull() ? 0 : 1;
    }
    return shown;
}

void PreviewPictures::TakeThumbnail(const QString& path, const QImage& thumbnail) {
    if (thumbnail.isNull()) {
        return;
    }
    // A thumbnail that arrives after the selection has moved on matches no label and is dropped.
    for (QLabel* label : labels_) {
        if (label->property("picturePath").toString() == path) {
            label->setPixmap(QPixmap::fromImage(thumbnail));
        }
    }
}

bool PreviewPictures::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        // A press dragged off the thumbnail before the release opens nothing.
        if (label != nullptr && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            ShowPictureWindow(label->property("picturePath").toString(), window(), sealing_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
