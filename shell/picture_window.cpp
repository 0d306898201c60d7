#include "shell/picture_window.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/window_services.h"

QWidget* ShowPictureWindow(const QString& path, QWidget* parent) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        // Past the allocation limit: read scaled to the screen.
        QImageReader scaled(path);
        scaled.setAutoTransform(true);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize room = screen ? screen->availableSize() : QSize(1920, 1080);
        if (scaled.size().isValid()) {
            scaled.setScaledSize(scaled.size().scaled(room, Qt::KeepAspectRatio));
            image = scaled.read();
        }
    }
    if (image.isNull()) {
        MessageBox(QStringLiteral("写真を開けませんでした。%1 は読める画像ではありません。")
                       .arg(QFileInfo(path).fileName()),
                   QStringLiteral("写真"), MsgIcon::Warning, MsgButtons::Ok);
        return nullptr;
    }
    auto* window = new QWidget(parent, Qt::Window);
    window->setObjectName(QStringLiteral("frmPicture"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QFileInfo(path).fileName());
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
    window->resize(image.size().boundedTo(room) + QSize(4, 4));
    window->show();
    return window;
}
