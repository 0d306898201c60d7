// LogoBanner: the product name "Penlark" as glossy, inflated pastel letters
// lit from the upper left, with a soft drop shadow, on a white ground.
//
// Each letter is a set of centre lines (segments and arcs) swept by a round
// brush. The distance to the nearest centre line gives the letter's surface
// as a tube: its height and slope follow from the distance alone, and a
// Blinn-Phong light on that surface gives the gloss.

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/make_assets/paint_math.h"
#include "tools/make_assets/pictures.h"

namespace {

using paint::Rgb;

constexpr int kWidth = 248;
constexpr int kHeight = 48;

constexpr double kBrush = 4.7;           // half the stroke width
constexpr double kTop = 5.0 + kBrush;    // centre line of a tall letter's top
constexpr double kBase = 42.6 - kBrush;  // centre line of the baseline
constexpr double kXTop = 17.4 + kBrush;  // centre line of the x-height
constexpr double kMid = (kXTop + kBase) / 2;

struct Segment {
    double ax, ay, bx, by;
};

// An arc of a circle from angle `from` sweeping counter-clockwise (as seen on
// screen) by `sweep` degrees; angle 0 points right, 90 up.
struct Arc {
    double cx, cy, radius, from, sweep;
};

struct Letter {
    std::vector<Segment> segments;
    std::vector<Arc> arcs;
    double width;  // ink width, brush included
    Rgb colour;
    double x = 0;  // left of the ink, set by the layout
};

double SegmentDistance(const Segment& s, double px, double py) {
    const double vx = s.bx - s.ax;
    const double vy = s.by - s.ay;
    const double len2 = vx * vx + vy * vy;
    const double t = len2 > 0 ? paint::Clamp01(((px - s.ax) * vx + (py - s.ay) * vy) / len2) : 0;
    return std::hypot(px - (s.ax + t * vx), py - (s.ay + t * vy));
}

double ArcDistance(const Arc& a, double px, double py) {
    constexpr double kDeg = std::numbers::pi / 180;
    const double dx = px - a.cx;
    const double dy = a.cy - py;  // y up for the angle
    double angle = std::atan2(dy, dx) / kDeg - a.from;
    angle = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
    if (angle <= a.sweep) {
        return std::abs(std::hypot(dx, dy) - a.radius);
    }
    auto end = [&](double deg) {
        return std::hypot(px - (a.cx + a.radius * std::cos(deg * kDeg)),
                          py - (a.cy - a.radius * std::sin(deg * kDeg)));
    };
    return std::min(end(a.from), end(a.from + a.sweep));
}

// Smooth minimum: strokes of one letter melt into each other at their joins.
double SmoothMin(double a, double b, double k) {
    const double h = paint::Clamp01(0.5 + 0.5 * (b - a) / k);
    return paint::Lerp(b, a, h) - k * h * (1 - h);
}

double LetterDistance(const Letter& letter, double px, double py) {
    const double lx = px - letter.x;
    double d = 1e9;
    for (const Segment& s : letter.segments) {
        d = SmoothMin(d, SegmentDistance(s, lx, py), 1.2);
    }
    for (const Arc& a : letter.arcs) {
        d = SmoothMin(d, ArcDistance(a, lx, py), 1.2);
    }
    return d;
}

// Centre lines in the letter's own coordinates: x from the left of the ink.
std::vector<Letter> MakeLetters() {
    constexpr double b = kBrush;
    std::vector<Letter> letters;
    // P: stem and a bowl closing at mid-height.
    {
        const double bowlR = (kMid - 2.0 - kTop) / 2;
        const double bowlCy = kTop + bowlR;
        const double stem = b;
        const double flat = stem + 5.0;
        letters.push_back({{{stem, kTop, stem, kBase},
                            {stem, kTop, flat, kTop},
                            {stem, kTop + 2 * bowlR, flat, kTop + 2 * bowlR}},
                           {{flat, bowlCy, bowlR, -90, 180}},
                           flat + bowlR + b,
                           {172, 201, 150}});
    }
    // e: a ring with a bar, open at the lower right.
    {
        const double r = (kBase - kXTop) / 2;
        const double cx = b + r;
        letters.push_back({{{cx - r, kMid, cx + r, kMid}},
                           {{cx, kMid, r, 0, 318}},
                           2 * (r + b),
                           {160, 221, 188}});
    }
    // n: stem and an arch with its right leg.
    {
        const double r = 7.0;
        const double stem = b;
        const double cy = kXTop + r;
        letters.push_back({{{stem, kXTop, stem, kBase}, {stem + 2 * r, cy, stem + 2 * r, kBase}},
                           {{stem + r, cy, r, 0, 180}},
                           2 * r + 2 * b,
                           {246, 232, 164}});
    }
    // l: one tall stem.
    letters.push_back({{{b, kTop, b, kBase}}, {}, 2 * b, {226, 198, 236}});
    // a: a round bowl with a stem on its right.
    {
        const double r = (kBase - kXTop) / 2;
        const double cx = b + r;
        letters.push_back({{{cx + r, kXTop, cx + r, kBase}},
                           {{cx, kMid, r, 0, 360}},
                           2 * r + 2 * b,
                           {197, 172, 232}});
    }
    // r: stem and a short arm.
    {
        const double r = 7.0;
        const double stem = b;
        const double cy = kXTop + r;
        letters.push_back({{{stem, kXTop, stem, kBase}},
                           {{stem + r, cy, r, 45, 135}},
                           stem + r + r * std::cos(std::numbers::pi / 4) + b,
                           {186, 183, 210}});
    }
    // k: tall stem, arm and leg.
    {
        const double stem = b;
        letters.push_back({{{stem, kTop, stem, kBase},
                            {stem + 11.5, kXTop, stem + 1.0, kMid + 1.5},
                            {stem + 4.0, kMid - 0.5, stem + 12.0, kBase}},
                           {},
                           stem + 12.0 + b,
                           {228, 230, 238}});
    }
    return letters;
}

// Letters side by side with a small even gap, centred on the banner's
// lettering area.
void LayOut(std::vector<Letter>& letters) {
    constexpr double kGap = 3.2;
    constexpr double kInkLeft = 35.0;
    constexpr double kInkRight = 208.0;  // the shadow reaches a few px further
    double total = 0;
    for (const Letter& l : letters) {
        total += l.width;
    }
    total += kGap * static_cast<double>(letters.size() - 1);
    double x = kInkLeft + ((kInkRight - kInkLeft) - total) / 2;
    for (Letter& l : letters) {
        l.x = x;
        x += l.width + kGap;
    }
}

struct Sample {
    bool inside = false;
    Rgb colour;
};

// Surface colour of the letter at a point at distance d from its centre line,
// where (gx, gy) is the unit direction away from the centre line.
Rgb Shade(Rgb base, double d, double gx, double gy) {
    const double s = paint::Clamp01(d / kBrush);
    const double nz = std::sqrt(1 - s * s);
    const double nx = gx * s;
    const double ny = gy * s;
    // Light from the upper left, in front of the picture.
    constexpr double lx = -0.52;
    constexpr double ly = -0.62;
    constexpr double lz = 0.59;
    const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    // Half vector between the light and the viewer (0, 0, 1).
    const double hl = std::hypot(lx, ly, lz + 1);
    const double hx = lx / hl;
    const double hy = ly / hl;
    const double hz = (lz + 1) / hl;
    const double specular = std::pow(std::max(0.0, nx * hx + ny * hy + nz * hz), 28);
    Rgb c = paint::Scale(base, 0.60 + 0.46 * diffuse);
    // A thin darker rim keeps the pale letters apart from the white ground.
    c = paint::Mix(c, paint::Scale(base, 0.58), paint::SmoothStep(0.72, 1.0, s) * 0.55);
    return paint::Mix(c, paint::kWhite, std::min(1.0, specular * 1.05));
}

Sample SampleAt(const std::vector<Letter>& letters, double px, double py) {
    Sample best;
    double bestD = kBrush;
    const Letter* hit = nullptr;
    for (const Letter& l : letters) {
        if (px < l.x - 2 || px > l.x + l.width + 2) {
            continue;
        }
        const double d = LetterDistance(l, px, py);
        if (d < bestD) {
            bestD = d;
            hit = &l;
        }
    }
    if (hit == nullptr) {
        return best;
    }
    constexpr double e = 0.05;
    const double gx = LetterDistance(*hit, px + e, py) - LetterDistance(*hit, px - e, py);
    const double gy = LetterDistance(*hit, px, py + e) - LetterDistance(*hit, px, py - e);
    const double glen = std::hypot(gx, gy);
    best.inside = true;
    best.colour =
        glen > 0 ? Shade(hit->colour, bestD, gx / glen, gy / glen) : Shade(hit->colour, 0, 0, 0);
    return best;
}

}  // namespace

QImage DrawLogoBanner() {
    std::vector<Letter> letters = MakeLetters();
    LayOut(letters);

    constexpr int kSub = 4;  // samples per pixel along each axis
    std::vector<double> cover(kWidth * kHeight, 0.0);
    std::vector<Rgb> ink(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb sum;
            int hits = 0;
            for (int j = 0; j < kSub; ++j) {
                for (int i = 0; i < kSub; ++i) {
                    const Sample s = SampleAt(letters, x + (i + 0.5) / kSub, y + (j + 0.5) / kSub);
                    if (s.inside) {
                        sum = {sum.r + s.colour.r, sum.g + s.colour.g, sum.b + s.colour.b};
                        ++hits;
                    }
                }
            }
            cover[y * kWidth + x] = static_cast<double>(hits) / (kSub * kSub);
            if (hits > 0) {
                ink[y * kWidth + x] = paint::Scale(sum, 1.0 / hits);
            }
        }
    }

    // Drop shadow: the letters' coverage moved down and right, blurred.
    constexpr int kShadowDx = 3;
    constexpr int kShadowDy = 3;
    constexpr int kBlur = 3;
    constexpr double kSigma = 1.5;
    std::array<double, 2 * kBlur + 1> kernel{};
    double kernelSum = 0;
    for (int i = -kBlur; i <= kBlur; ++i) {
        kernel[i + kBlur] = std::exp(-(i * i) / (2 * kSigma * kSigma));
        kernelSum += kernel[i + kBlur];
    }
    auto coverAt = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
            return 0.0;
        }
        return cover[y * kWidth + x];
    };
    std::vector<double> rowBlur(kWidth * kHeight, 0.0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double v = 0;
            for (int i = -kBlur; i <= kBlur; ++i) {
                v += kernel[i + kBlur] * coverAt(x - kShadowDx + i, y - kShadowDy);
            }
            rowBlur[y * kWidth + x] = v / kernelSum;
        }
    }
    QImage banner = paint::NewPicture(kWidth, kHeight, paint::kWhite);
    constexpr Rgb kShadow{128, 128, 138};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double shadow = 0;
            for (int j = -kBlur; j <= kBlur; ++j) {
                const int yy = y + j;
                if (yy >= 0 && yy < kHeight) {
                    shadow += kernel[j + kBlur] * rowBlur[yy * kWidth + x];
                }
            }
            shadow /= kernelSum;
            Rgb c = paint::Mix(paint::kWhite, kShadow, shadow * 0.55);
            c = paint::Mix(c, ink[y * kWidth + x], cover[y * kWidth + x]);
            paint::Put(banner, x, y, c);
        }
    }
    return banner;
}
