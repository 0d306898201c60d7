#pragma once

#include <QImage>
#include <QString>

// The program's five pictures, drawn from scratch. Each call returns the same
// pixels every time.
QImage DrawCapsuleSheet();  // 128 x 64, 24-bit
QImage DrawFrameSheet();    // 151 x 138, 24-bit
QImage DrawLogoBanner();    // 248 x 48, 24-bit
QImage DrawIntroButton();   // 62 x 22, 24-bit
QImage DrawAppIcon();       // 32 x 32, 256 colours (Format_Indexed8)

// Draws all five pictures and writes them as PNG files into folder, which
// must exist. Returns false with a reason in error when a picture cannot be
// drawn or written.
bool WritePictures(const QString& folder, QString* error);
