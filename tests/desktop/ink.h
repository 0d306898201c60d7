#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <algorithm>

// Text pixels in a rectangle of a picture, told apart from its ground by
// their brightness.
struct Ink {
    int darker = 0;   // pixels clearly darker than the ground
    int lighter = 0;  // pixels clearly lighter than the ground
    int darkest = 255;
};

inline int Luma(QRgb c) {
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// Pixels that differ from the ground's brightness by at least `contrast`.
inline Ink InkOn(const QImage& picture, QRect rect, QRgb ground, int contrast = 96) {
    Ink ink;
    const int groundLuma = Luma(ground);
    const QRect inside = rect.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int luma = Luma(picture.pixel(x, y));
            ink.darkest = std::min(ink.darkest, luma);
            if (luma <= groundLuma - contrast) {
                ++ink.darker;
            } else if (luma >= groundLuma + contrast) {
                ++ink.lighter;
            }
        }
    }
    return ink;
}
