// AppIcon: a diary page with a pink pen on a glossy lavender tile, in the
// colours of the capsule bar; 32 x 32 with a palette of 256 colours.

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "tools/make_assets/paint_math.h"
#include "tools/make_assets/pictures.h"

namespace {

using paint::Rgb;

constexpr int kSize = 32;
constexpr int kSub = 4;  // samples per pixel along each axis

// The tile: lavender, lighter at the top with a soft gloss band, a darker
// one-pixel rim.
Rgb Tile(double px, double py) {
    constexpr Rgb kStops[] = {{206, 206, 240}, {178, 178, 226}, {150, 150, 212}, {118, 118, 196}};
    Rgb c = paint::Ramp(kStops, py / kSize);
    const double gloss = std::exp(-std::pow((py - 7.0) / 3.2, 2)) * 0.45;
    c = paint::Mix(c, paint::kWhite, gloss);
    const double edge = std::min({px, py, kSize - px, kSize - py});
    if (edge < 1.0) {
        c = py < kSize / 2.0 ? Rgb{110, 110, 180} : Rgb{80, 80, 160};
    }
    return c;
}

// The page: white with pale ruled lines and two lines of "writing".
constexpr double kPageLeft = 6.0;
constexpr double kPageTop = 4.0;
constexpr double kPageRight = 22.0;
constexpr double kPageBottom = 28.0;

bool InPage(double px, double py) {
    return px >= kPageLeft && px < kPageRight && py >= kPageTop && py < kPageBottom;
}

Rgb Page(double px, double py) {
    Rgb c = paint::kWhite;
    // A light fold shadow along the left edge.
    c = paint::Mix(c, {214, 214, 236}, std::exp(-(px - kPageLeft) / 1.2) * 0.8);
    const int row = static_cast<int>(std::floor(py));
    const int col = static_cast<int>(std::floor(px));
    if ((row == 10 || row == 15 || row == 20 || row == 25) && col >= 8 && col <= 19) {
        c = {196, 196, 232};
    }
    // Writing: short dark strokes on the first two lines.
    const bool written = (row == 8 && col >= 8 && col <= 17 && col != 12) ||
                         (row == 13 && col >= 8 && col <= 14 && col != 11);
    if (written) {
        c = {92, 92, 168};
    }
    return c;
}

// The pen: a pink barrel with a gold band and a silver nib, lying from the
// lower left (nib) to the upper right.
struct PenHit {
    bool inside = false;
    Rgb colour;
};

PenHit Pen(double px, double py) {
    constexpr double ax = 9.5, ay = 26.5;  // nib point
    constexpr double bx = 28.0, by = 5.0;  // end of the barrel
    const double lx = bx - ax, ly = by - ay;
    const double len = std::hypot(lx, ly);
    const double ux = lx / len, uy = ly / len;
    const double t = (px - ax) * ux + (py - ay) * uy;   // along the pen
    const double s = -(px - ax) * uy + (py - ay) * ux;  // across, + towards lower right
    constexpr double kHalf = 2.3;
    constexpr double kNib = 5.0;
    if (t < 0 || t > len + kHalf) {
        return {};
    }
    double half = kHalf;
    if (t < kNib) {
        half = kHalf * t / kNib;
    } else if (t > len) {
        half = std::sqrt(std::max(0.0, kHalf * kHalf - (t - len) * (t - len)));
    }
    if (std::abs(s) > half) {
        return {};
    }
    // Round barrel: lit on its upper-left side.
    const double across = half > 0 ? s / half : 0;
    const double light = 0.78 + 0.42 * std::cos((across + 0.45) * 1.4);
    Rgb base;
    if (t < 1.6) {
        base = {64, 64, 80};
    } else if (t < kNib) {
        base = {196, 198, 210};
    } else if (t > len - 5.5 && t < len - 4.0) {
        base = {236, 204, 112};
    } else {
        base = {246, 150, 172};
    }
    Rgb c = paint::Scale(base, std::min(light, 1.12));
    c = paint::Mix(c, paint::kWhite, std::max(0.0, 0.55 - std::abs(across + 0.55) * 2.2));
    return {true, c};
}

bool PenShadow(double px, double py) {
    return Pen(px - 1.2, py - 1.4).inside;
}

Rgb SampleIcon(double px, double py) {
    Rgb c = Tile(px, py);
    // The page casts a soft shadow on the tile.
    if (!InPage(px, py) && InPage(px - 1, py - 1)) {
        c = paint::Mix(c, {70, 70, 130}, 0.35);
    }
    if (InPage(px, py)) {
        c = Page(px, py);
    }
    if (PenShadow(px, py)) {
        c = paint::Mix(c, {60, 60, 110}, 0.28);
    }
    if (const PenHit pen = Pen(px, py); pen.inside) {
        c = pen.colour;
    }
    return c;
}

// Median cut: splits the colour box with the widest channel at its median
// until there are `count` boxes; each box's mean is one palette colour.
struct Box {
    std::vector<QRgb> colours;
};

int Spread(const Box& box, int channel) {
    int lo = 255, hi = 0;
    for (QRgb c : box.colours) {
        const int v = channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return hi - lo;
}

QList<QRgb> MedianCut(std::vector<QRgb> pixels, int count) {
    std::vector<Box> boxes{{std::move(pixels)}};
    while (static_cast<int>(boxes.size()) < count) {
        int best = -1, bestChannel = 0, bestSpread = 0;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                const int spread = Spread(boxes[i], ch);
                if (spread > bestSpread) {
                    best = i;
                    bestChannel = ch;
                    bestSpread = spread;
                }
            }
        }
        if (best < 0) {
            break;  // every box holds a single colour
        }
        std::vector<QRgb>& colours = boxes[best].colours;
        auto key = [bestChannel](QRgb c) {
            const int v = bestChannel == 0 ? qRed(c) : bestChannel == 1 ? qGreen(c) : qBlue(c);
            return std::make_pair(v, c);
        };
        std::sort(colours.begin(), colours.end(), [&](QRgb a, QRgb b) { return key(a) < key(b); });
        // Split between two different values of the channel, nearest the median.
        const auto mid = static_cast<std::ptrdiff_t>(colours.size() / 2);
        auto value = [&](std::ptrdiff_t i) { return key(colours[i]).first; };
        std::ptrdiff_t cut = mid;
        while (cut < static_cast<std::ptrdiff_t>(colours.size()) && value(cut) == value(cut - 1)) {
            ++cut;
        }
        if (cut == static_cast<std::ptrdiff_t>(colours.size())) {
            cut = mid;
            while (cut > 0 && value(cut) == value(cut - 1)) {
                --cut;
            }
        }
        Box upper{{colours.begin() + cut, colours.end()}};
        colours.erase(colours.begin() + cut, colours.end());
        boxes.push_back(std::move(upper));
    }
    QList<QRgb> palette;
    for (const Box& box : boxes) {
        double r = 0, g = 0, b = 0;
        for (QRgb c : box.colours) {
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
        const double n = static_cast<double>(box.colours.size());
        palette.push_back(paint::ToQRgb({r / n, g / n, b / n}));
    }
    // Fewer distinct colours than entries: fill up with a grey ramp so the
    // palette always has `count` entries.
    for (int i = 0; palette.size() < count; ++i) {
        palette.push_back(qRgb(i, i, i));
    }
    return palette;
}

int Nearest(const QList<QRgb>& palette, QRgb c) {
    int best = 0;
    int bestDist = INT_MAX;
    for (int i = 0; i < palette.size(); ++i) {
        const int dr = qRed(c) - qRed(palette[i]);
        const int dg = qGreen(c) - qGreen(palette[i]);
        const int db = qBlue(c) - qBlue(palette[i]);
        const int dist = dr * dr + dg * dg + db * db;
        if (dist < bestDist) {
            best = i;
            bestDist = dist;
        }
    }
    return best;
}

}  // namespace

QImage DrawAppIcon() {
    QImage truecolour = paint::NewPicture(kSize, kSize, paint::kWhite);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Rgb sum;
            for (int j = 0; j < kSub; ++j) {
                for (int i = 0; i < kSub; ++i) {
                    const Rgb c = SampleIcon(x + (i + 0.5) / kSub, y + (j + 0.5) / kSub);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            paint::Put(truecolour, x, y, paint::Scale(sum, 1.0 / (kSub * kSub)));
        }
    }
    std::vector<QRgb> pixels;
    pixels.reserve(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            pixels.push_back(truecolour.pixel(x, y) | 0xff000000u);
        }
    }
    const QList<QRgb> palette = MedianCut(pixels, 256);
    QImage icon(kSize, kSize, QImage::Format_Indexed8);
    icon.setColorTable(palette);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            icon.setPixel(x, y, static_cast<uint>(Nearest(palette, truecolour.pixel(x, y))));
        }
    }
    return icon;
}
