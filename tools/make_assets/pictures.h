#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The program's five pictures, drawn from scratch. Each call returns the same
// pixels every time.
QImage DrawCapsuleSheet();  // 128 x 64, 24-bit
QImage DrawFrameSheet();    // 151 x 138, 24-bit
QImage DrawLogoBanner();    // 248 x 48, 24-bit
QImage DrawIntroButton();   // 62 x 22, 24-bit
QImage DrawAppIcon();       // 32 x 32, 256 colours (Format_Indexed8)

// The AppIcon's picture at size x size pixels, 24-bit, for the desktop's
// icon theme; and the same picture as scalable vector graphics.
QImage DrawAppIconAt(int size);
QByteArray AppIconSvg();
// The sizes of the icon theme's pictures besides the AppIcon's 32.
inline constexpr int kThemeIconSizes[] = {16, 24, 48, 64, 128, 256};

// Draws all five pictures and writes them as PNG files into folder, which
// must exist, and the icon theme's pictures into its subfolder icons:
// penlark-<size>.png for each of kThemeIconSizes and penlark.svg. Returns
// false with a reason in error when a picture cannot be drawn or written.
bool WritePictures(const QString& folder, QString* error);
