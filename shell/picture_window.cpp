/*
 * Shows one picture in a scrolling window. The image is read from the file or, for a sealed
 * picture, from bytes decrypted in memory, first at full size and, where that fails, scaled to the
 * screen. If neither gives an image, a message appears and no window is made.
 */
#include "shell/picture_window.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "diary/store/entry_pictures.h"
#include "shell/picture_thumbnails.h"
#include "shell/window_services.h"

QWidget* ShowPictureWindow(const QString& path, QWidget* parent, const EntrySealing& sealing) {
    const bool sealed = IsSealedPicture(path);
    QBuffer opened;
    if (sealed) {
        opened.setData(OpenSealedPicture(path, sealing));
    }
    // A reader from the file, or from the decrypted bytes in memory.
    auto reading = [&](QImageReader& reader) {
        if (sealed) {
            // Reopening puts the position back to the start, which the second reader needs after
            // the first has read from the same buffer.
            opened.close();
            opened.open(QIODevice::ReadOnly);
            reader.setDevice(&opened);
        } else {
            reader.setFileName(path);
        }
        reader.setAutoTransform(true);
    };
    QImageReader reader;
    reading(reader);
    QImage image = reader.read();
    if (image.isNull()) {
        // Past the allocation limit: read scaled to the screen.
        QImageReader scaled;
        reading(scaled);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize room = screen ? screen->availableSize() : QSize(1920, 1080);
        if (scaled.size().isValid()) {
            // A 12000 x 9000 photo on a 1920 x 1080 screen is read as 1440 x 1080.
            scaled.setScaledSize(scaled.size().scaled(room, Qt::KeepAspectRatio));
            image = scaled.read();
        }
    }
    QString shown = QFileInfo(path).fileName();
    if (sealed) {
        // sizeof counts the closing null of the suffix too, hence the 1 less: "a.jpg.gpg" is shown
        // as "a.jpg".
        shown.chop(int(sizeof(kSealedPictureSuffix)) - 1);
    }
    if (image.isNull()) {
        MessageBox(sealed && !sealing.key
                       ? QStringLiteral("写真を開けませんでした。日記に鍵がかかっています。")
                       : QStringLiteral("写真を開けませんでした。%1 は読める画像ではありません。")
                             .arg(shown),
                   QStringLiteral("写真"), MsgIcon::Warning, MsgButtons::Ok);
        return nullptr;
    }
    auto* window = new QWidget(parent, Qt::Window);
    window->setObjectName(QStringLiteral("frmPicture"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(shown);
    auto* label = new QLabel(window);
    label->setObjectName(QStringLiteral("picFull"));
    label->setPixmap(QPixmap::fromImage(image));
    auto* scroll = new QScrollArea(window);
    scroll->setWidget(label);
    scroll->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableSize() * 9 / 10 : QSize(1600, 900);
    // Width and height are limited separately: with room for 1728 x 972, a 3000 x 500 picture gets
    // a window of 1732 x 504 and is scrolled sideways.
    window->resize(image.size().boundedTo(room) + QSize(4, 4));
    window->show();
    return window;
}
