#include "shell/drawing_surface.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// 96 dots per inch: QImage reports qRound(dotsPerMeter * 0.0254) as its dpi.
constexpr int kDotsPerMeter96 = 3780;

// Keeps placed coordinates far enough from the int limits that sums and
// differences of two of them cannot overflow.
constexpr double kCoordinateLimit = 1 << 28;

QRgb Opaque(QColor c) {
    return qRgb(c.red(), c.green(), c.blue());
}

QImage BlankPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMeter96);
    image.setDotsPerMeterY(kDotsPerMeter96);
    image.fill(Qt::white);
    return image;
}

// Two points of a drawing call, each placed on a whole pixel.
struct PlacedPoints {
    int ax, ay, bx, by;
};

PlacedPoints PlacePoints(double x1, double y1, double x2, double y2) {
    return {DrawingSurface::Place(x1), DrawingSurface::Place(y1), DrawingSurface::Place(x2),
            DrawingSurface::Place(y2)};
}

}  // namespace

DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // The picture covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    image_ = BlankPicture(size().expandedTo(QSize(1, 1)));
    UpdateFont();
}

int DrawingSurface::Place(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const double placed = std::floor(v + 0.5);
    return static_cast<int>(std::clamp(placed, -kCoordinateLimit, kCoordinateLimit));
}

void DrawingSurface::SetPen(double x, double y) {
    penX_ = x;
    penY_ = y;
}

void DrawingSurface::SetFontName(const QString& name) {
    if (name != fontName_) {
        fontName_ = name;
        UpdateFont();
    }
}

void DrawingSurface::SetFontSize(double points) {
    if (points != fontPoints_) {
        fontPoints_ = points;
        UpdateFont();
    }
}

void DrawingSurface::SetFontBold(bool bold) {
    if (bold != fontBold_) {
        fontBold_ = bold;
        UpdateFont();
    }
}

void DrawingSurface::UpdateFont() {
    for (size_t i = 0; i < fonts_.size(); ++i) {
        const FontEntry& e = fonts_[i];
        if (e.name == fontName_ && e.points == fontPoints_ && e.bold == fontBold_) {
            fontIndex_ = i;
            font_ = e.font;
            return;
        }
    }
    QFont font(fontName_);
    if (fontPoints_ > 0) {
        font.setPointSizeF(fontPoints_);
    }
    font.setBold(fontBold_);
    font.setStyleStrategy(QFont::NoAntialias);
    // Metrics of the picture (96 dpi), not of the screen the widget is on.
    fonts_.push_back(
        FontEntry{fontName_, fontPoints_, fontBold_, font, QFontMetrics(font, &image_)});
    fontIndex_ = fonts_.size() - 1;
    font_ = font;
}

void DrawingSurface::EnsureSize(QSize size) {
    const QSize needed = image_.size().expandedTo(size);
    if (needed == image_.size()) {
        return;
    }
    QImage grown = BlankPicture(needed);
    const qsizetype rowBytes = qsizetype(image_.width()) * 4;
    for (int y = 0; y < image_.height(); ++y) {
        std::copy_n(image_.constScanLine(y), rowBytes, grown.scanLine(y));
    }
    image_ = std::move(grown);
}

void DrawingSurface::ClearSurface() {
    EnsureCovers();
    image_.fill(Qt::white);
    penX_ = 0;
    penY_ = 0;
}

void DrawingSurface::FillRect(int x1, int y1, int x2, int y2, QRgb c) {
    // Corners in any order; both are covered.
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), image_.width() - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), image_.height() - 1);
    if (left > right || top > bottom) {
        return;
    }
    for (int y = top; y <= bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(row + left, row + right + 1, c);
    }
}

void DrawingSurface::DrawLine(double x1, double y1, double x2, double y2, QColor c) {
    EnsureCovers();
    const auto [ax, ay, bx, by] = PlacePoints(x1, y1, x2, y2);
    const int64_t dx = std::abs(int64_t(bx) - ax);
    const int64_t dy = std::abs(int64_t(by) - ay);
    if (dx == 0 && dy == 0) {
        return;
    }
    const QRgb rgb = Opaque(c);
    const int w = image_.width();
    const int h = image_.height();
    const int sx = bx > ax ? 1 : -1;
    const int sy = by > ay ? 1 : -1;

    // Step i = 0 .. major - 1 along the major axis (the end point is left
    // out); the minor coordinate is start + round(i * minor / major), halves
    // away from the start, which is what Bresenham's error term gives.
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy;
    const int64_t minor = xMajor ? dy : dx;
    const int majorStart = xMajor ? ax : ay;
    const int minorStart = xMajor ? ay : ax;
    const int majorStep = xMajor ? sx : sy;
    const int minorStep = xMajor ? sy : sx;
    const int majorLimit = xMajor ? w : h;
    const int minorLimit = xMajor ? h : w;

    // Only the steps whose major coordinate lies inside the picture.
    int64_t first = 0;
    int64_t last = major - 1;
    if (majorStep > 0) {
        first = std::max<int64_t>(first, -int64_t(majorStart));
        last = std::min<int64_t>(last, int64_t(majorLimit) - 1 - majorStart);
    } else {
        first = std::max<int64_t>(first, int64_t(majorStart) - (majorLimit - 1));
        last = std::min<int64_t>(last, majorStart);
    }
    if (first > last) {
        return;
    }
    uchar* const bits = image_.bits();
    const qsizetype bytesPerLine = image_.bytesPerLine();
    if (minor == 0) {
        // Horizontal or vertical: a run of pixels.
        if (minorStart < 0 || minorStart >= minorLimit) {
            return;
        }
        const int64_t a = majorStart + majorStep * first;
        const int64_t b = majorStart + majorStep * last;
        const int lo = int(std::min(a, b));
        const int hi = int(std::max(a, b));
        if (xMajor) {
            auto* row = reinterpret_cast<QRgb*>(bits + bytesPerLine * minorStart);
            std::fill(row + lo, row + hi + 1, rgb);
        } else {
            for (int y = lo; y <= hi; ++y) {
                reinterpret_cast<QRgb*>(bits + bytesPerLine * y)[minorStart] = rgb;
            }
        }
        return;
    }
    const int64_t den = 2 * major;
    int64_t num = 2 * first * minor + major;
    int64_t offset = num / den;
    num %= den;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t m = majorStart + majorStep * i;
        const int64_t n = minorStart + minorStep * offset;
        if (n >= 0 && n < minorLimit) {
            const int64_t px = xMajor ? m : n;
            const int64_t py = xMajor ? n : m;
            reinterpret_cast<QRgb*>(bits + bytesPerLine * py)[px] = rgb;
        }
        num += 2 * minor;
        if (num >= den) {
            num -= den;
            ++offset;
        }
    }
}

void DrawingSurface::DrawBox(double x1, double y1, double x2, double y2, QColor c) {
    EnsureCovers();
    const auto [ax, ay, bx, by] = PlacePoints(x1, y1, x2, y2);
    const QRgb rgb = Opaque(c);
    FillRect(ax, ay, bx, ay, rgb);
    FillRect(ax, by, bx, by, rgb);
    FillRect(ax, ay, ax, by, rgb);
    FillRect(bx, ay, bx, by, rgb);
}

void DrawingSurface::FillBox(double x1, double y1, double x2, double y2, QColor c) {
    EnsureCovers();
    const auto [ax, ay, bx, by] = PlacePoints(x1, y1, x2, y2);
    FillRect(ax, ay, bx, by, Opaque(c));
}

void DrawingSurface::DrawString(const QString& text) {
    EnsureCovers();
    const int x = Place(penX_);
    const int y = Place(penY_);
    const FontEntry& f = Font();
    if (!text.isEmpty()) {
        QPainter p(&image_);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(f.font);
        p.setPen(foreColor_);
        p.drawText(QPoint(x, y + f.metrics.ascent()), text);
    }
    penX_ = x + f.metrics.horizontalAdvance(text);
}

int DrawingSurface::MeasureWidth(const QString& text) const {
    return Font().metrics.horizontalAdvance(text);
}

int DrawingSurface::MeasureHeight(const QString& /*text*/) const {
    return Font().metrics.height();
}

void DrawingSurface::BlitSprite(const QImage& sheet, int dx, int dy, int dw, int dh, int sx, int sy,
                                int sw, int sh) {
    EnsureCovers();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || sheet.isNull()) {
        return;
    }
    const QImage* src = &sheet;
    QImage converted;
    if (sheet.format() != QImage::Format_RGB32 && sheet.format() != QImage::Format_ARGB32) {
        converted = sheet.convertToFormat(QImage::Format_RGB32);
        src = &converted;
    }
    const int w = image_.width();
    const int h = image_.height();
    // Destination columns and rows inside the picture.
    const int i0 = std::max(0, -dx);
    const int i1 = std::min(dw, w - dx);
    const int j0 = std::max(0, -dy);
    const int j1 = std::min(dh, h - dy);
    if (i0 >= i1 || j0 >= j1) {
        return;
    }
    const int sheetW = src->width();
    const int sheetH = src->height();

    if (dw == sw && dh == sh) {
        // Same size: straight copy of each clipped scanline.
        const int c0 = std::max(i0, -sx);
        const int c1 = std::min(i1, sheetW - sx);
        const int r0 = std::max(j0, -sy);
        const int r1 = std::min(j1, sheetH - sy);
        if (c0 >= c1 || r0 >= r1) {
            return;
        }
        for (int j = r0; j < r1; ++j) {
            const auto* s = reinterpret_cast<const QRgb*>(src->constScanLine(sy + j)) + sx + c0;
            auto* d = reinterpret_cast<QRgb*>(image_.scanLine(dy + j)) + dx + c0;
            for (int i = 0; i < c1 - c0; ++i) {
                d[i] = s[i] | 0xff000000u;
            }
        }
        return;
    }

    // Nearest neighbour: destination pixel i takes source pixel
    // sx + floor((i + 0.5) * sw / dw), and the same for rows.
    for (int j = j0; j < j1; ++j) {
        const int64_t srcRow = sy + (int64_t(2 * j + 1) * sh) / (2 * int64_t(dh));
        if (srcRow < 0 || srcRow >= sheetH) {
            continue;
        }
        const auto* s = reinterpret_cast<const QRgb*>(src->constScanLine(int(srcRow)));
        auto* d = reinterpret_cast<QRgb*>(image_.scanLine(dy + j)) + dx;
        for (int i = i0; i < i1; ++i) {
            const int64_t srcCol = sx + (int64_t(2 * i + 1) * sw) / (2 * int64_t(dw));
            if (srcCol >= 0 && srcCol < sheetW) {
                d[i] = s[srcCol] | 0xff000000u;
            }
        }
    }
}

void DrawingSurface::BlitSprite(const QImage& sheet, int dx, int dy) {
    BlitSprite(sheet, dx, dy, sheet.width(), sheet.height(), 0, 0, sheet.width(), sheet.height());
}

void DrawingSurface::RefreshSurface() {
    repaint();
}

QRgb DrawingSurface::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) {
        return 0;
    }
    return reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
}

void DrawingSurface::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r.topLeft(), image_, r);
    if (overlay_) {
        overlay_(p);
    }
}

void DrawingSurface::resizeEvent(QResizeEvent* event) {
    EnsureSize(event->size());
    QWidget::resizeEvent(event);
    emit Resized(event->size());
}

// Pointer events are taken here and not passed on: a move or press over a
// child surface (picList) never reaches the window around it.
void DrawingSurface::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit PointerMoved(event->position(), event->buttons());
}

void DrawingSurface::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const Qt::MouseButton b = event->button();
    if (b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton) {
        emit Pressed(event->position(), b);
    }
}

void DrawingSurface::wheelEvent(QWheelEvent* event) {
    // A wheel turn nobody listens to goes on to the parent, as Qt does.
    if (isSignalConnected(QMetaMethod::fromSignal(&DrawingSurface::WheelTurned))) {
        event->accept();
        emit WheelTurned(event->angleDelta());
    } else {
        event->ignore();
    }
}
