#pragma once

#include <QString>

// Whether the file at path is an image Qt's image plugins can read (PNG,
// JPEG, GIF as Qt ships them; WebP and TIFF with qt6-image-formats-plugins).
// Only the header is read, so a photo past Qt's allocation limit still
// counts.
bool PictureReadable(const QString& path);
