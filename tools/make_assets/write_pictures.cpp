/*
 * Renders the program's pictures and saves them to disk, stopping at the first failure. The five
 * main PNGs go straight into the target folder, then the theme icons go into a subfolder. The
 * helpers pass one error pointer along and set it only on failure, so it must not be null. Files
 * written before a failure stay on disk.
 */
#include <QDir>
#include <QFile>
#include <QImageWriter>

#include "tools/make_assets/pictures.h"

namespace {

// 96 dots per inch, written into every file so that the bytes do not depend
// on the machine that ran the generator.
constexpr int kDotsPerMeter = 3780;

bool WritePng(QImage image, const QString& path, QString* error) {
    if (image.isNull()) {
        *error = QStringLiteral("could not draw %1").arg(path);
        return false;
    }
    // PNG stores density per metre: 96 / 0.0254 is about 3779.5, rounded to 3780. The image is a
    // by-value parameter, so the caller's copy keeps its own density.
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    QImageWriter writer(path, "png");
    if (!writer.write(image)) {
        *error = QStringLiteral("could not write %1: %2").arg(path, writer.errorString());
        return false;
    }
    return true;
}

bool WriteFile(const QByteArray& bytes, const QString& path, QString* error) {
    QFile file(path);
    // QFile buffers writes, so without the flush a full disk could go unnoticed until the
    // destructor, which reports nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool WriteThemeIcons(const QDir& dir, QString* error) {
    // mkpath also succeeds when the folder already exists, so repeated runs work.
    if (!dir.mkpath(QStringLiteral("icons"))) {
        *error =
            QStringLiteral("cannot create folder %1").arg(dir.filePath(QStringLiteral("icons")));
        return false;
    }
    const QDir icons(dir.filePath(QStringLiteral("icons")));
    for (const int size : kThemeIconSizes) {
        if (!WritePng(DrawAppIconAt(size),
                      icons.filePath(QStringLiteral("penlark-%1.png").arg(size)), error)) {
            return false;
        }
    }
    return WriteFile(AppIconSvg(), icons.filePath(QStringLiteral("penlark.svg")), error);
}

}  // namespace

bool WritePictures(const QString& folder, QString* error) {
    const QDir dir(folder);
    return WritePng(DrawCapsuleSheet(), dir.filePath(QStringLiteral("capsule_sheet.png")), error) &&
           WritePng(DrawFrameSheet(), dir.filePath(QStringLiteral("frame_sheet.png")), error) &&
           WritePng(DrawLogoBanner(), dir.filePath(QStringLiteral("logo_banner.png")), error) &&
           WritePng(DrawIntroButton(), dir.filePath(QStringLiteral("intro_button.png")), error) &&
           WritePng(DrawAppIcon(), dir.filePath(QStringLiteral("app_icon.png")), error) &&
           WriteThemeIcons(dir, error);
}
