#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>
#include <set>
#include <utility>

#include "shell/drawing_surface.h"

// A small surface inside a hidden parent (a child starts at 100 x 30, so its
// picture is small and clipping is easy to reach).
struct SmallSurface {
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    DrawingSurface* surface = new DrawingSurface(parent.get());

    SmallSurface(int w, int h) { surface->resize(w, h); }
    DrawingSurface& operator*() { return *surface; }
    DrawingSurface* operator->() { return surface; }
};

inline const QRgb kWhite = qRgb(255, 255, 255);

// Pixels of the picture that are not white, as (x, y) pairs.
inline std::set<std::pair<int, int>> InkedPixels(const DrawingSurface& s) {
    std::set<std::pair<int, int>> inked;
    const QImage& img = s.Picture();
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (s.PixelAt(x, y) != kWhite) {
                inked.insert({x, y});
            }
        }
    }
    return inked;
}

// Bounding box of the pixels that are not white; empty when all are white.
inline QRect InkBounds(const DrawingSurface& s) {
    QRect r;
    for (const auto& [x, y] : InkedPixels(s)) {
        r = r.united(QRect(x, y, 1, 1));
    }
    return r;
}
