#pragma once

#include <QImage>
#include <algorithm>
#include <cmath>

// Small colour and geometry helpers shared by the picture painters. Colours
// are kept in doubles while a picture is composed and rounded once, when a
// pixel is stored, so every picture comes out the same on every run.
namespace paint {

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

constexpr Rgb Grey(double v) {
    return {v, v, v};
}
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

constexpr double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

constexpr Rgb Mix(Rgb a, Rgb b, double t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

constexpr Rgb Scale(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}

constexpr Rgb Add(Rgb a, double d) {
    return {a.r + d, a.g + d, a.b + d};
}

inline double Clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

inline double SmoothStep(double edge0, double edge1, double x) {
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

inline int Channel(double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
}

inline QRgb ToQRgb(Rgb c) {
    return qRgb(Channel(c.r), Channel(c.g), Channel(c.b));
}

inline void Put(QImage& image, int x, int y, Rgb c) {
    image.setPixel(x, y, ToQRgb(c));
}

// Colour at t in [0, 1] along a list of evenly spaced stops.
template <std::size_t N>
Rgb Ramp(const Rgb (&stops)[N], double t) {
    static_assert(N >= 2);
    const double pos = Clamp01(t) * (N - 1);
    const auto i = std::min(static_cast<std::size_t>(pos), N - 2);
    return Mix(stops[i], stops[i + 1], pos - static_cast<double>(i));
}

// A new opaque 24-bit picture filled with one colour.
inline QImage NewPicture(int width, int height, Rgb fill) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ToQRgb(fill));
    return image;
}

// Fraction of the pixel (x, y) for which inside(px, py) holds, sampled on an
// n x n grid of points.
template <typename Inside>
double Coverage(int x, int y, Inside inside, int n = 8) {
    int hits = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (inside(x + (i + 0.5) / n, y + (j + 0.5) / n)) {
                ++hits;
            }
        }
    }
    return static_cast<double>(hits) / (n * n);
}

// Signed distance from (px, py) to a rectangle [x0, x1] x [y0, y1] with
// corners rounded by radius r (negative inside).
inline double RoundedBoxDistance(double px, double py, double x0, double y0, double x1, double y1,
                                 double r) {
    const double cx = (x0 + x1) / 2;
    const double cy = (y0 + y1) / 2;
    const double hx = (x1 - x0) / 2 - r;
    const double hy = (y1 - y0) / 2 - r;
    const double qx = std::abs(px - cx) - hx;
    const double qy = std::abs(py - cy) - hy;
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

}  // namespace paint
