/*
 * Attaches pictures to the entry being written in a window, whether dropped, pasted or chosen in
 * FrmPictures. It filters the events of the window and its text boxes ahead of them, takes those
 * that carry pictures and lets the others through. All ways in work on pictures_, which is a
 * staging place while the entry has no file yet. Saved then moves the staged pictures to the entry
 * under its final name; if it is not called, the destructor discards them.
 */
#include "entry_window/picture_attach.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QShortcut>
#include <QToolTip>
#include <QUrl>
#include <QWidget>

#include "diary/store/entry_store.h"
#include "diary/store/picture_seal.h"
#include "entry_window/frm_pictures.h"
#include "shell/picture_reader.h"
#include "shell/window_services.h"

namespace {

const QString kCaption = QStringLiteral("写真を添える");

}  // namespace

PictureAttacher::PictureAttacher(QWidget* window, EntryStore& store, QByteArray entryDiskName,
                                 const std::vector<QWidget*>& watched)
    : QObject(window),
      window_(window),
      store_(store),
      pictures_(entryDiskName.isEmpty() ? EntryPictures::Staging(store.Folder())
                                        : EntryPictures(store.Folder(), entryDiskName)) {
    window->setAcceptDrops(true);
    // An encrypted diary's pictures are sealed as they are attached.
    pictures_.SealWith(StorePictureSeal(store));
    // A filter sees an event before its widget does, so a picture dropped on a text box is
    // attached before the box can insert its path as text.
    window->installEventFilter(this);
    for (QWidget* box : watched) {
        box->installEventFilter(this);
    }
    auto* open = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), window);
    connect(open, &QShortcut::activated, this, &PictureAttacher::OpenPictureWindow);
}

PictureAttacher::~PictureAttacher() {
    // Pictures of an existing entry are left alone even when the window closes without saving;
    // only staged ones are discarded.
    if (pictures_.IsStaging() && !saved_) {
        pictures_.Discard();
    }
}

QStringList PictureAttacher::LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (mime == nullptr || !mime->hasUrls()) {
        return files;
    }
    for (const QUrl& url : mime->urls()) {
        // Web addresses are passed over, so a drag with nothing but links gives an empty list and
        // is left to the widget.
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

// Returns how many were attached. Refusals are gathered into one message, and a mixed batch shows
// both that message and the count of those that went in.
int PictureAttacher::AttachFiles(const QStringList& paths) {
    if (paths.isEmpty()) {
        return 0;
    }
    int attached = 0;
    QStringList refused;
    for (const QString& path : paths) {
        const PictureAttach added = pictures_.Attach(path, PictureReadable);
        if (added.ok) {
            ++attached;
        } else {
            refused.append(added.error);
        }
    }
    if (!refused.isEmpty()) {
        MessageBox(refused.join(QStringLiteral("\r\n")), kCaption, MsgIcon::Warning,
                   MsgButtons::Ok);
    }
    if (attached > 0) {
        QToolTip::showText(QCursor::pos(), QStringLiteral("写真を添えました（%1枚）").arg(attached),
                           window_);
    }
    return attached;
}

bool PictureAttacher::AttachFromClipboard() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime == nullptr) {
        return false;
    }
    const QStringList files = LocalFiles(mime);
    // When the clipboard also has text, the paste is left to the text box. Otherwise the files are
    // taken and the paste counts as handled, even if every one of them was refused.
    if (!files.isEmpty() && !mime->hasText()) {
        AttachFiles(files);
        return true;
    }
    // An image that comes with text, as office programs often copy it, is pasted as text too.
    if (!mime->hasImage() || mime->hasText()) {
        return false;
    }
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    QByteArray bytes;
    {
        // Encoded as PNG whatever format the clipboard held, to match the name given below. The
        // block ends the buffer before bytes is handed on.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Named by the moment of pasting: at 14:05:09 the name ends in "-140509.png".
    const QByteArray name = QFile::encodeName(
        QStringLiteral("貼り付け-%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const PictureAttach added = pictures_.AttachBytes(name, bytes, PictureReadable);
    if (!added.ok) {
        MessageBox(added.error, kCaption, MsgIcon::Warning, MsgButtons::Ok);
    } else {
        QToolTip::showText(QCursor::pos(), QStringLiteral("写真を添えました（1枚）"), window_);
    }
    return true;
}

void PictureAttacher::OpenPictureWindow() {
    auto* window = new FrmPictures(store_, pictures_, window_);
    ShowModal(window);
}

QString PictureAttacher::Saved(const QString& savedName) {
    // Set before the move, so that the destructor keeps the staged pictures even if MoveInto
    // fails; the message then tells the user the folder they remain in. An empty result means
    // there is nothing to report.
    saved_ = true;
    if (!pictures_.IsStaging()) {
        return {};
    }
    const QString why = pictures_.MoveInto(store_.DiskName(savedName));
    if (!why.isEmpty()) {
        return QStringLiteral("写真を日記の隣に移せませんでした（%1）。写真は %2 に残っています。")
            .arg(why, pictures_.FolderPath());
    }
    return {};
}

bool PictureAttacher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. Drags without
            // local files fall through to the widget's own handling, such as moving text.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!LocalFiles(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = LocalFiles(drop->mimeData());
            if (!files.isEmpty()) {
                drop->acceptProposedAction();
                AttachFiles(files);
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // AttachFromClipboard comes last in the condition because it attaches as it answers.
            // When it returns false the key goes on to the box for an ordinary paste; keys sent to
            // the window itself are not looked at.
            if (watched != window_ && key->matches(QKeySequence::Paste) && AttachFromClipboard()) {
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
