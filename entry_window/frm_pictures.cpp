/*
 * Shows one entry's pictures as a thumbnail list and changes them through pictures_, with the
 * store's history passed along when one is removed, restored or resolved. After a change has gone
 * through, the list is rebuilt from pictures_.List() by Fill, so the items are only a view and
 * pointers to them do not outlive a change. Thumbnails not at hand when an item is made arrive
 * later through ShowThumbnail, matched by path. Removals are stacked in removed_, which lives as
 * long as the window, and UndoRemove takes them back from the end.
 */
#include "entry_window/frm_pictures.h"

#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>

#include "diary/store/entry_store.h"
#include "shell/drawing_surface.h"
#include "shell/fixed_ground.h"
#include "shell/focus_cue.h"
#include "shell/picture_reader.h"
#include "shell/picture_thumbnails.h"
#include "shell/picture_window.h"
#include "shell/window_services.h"

namespace {

const QString kCaption = QStringLiteral("写真を添える");
// An item's picture file's name in its folder (an encrypted diary's shows
// without its ".gpg").
constexpr int kFileNameRole = Qt::UserRole + 2;

// A button in the export windows' size, as the small windows of the main
// window have it.
QPushButton* AddButton(QDialog* window, const QString& text, const QString& name, int left,
                       int top) {
    auto* button = new QPushButton(text, window);
    button->setObjectName(name);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter pressed
    // elsewhere in the window would then click it.
    button->setAutoDefault(false);
    PlaceControl(button, left, top, 93, 25);
    ShowKeyboardFocus(button);
    return button;
}

}  // namespace

// The order at the end matters: Fill asks thumbnails_ for images and sets the state of the
// buttons, so it runs after all of them exist and the Ready signal is connected.
FrmPictures::FrmPictures(EntryStore& store, EntryPictures pictures, QWidget* parent)
    : QDialog(parent), store_(store), pictures_(std::move(pictures)) {
    setObjectName(QStringLiteral("frmPictures"));
    SetupWindow(this, WindowSetup{kCaption, WindowBorder::FixedDialog, StartPosition::ScreenCentre,
                                  false, QSize(kWidth, kHeight)});
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(kGothicFont, 9));
    SetFixedGround(this, QPalette::Window, Qt::white);

    lstPictures_ = new QListWidget(this);
    lstPictures_->setObjectName(QStringLiteral("lstPictures"));
    lstPictures_->setViewMode(QListView::IconMode);
    lstPictures_->setIconSize(QSize(kThumbnailEdge, kThumbnailEdge));
    // A cell is 64 + 30 = 94 wide, the extra room being for the name under the picture. The list
    // is 420 - 24 = 396 wide, so four columns take 376 of it, before the frame and a scroll bar
    // have their share.
    lstPictures_->setGridSize(QSize(kThumbnailEdge + 30, kThumbnailEdge + 30));
    lstPictures_->setResizeMode(QListView::Adjust);
    // Icon mode lets items be dragged about by default; static items stay in their grid cells.
    lstPictures_->setMovement(QListView::Static);
    lstPictures_->setWordWrap(true);
    SetFixedGround(lstPictures_, QPalette::Base, Qt::white);
    PlaceControl(lstPictures_, 12, 12, kWidth - 24, 200);

    lblAbout_ = new QLabel(this);
    lblAbout_->setObjectName(QStringLiteral("lblAbout"));
    lblAbout_->setWordWrap(true);
    PlaceControl(lblAbout_, 12, 218, kWidth - 24, 36);

    // The first three buttons stand 99 apart, 93 of width and a gap of 6. 閉じる is set off by a gap
    // of 12 and ends at 315 + 93 = 408, in line with the right edge of the list.
    cmdAdd_ = AddButton(this, QStringLiteral("写真を選ぶ…"), QStringLiteral("cmdAdd"), 12, 264);
    cmdRemove_ = AddButton(this, QStringLiteral("外す"), QStringLiteral("cmdRemove"), 111, 264);
    cmdUndo_ = AddButton(this, QStringLiteral("元に戻す"), QStringLiteral("cmdUndo"), 210, 264);
    cmdClose_ = AddButton(this, QStringLiteral("閉じる"), QStringLiteral("cmdClose"), 315, 264);
    connect(cmdAdd_, &QPushButton::clicked, this, &FrmPictures::AddChosen);
    connect(cmdRemove_, &QPushButton::clicked, this, &FrmPictures::RemoveSelected);
    connect(cmdUndo_, &QPushButton::clicked, this, &FrmPictures::UndoRemove);
    connect(cmdClose_, &QPushButton::clicked, this, [this] { CloseWindow(this); });
    // A double click or the platform's activation key opens the picture at full path, which Fill
    // keeps under Qt::UserRole; the store's sealing goes along for pictures of an encrypted diary.
    connect(lstPictures_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        ShowPictureWindow(item->data(Qt::UserRole).toString(), this, store_.Sealing());
    });
    connect(lstPictures_, &QListWidget::currentRowChanged, this,
            [this](int row) { cmdRemove_->setEnabled(row >= 0); });

    lstPictures_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is offered for conflict copies only: Qt::UserRole + 1 holds the name of the picture
    // the copy belongs to and is empty for an ordinary one.
    connect(lstPictures_, &QListWidget::customContextMenuRequested, this, [this](QPoint at) {
        QListWidgetItem* item = lstPictures_->itemAt(at);
        if (item == nullptr || item->data(Qt::UserRole + 1).toString().isEmpty()) {
            return;
        }
        // ResolveSelected works on the current item, so the item under the pointer has to become
        // current before an action can run.
        lstPictures_->setCurrentItem(item);
        QMenu menu(this);
        const QString root = item->data(Qt::UserRole + 1).toString();
        // The actions capture only the window, not the item, because resolving calls Fill, which
        // deletes every item in the list.
        menu.addAction(QStringLiteral("%1 を残す（コピーは履歴へ）").arg(root), this,
                       [this] { ResolveSelected(EntryPictures::Keep::Picture); });
        menu.addAction(QStringLiteral("コピーを %1 にする（前の写真は履歴へ）").arg(root), this,
                       [this] { ResolveSelected(EntryPictures::Keep::Copy); });
        menu.addAction(QStringLiteral("両方を残す"), this,
                       [this] { ResolveSelected(EntryPictures::Keep::Both); });
        menu.exec(lstPictures_->viewport()->mapToGlobal(at));
    });

    thumbnails_ = new ThumbnailMaker(kThumbnailEdge, ThumbnailCacheFolder(), this);
    // Sealing is set before Fill makes the first request for a thumbnail.
    thumbnails_->UseSealing(store_.Sealing());
    connect(thumbnails_, &ThumbnailMaker::Ready, this, &FrmPictures::ShowThumbnail);
    // The default source of files for AddChosen. SetChooser can replace it after construction; a
    // cancelled dialog gives an empty list.
    chooser_ = [this] {
        return QFileDialog::getOpenFileNames(
            this, QStringLiteral("添える写真を選ぶ"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("画像 (*.png *.jpg *.jpeg *.gif *.webp *.tif *.tiff *.bmp);;"
                           "すべてのファイル (*)"));
    };
    Fill();
}

void FrmPictures::Fill() {
    // Deletes the items and with them the current row, so callers must have read what they need
    // from an item before they come here.
    lstPictures_->clear();
    const QList<EntryPicture> pictures = pictures_.List();
    for (const EntryPicture& picture : pictures) {
        auto* item = new QListWidgetItem(QFile::decodeName(picture.ShownName()), lstPictures_);
        // The name in its folder is kept as raw bytes, since Remove and ResolveCopy are given this
        // and not the decoded text on show, which can differ from it.
        item->setData(kFileNameRole, picture.fileName);
        item->setData(Qt::UserRole, picture.path);
        item->setData(Qt::UserRole + 1, QFile::decodeName(picture.conflictOf));
        item->setToolTip(picture.IsConflictCopy() ? QStringLiteral("同期ソフトが残した %1 のコピー")
                                                        .arg(QFile::decodeName(picture.conflictOf))
                                                  : picture.path);
        // A null image means there is nothing to show yet; the item stays without an icon until
        // ShowThumbnail finds it by its path.
        const QImage known = thumbnails_->Request(picture.path);
        if (!known.isNull()) {
            item->setIcon(QIcon(QPixmap::fromImage(known)));
        }
    }
    lblAbout_->setText(pictures.isEmpty()
                           ? QStringLiteral("写真はまだありません。画像ファイルを日記の画面に"
                                            "ドロップするか、貼り付けても添えられます。")
                           : QStringLiteral("%1枚の写真。ダブルクリックで大きく表示します。")
                                 .arg(pictures.size()));
    // Set here as well as on currentRowChanged, so that the button is right even when rebuilding
    // the list sends no such signal, as on the first call.
    cmdRemove_->setEnabled(lstPictures_->currentRow() >= 0);
    cmdUndo_->setEnabled(!removed_.isEmpty());
}

// The list may have been rebuilt since the thumbnail was requested, so the item is looked up by
// path rather than remembered. A path no longer listed matches nothing, and a null thumbnail
// leaves the icon as it is.
void FrmPictures::ShowThumbnail(const QString& path, const QImage& thumbnail) {
    for (int i = 0; i < lstPictures_->count(); ++i) {
        QListWidgetItem* item = lstPictures_->item(i);
        if (item->data(Qt::UserRole).toString() == path && !thumbnail.isNull()) {
            item->setIcon(QIcon(QPixmap::fromImage(thumbnail)));
        }
    }
}

void FrmPictures::AddChosen() {
    // With no addAllowed_ set, adding is permitted. The question comes before the chooser, so a
    // refusal spares the user picking files.
    if (addAllowed_ && !addAllowed_()) {
        return;
    }
    const QStringList files = chooser_ ? chooser_() : QStringList();
    QStringList refused;
    for (const QString& file : files) {
        const PictureAttach added = pictures_.Attach(file, PictureReadable);
        // A refused file does not stop the rest: of three files with one refused, two are attached
        // and the message has one line.
        if (!added.ok) {
            refused.append(added.error);
        }
    }
    // Runs before the message box, so the pictures that were added are already listed while it is
    // open.
    Fill();
    if (!refused.isEmpty()) {
        MessageBox(refused.join(QStringLiteral("\r\n")), kCaption, MsgIcon::Warning,
                   MsgButtons::Ok);
    }
}

void FrmPictures::RemoveSelected() {
    const QListWidgetItem* item = lstPictures_->currentItem();
    if (item == nullptr) {
        return;
    }
    const PictureRemove removed =
        pictures_.Remove(item->data(kFileNameRole).toByteArray(), store_.History());
    if (!removed.ok) {
        MessageBox(removed.error, kCaption, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    // Recorded only after a successful removal; this record is what UndoRemove hands to Restore.
    removed_.append(removed.removed);
    Fill();
}

// Works on the current item. Nothing is added to removed_, so 元に戻す does not reverse a resolved
// conflict.
void FrmPictures::ResolveSelected(EntryPictures::Keep keep) {
    const QListWidgetItem* item = lstPictures_->currentItem();
    if (item == nullptr) {
        return;
    }
    const PictureAttach resolved =
        pictures_.ResolveCopy(item->data(kFileNameRole).toByteArray(), keep, store_.History());
    if (!resolved.ok) {
        MessageBox(resolved.error, kCaption, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    Fill();
}

void FrmPictures::UndoRemove() {
    if (removed_.isEmpty()) {
        return;
    }
    // The last removed comes back first: after taking off A and then B, the first undo restores B.
    // The record is dropped only once Restore has succeeded, so after a failure the same undo can
    // be tried again.
    const PictureAttach back = pictures_.Restore(removed_.last(), store_.History());
    if (!back.ok) {
        MessageBox(back.error, kCaption, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    removed_.removeLast();
    Fill();
}

void FrmPictures::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo)) {
        UndoRemove();
        return;
    }
    // Delete counts only while the list has the focus, not when a button has it. Keys not handled
    // here go on to QDialog, which closes the window on Escape.
    if (event->key() == Qt::Key_Delete && lstPictures_->hasFocus()) {
        RemoveSelected();
        return;
    }
    QDialog::keyPressEvent(event);
}
