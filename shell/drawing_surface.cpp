/*
 * Draws lines, boxes, text and sprites into a 32-bit picture kept in memory, and paints that
 * picture onto the widget when Qt asks. Callers give logical coordinates; Dev turns them into
 * device pixels with the current scale, and the raw pixel loops clip to the picture themselves.
 * Each drawing call first makes sure the picture covers the widget, since it may come before the
 * first resize event. When the scale changes, UpdateScale drops the cached fonts and sprites,
 * which were made for the old scale, stretches the old picture into a new one and emits
 * ScaleChanged so that listeners can redraw.
 */
#include "shell/drawing_surface.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>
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

// Enlarged sprites kept for fractional ratios; a window uses a few dozen.
constexpr size_t kSmoothSpriteLimit = 256;

// qRgb sets alpha to 255, so a translucent colour is drawn solid.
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

// A coordinate that is not a number stands for 0, as Place has it.
double Finite(double v) {
    return std::isnan(v) ? 0.0 : v;
}

// The tolerance lets a ratio that is off by rounding noise still count as whole.
bool IsWhole(double scale) {
    return std::abs(scale - std::round(scale)) < 1e-9;
}

// Logical pixels that `device` pixels make at `scale`, rounded up.
int LogicalPixels(int device, double scale) {
    // 31 device pixels at 1.5 make 20.67, so 21. Taking off 1e-9 keeps a quotient that should be
    // exactly 10, but comes out a hair above it, from becoming 11.
    return static_cast<int>(std::ceil(device / scale - 1e-9));
}

// Nearest neighbour from (sx, sy, sw, sh) of src onto the w x h image out,
// whose pixel (i, j) lands at (ox + i, oy + j) of dst: destination pixel i
// takes source pixel sx + floor((i + 0.5) * sw / w), and the same for rows.
// Source pixels outside src and destination pixels outside dst are skipped.
void Nearest(const QImage& src, int sx, int sy, int sw, int sh, QImage& dst, int ox, int oy, int w,
             int h) {
    // The loop bounds hold the destination inside dst, so only the source needs a test per pixel.
    // With w or h at 0 or less the loops do not run and nothing is divided by zero. Both images
    // must have 32-bit pixels.
    const int i0 = std::max(0, -ox);
    const int i1 = std::min(w, dst.width() - ox);
    const int j0 = std::max(0, -oy);
    const int j1 = std::min(h, dst.height() - oy);
    for (int j = j0; j < j1; ++j) {
        // The rule above in whole numbers: (2j + 1) * sh / (2h). Two source rows on three
        // destination rows give 2/6, 6/6 and 10/6, so rows 0, 1 and 1. 64 bits keep the product
        // from overflowing.
        const int64_t srcRow = sy + (int64_t(2 * j + 1) * sh) / (2 * int64_t(h));
        if (srcRow < 0 || srcRow >= src.height()) {
            continue;
        }
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(int(srcRow)));
        auto* d = reinterpret_cast<QRgb*>(dst.scanLine(oy + j)) + ox;
        for (int i = i0; i < i1; ++i) {
            const int64_t srcCol = sx + (int64_t(2 * i + 1) * sw) / (2 * int64_t(w));
            if (srcCol >= 0 && srcCol < src.width()) {
                // The alpha byte is forced to 255, so an ARGB32 source is copied as solid colour
                // and not blended.
                d[i] = s[srcCol] | 0xff000000u;
            }
        }
    }
}

}  // namespace

DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // The picture covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The order matters: the picture's size needs the scale, and UpdateFont measures against the
    // picture. At least one pixel each way keeps the picture from being null, which could not be
    // painted on.
    scale_ = ScreenScale();
    image_ = BlankPicture(DeviceSize(size().expandedTo(QSize(1, 1))));
    UpdateFont();
}

int DrawingSurface::Place(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    // Infinity ends at 268435456.
    const double placed = std::floor(v + 0.5);
    return static_cast<int>(std::clamp(placed, -kCoordinateLimit, kCoordinateLimit));
}

// Neighbouring logical pixels share their edge, so none overlap or leave a gap. At 1.5 the edges
// 0, 1, 2 land on 0, 2, 3: the first pixel is two device pixels wide, the second one.
int DrawingSurface::Dev(double v) const {
    return Place(v * scale_);
}

void DrawingSurface::FixScale(double scale) {
    // Zero, a negative number and NaN all fail the test and mean that the screen decides.
    fixedScale_ = scale > 0 ? scale : 0.0;
    UpdateScale();
}

double DrawingSurface::ScreenScale() const {
    if (fixedScale_ > 0) {
        return fixedScale_;
    }
    // Before its window exists a widget reports the largest ratio of all
    // screens; the screen it will open on is the one that counts.
    if (const QWindow* handle = window()->windowHandle()) {
        return handle->devicePixelRatio();
    }
    const QScreen* s = screen();
    return s != nullptr ? s->devicePixelRatio() : 1.0;
}

void DrawingSurface::UpdateScale() {
    const double scale = ScreenScale();
    // Written as a negation so that NaN is turned away as well.
    if (!(scale > 0) || scale == scale_) {
        return;
    }
    const double oldScale = scale_;
    const QImage old = image_;
    // Taken from the picture and not from the widget, because the picture may be the larger of the
    // two and what lies outside the widget must be kept.
    const QSize logical(LogicalPixels(old.width(), oldScale),
                        LogicalPixels(old.height(), oldScale));
    scale_ = scale;
    // fontIndex_ points into fonts_, so the UpdateFont below has to follow before Font() is used
    // again. It reads scale_, which is why that is set first.
    fonts_.clear();
    smoothSprites_.clear();
    UpdateFont();
    image_ = BlankPicture(DeviceSize(logical));
    {
        // The inner scope ends the painter before ScaleChanged goes out, as listeners may draw on
        // the same picture at once.
        QPainter p(&image_);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, old.width() * scale / oldScale, old.height() * scale / oldScale),
                    old);
    }
    emit ScaleChanged();
}

// Rounds up so that the last, partly covered device pixel belongs to the picture too: 101 logical
// pixels at 1.5 are 151.5, so 152.
QSize DrawingSurface::DeviceSize(QSize size) const {
    if (scale_ == 1.0) {
        return size;
    }
    return QSize(static_cast<int>(std::ceil(size.width() * scale_ - 1e-9)),
                 static_cast<int>(std::ceil(size.height() * scale_ - 1e-9)));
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

DrawingSurface::DrawingState DrawingSurface::SaveDrawingState() const {
    return {penX_, penY_, fontName_, fontPoints_, fontBold_, foreColor_};
}

void DrawingSurface::RestoreDrawingState(const DrawingState& state) {
    SetPen(state.penX, state.penY);
    // The three font fields change together and UpdateFont runs once, so no half-restored mixture
    // gets an entry in fonts_.
    if (state.fontName != fontName_ || state.fontPoints != fontPoints_ ||
        state.fontBold != fontBold_) {
        fontName_ = state.fontName;
        fontPoints_ = state.fontPoints;
        fontBold_ = state.fontBold;
        UpdateFont();
    }
    foreColor_ = state.foreColor;
}

void DrawingSurface::UpdateFont() {
    // The scale is not part of the comparison; the entries all belong to the current one, because
    // UpdateScale empties the list.
    for (size_t i = 0; i < fonts_.size(); ++i) {
        const FontEntry& e = fonts_[i];
        if (e.name == fontName_ && e.points == fontPoints_ && e.bold == fontBold_) {
            fontIndex_ = i;
            font_ = e.font;
            return;
        }
    }
    QFont font(fontName_);
    // A size of 0 or less is not a valid point size, so the font then keeps Qt's default.
    if (fontPoints_ > 0) {
        font.setPointSizeF(fontPoints_);
    }
    font.setBold(fontBold_);
    font.setStyleStrategy(QFont::NoAntialias);
    // The same face at the device's resolution: on the picture (96 dpi) its
    // points grow with the scale.
    QFont deviceFont = font;
    // At scale 2 a 9-point font is drawn at 18 points, which is 24 pixels at 96 dpi. font_ keeps
    // the logical 9.
    if (fontPoints_ > 0 && scale_ != 1.0) {
        deviceFont.setPointSizeF(fontPoints_ * scale_);
    }
    // Metrics of the picture (96 dpi), not of the screen the widget is on.
    fonts_.push_back(FontEntry{fontName_, fontPoints_, fontBold_, font,
                               QFontMetrics(deviceFont, &image_), deviceFont});
    fontIndex_ = fonts_.size() - 1;
    font_ = font;
}

void DrawingSurface::EnsureSize(QSize size) {
    // expandedTo takes the larger value for width and height separately, so neither ever shrinks.
    const QSize needed = image_.size().expandedTo(DeviceSize(size));
    if (needed == image_.size()) {
        return;
    }
    QImage grown = BlankPicture(needed);
    // Four bytes to a pixel. Only the old width is copied in each row; the rest of the wider row
    // stays white.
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

// The right and bottom edges are left out. An area that is empty, reversed or wholly outside the
// picture draws nothing.
void DrawingSurface::FillDevice(int x0, int y0, int x1, int y1, QRgb c) {
    const int left = std::max(x0, 0);
    const int right = std::min(x1, image_.width());
    const int top = std::max(y0, 0);
    const int bottom = std::min(y1, image_.height());
    if (left >= right || top >= bottom) {
        return;
    }
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(row + left, row + right, c);
    }
}

std::pair<int, int> DrawingSurface::Span(double a, double b) const {
    // NaN is replaced before the comparison, since min and max would otherwise depend on the order
    // of their arguments.
    const double lo = std::min(Finite(a), Finite(b));
    const double hi = std::max(Finite(a), Finite(b));
    // The 1 takes in the far pixel: Span(2, 5) at scale 2 is [4, 12), four logical pixels of two
    // device pixels each.
    return {Dev(lo), Dev(hi + 1)};
}

void DrawingSurface::DrawLine(double x1, double y1, double x2, double y2, QColor c) {
    EnsureCovers();
    // NaN must become 0 before 1 is added below. Left alone, y1 and y1 + 1 would both be placed at
    // 0 and the line would have no height.
    x1 = Finite(x1);
    y1 = Finite(y1);
    x2 = Finite(x2);
    y2 = Finite(y2);
    const int ax = Dev(x1);
    const int ay = Dev(y1);
    const int bx = Dev(x2);
    const int by = Dev(y2);
    // Compared after placing, so two different points that fall on the same device pixel also draw
    // nothing.
    if (ax == bx && ay == by) {
        return;
    }
    const QRgb rgb = Opaque(c);
    // Going left from x 5 to x 2 the range is [Dev(3), Dev(6)), pixels 3 to 5: the start is drawn
    // and the end left out, just as when going right.
    if (ay == by) {
        // Horizontal: the logical pixels from the first point up to the
        // second, the second left out, one logical pixel high.
        const auto [first, last] =
            bx > ax ? std::pair{ax, bx} : std::pair{Dev(x2 + 1), Dev(x1 + 1)};
        FillDevice(first, ay, last, Dev(y1 + 1), rgb);
        return;
    }
    // The same rule with the axes exchanged.
    if (ax == bx) {
        const auto [first, last] =
            by > ay ? std::pair{ay, by} : std::pair{Dev(y2 + 1), Dev(y1 + 1)};
        FillDevice(ax, first, Dev(x1 + 1), last, rgb);
        return;
    }
    DrawDiagonal(ax, ay, bx, by, rgb);
}

void DrawingSurface::DrawDiagonal(int ax, int ay, int bx, int by, QRgb rgb) {
    // Placed coordinates reach 2^28 either way, so a difference can reach 2^29 and the product 2 *
    // first * minor 2^59, which needs 64 bits.
    const int64_t dx = std::abs(int64_t(bx) - ax);
    const int64_t dy = std::abs(int64_t(by) - ay);
    // Each step a square pen a logical pixel wide.
    const int pen = std::max(1, static_cast<int>(std::lround(scale_)));
    const int w = image_.width();
    const int h = image_.height();
    const int sx = bx > ax ? 1 : -1;
    const int sy = by > ay ? 1 : -1;

    // Step i = 0 .. major - 1 along the major axis (the end point is left
    // out); the minor coordinate is start + round(i * minor / major), halves
    // away from the start, which is what Bresenham's error term gives.
    const bool xMajor = dx >= dy;
    // Never 0, because DrawLine sends only points that differ on both axes. The division by den
    // relies on that.
    const int64_t major = xMajor ? dx : dy;
    const int64_t minor = xMajor ? dy : dx;
    const int majorStart = xMajor ? ax : ay;
    const int minorStart = xMajor ? ay : ax;
    const int majorStep = xMajor ? sx : sy;
    const int minorStep = xMajor ? sy : sx;
    const int majorLimit = xMajor ? w : h;
    const int minorLimit = xMajor ? h : w;

    // Only the steps whose pen reaches into the picture along the major axis.
    int64_t first = 0;
    int64_t last = major - 1;
    if (majorStep > 0) {
        // With a pen of 2, a step at -1 still touches column 0. A line starting at -10 therefore
        // begins at step 9.
        first = std::max<int64_t>(first, -int64_t(majorStart) - (pen - 1));
        last = std::min<int64_t>(last, int64_t(majorLimit) - 1 - majorStart);
    } else {
        // Going backwards, the far edge of the picture limits the first step and the near edge the
        // last.
        first = std::max<int64_t>(first, int64_t(majorStart) - (majorLimit - 1));
        last = std::min<int64_t>(last, int64_t(majorStart) + (pen - 1));
    }
    if (first > last) {
        return;
    }
    uchar* const bits = image_.bits();
    const qsizetype bytesPerLine = image_.bytesPerLine();
    const int64_t den = 2 * major;
    // Starts the error term at step first directly, without walking through the skipped steps. For
    // major 4 and minor 2, den is 8 and the offsets of steps 0 to 3 come out as 0, 1, 1, 2.
    int64_t num = 2 * first * minor + major;
    int64_t offset = num / den;
    num %= den;
    for (int64_t i = first; i <= last; ++i) {
        const int64_t m = majorStart + majorStep * i;
        const int64_t n = minorStart + minorStep * offset;
        const int64_t px = xMajor ? m : n;
        const int64_t py = xMajor ? n : m;
        if (pen == 1) {
            // The major axis is already clipped by first and last, so with a pen of one pixel only
            // the minor one needs a test.
            if (n >= 0 && n < minorLimit) {
                reinterpret_cast<QRgb*>(bits + bytesPerLine * py)[px] = rgb;
            }
        } else {
            FillDevice(int(px), int(py), int(px) + pen, int(py) + pen, rgb);
        }
        num += 2 * minor;
        // minor is at most major, so one step adds at most den and a single subtraction is enough.
        if (num >= den) {
            num -= den;
            ++offset;
        }
    }
}

void DrawingSurface::DrawBox(double x1, double y1, double x2, double y2, QColor c) {
    EnsureCovers();
    x1 = Finite(x1);
    y1 = Finite(y1);
    x2 = Finite(x2);
    y2 = Finite(y2);
    const QRgb rgb = Opaque(c);
    // The spans include the far corner, which closes the outline, and they accept the corners in
    // either order. Where strips cross, the same solid colour is written twice.
    const auto [left, right] = Span(x1, x2);
    const auto [top, bottom] = Span(y1, y2);
    FillDevice(left, Dev(y1), right, Dev(y1 + 1), rgb);
    FillDevice(left, Dev(y2), right, Dev(y2 + 1), rgb);
    FillDevice(Dev(x1), top, Dev(x1 + 1), bottom, rgb);
    FillDevice(Dev(x2), top, Dev(x2 + 1), bottom, rgb);
}

void DrawingSurface::FillBox(double x1, double y1, double x2, double y2, QColor c) {
    EnsureCovers();
    // From 0 to 9 this is ten logical pixels, or 15 device pixels at 1.5.
    const auto [left, right] = Span(x1, x2);
    const auto [top, bottom] = Span(y1, y2);
    FillDevice(left, top, right, bottom, Opaque(c));
}

void DrawingSurface::DrawString(const QString& text) {
    EnsureCovers();
    const int x = Dev(penX_);
    const int y = Dev(penY_);
    const FontEntry& f = Font();
    if (!text.isEmpty()) {
        QPainter p(&image_);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(f.deviceFont);
        p.setPen(foreColor_);
        // The pen marks the top of the text, but drawText wants the baseline, hence the ascent.
        p.drawText(QPoint(x, y + f.metrics.ascent()), text);
    }
    const int end = x + f.metrics.horizontalAdvance(text);
    // The pen keeps the exact fraction so that the next string joins on without a gap: an end at
    // 31 at scale 1.5 is stored as 20.67, which Dev places at 31 again.
    penX_ = scale_ == 1.0 ? end : end / scale_;
}

// Rounded up, so a space of this width holds the text. It can be up to a pixel more than
// DrawString moves the pen.
int DrawingSurface::MeasureWidth(const QString& text) const {
    const int device = Font().metrics.horizontalAdvance(text);
    return scale_ == 1.0 ? device : LogicalPixels(device, scale_);
}

// The height is that of the font and does not depend on the text.
int DrawingSurface::MeasureHeight(const QString& /*text*/) const {
    const int device = Font().metrics.height();
    return scale_ == 1.0 ? device : LogicalPixels(device, scale_);
}

const QImage& DrawingSurface::SmoothSprite(const QImage& sheet, int sx, int sy, int sw, int sh,
                                           int dw, int dh, QSize device) {
    // cacheKey changes when the sheet's pixels do, so an altered sheet is not served from old
    // entries. The device size is in the key because the same logical size can place to different
    // widths at different positions.
    const SpriteKey key{sheet.cacheKey(), sx, sy, sw, sh, dw, dh, device.width(), device.height()};
    if (const auto found = smoothSprites_.find(key); found != smoothSprites_.end()) {
        return found->second;
    }
    // Emptied before the new entry goes in, so the reference returned is good, but only until a
    // later call or a change of scale empties the map.
    if (smoothSprites_.size() >= kSmoothSpriteLimit) {
        smoothSprites_.clear();
    }
    // Pixel by pixel to the nearest whole factor, then smoothly the rest of
    // the way.
    const int factor = std::max(1, static_cast<int>(std::lround(scale_)));
    // At 1.5 the factor is 2: a 16 x 16 sprite grows to 32 x 32 and is smoothed down to 24 x 24.
    // At 1.25 the factor is 1 and smoothing does all the enlarging.
    QImage whole(dw * factor, dh * factor, QImage::Format_RGB32);
    whole.fill(Qt::white);
    Nearest(sheet, sx, sy, sw, sh, whole, 0, 0, whole.width(), whole.height());
    QImage smooth = whole.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
    return smoothSprites_.emplace(key, std::move(smooth)).first->second;
}

void DrawingSurface::BlitSprite(const QImage& sheet, int dx, int dy, int dw, int dh, int sx, int sy,
                                int sw, int sh) {
    EnsureCovers();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || sheet.isNull()) {
        return;
    }
    const QImage* src = &sheet;
    QImage converted;
    // The loops read pixels as QRgb, so other formats are converted first.
    if (sheet.format() != QImage::Format_RGB32 && sheet.format() != QImage::Format_ARGB32) {
        converted = sheet.convertToFormat(QImage::Format_RGB32);
        src = &converted;
    }
    const int x0 = Dev(dx);
    const int y0 = Dev(dy);
    // The width is the distance between placed edges, so sprites side by side meet exactly. At
    // 1.5, two sprites 5 wide at 0 and 5 become 8 and 7 device pixels.
    const int w = Dev(dx + dw) - x0;
    const int h = Dev(dy + dh) - y0;
    if (w <= 0 || h <= 0) {
        return;
    }
    const int sheetW = src->width();
    const int sheetH = src->height();

    if (w == sw && h == sh) {
        // Same size: straight copy of each clipped scanline.
        const int c0 = std::max({0, -x0, -sx});
        const int c1 = std::min({w, image_.width() - x0, sheetW - sx});
        const int r0 = std::max({0, -y0, -sy});
        const int r1 = std::min({h, image_.height() - y0, sheetH - sy});
        if (c0 >= c1 || r0 >= r1) {
            return;
        }
        for (int j = r0; j < r1; ++j) {
            const auto* s = reinterpret_cast<const QRgb*>(src->constScanLine(sy + j)) + sx + c0;
            auto* d = reinterpret_cast<QRgb*>(image_.scanLine(y0 + j)) + x0 + c0;
            for (int i = 0; i < c1 - c0; ++i) {
                d[i] = s[i] | 0xff000000u;
            }
        }
        return;
    }
    // A source rectangle reaching beyond the sheet must leave those destination pixels untouched.
    // An enlarged copy would paint them white, so such a sprite goes through Nearest at every
    // scale.
    const bool inside = sx >= 0 && sy >= 0 && sx + sw <= sheetW && sy + sh <= sheetH;
    if (IsWhole(scale_) || !inside) {
        Nearest(*src, sx, sy, sw, sh, image_, x0, y0, w, h);
        return;
    }
    const QImage& smooth = SmoothSprite(*src, sx, sy, sw, sh, dw, dh, QSize(w, h));
    // The sizes are equal here, so this is a plain copy; Nearest is used for its clipping.
    Nearest(smooth, 0, 0, w, h, image_, x0, y0, w, h);
}

QPixmap ScaledPicture(const QImage& picture, double scale) {
    if (scale == 1.0 || picture.isNull()) {
        return QPixmap::fromImage(picture);
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    const QSize device(static_cast<int>(std::ceil(w * scale - 1e-9)),
                       static_cast<int>(std::ceil(h * scale - 1e-9)));
    const int factor = std::max(1, static_cast<int>(std::lround(scale)));
    QImage whole(w * factor, h * factor, QImage::Format_RGB32);
    Nearest(rgb, 0, 0, w, h, whole, 0, 0, whole.width(), whole.height());
    QImage shown = whole.size() == device
                       ? whole
                       : whole.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    // The ratio comes from the rounded width, not from scale: 15 pixels at 1.25 become 19, and 19
    // / 15 gives a logical width of exactly 15.
    pixmap.setDevicePixelRatio(device.width() / double(w));
    return pixmap;
}

void DrawingSurface::BlitSprite(const QImage& sheet, int dx, int dy) {
    BlitSprite(sheet, dx, dy, sheet.width(), sheet.height(), 0, 0, sheet.width(), sheet.height());
}

void DrawingSurface::RefreshSurface() {
    // repaint paints before it returns, where update would wait for the event loop.
    repaint();
}

QRgb DrawingSurface::PixelAt(int x, int y) const {
    const int dx = Dev(x);
    const int dy = Dev(y);
    if (dx < 0 || dy < 0 || dx >= image_.width() || dy >= image_.height()) {
        // Differs from drawn black, which reads as 0xff000000.
        return 0;
    }
    return reinterpret_cast<const QRgb*>(image_.constScanLine(dy))[dx];
}

bool DrawingSurface::event(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal) {
        // Handled before the base class sees the event. Between screens of equal ratio UpdateScale
        // changes nothing.
        UpdateScale();
    }
    return QWidget::event(event);
}

void DrawingSurface::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (scale_ == 1.0) {
        // At scale 1 widget and picture coordinates agree, so only the exposed part is copied.
        const QRect r = event->rect();
        p.drawImage(r.topLeft(), image_, r);
    } else {
        // Device pixel for device pixel; the painter clips to what needs
        // painting.
        p.drawImage(QRectF(0, 0, image_.width() / scale_, image_.height() / scale_), image_);
    }
    if (overlay_) {
        overlay_(p);
    }
}

void DrawingSurface::resizeEvent(QResizeEvent* event) {
    // The picture grows before Resized goes out, so listeners can draw on the full new area.
    EnsureSize(event->size());
    QWidget::resizeEvent(event);
    emit Resized(event->size());
}

void DrawingSurface::showEvent(QShowEvent* event) {
    // The window now stands on its screen.
    UpdateScale();
    QWidget::showEvent(event);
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
    // Presses of other buttons are accepted too, but give no signal.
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
