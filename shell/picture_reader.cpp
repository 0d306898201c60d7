/*
 * Goes by a file's content, not its suffix, and requires a size.
 */
#include "shell/picture_reader.h"

#include <QImageReader>

bool PictureReadable(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && reader.size().isValid();
}
