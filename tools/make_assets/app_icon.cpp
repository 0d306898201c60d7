// AppIcon: a diary page with a pink pen on a glossy lavender tile, in the
// colours of the capsule bar; 32 x 32 with a palette of 256 colours.

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "tools/make_assets/app_icon_shape.h"
#include "tools/make_assets/paint_math.h"
#include "tools/make_assets/pictures.h"

namespace {

using namespace app_icon;

constexpr int kSize = kGrid;
constexpr int kSub = 4;  // samples per pixel along each axis

// The rim comes last and replaces gradient and gloss alike within one unit of the edge: a sample
// at y 0.5 is plain kRimTop.
Rgb Tile(double px, double py) {
    Rgb c = paint::Ramp(kTileStops, py / kSize);
    c = paint::Mix(c, paint::kWhite, Gloss(py));
    const double edge = std::min({px, py, kSize - px, kSize - py});
    if (edge < 1.0) {
        c = py < kSize / 2.0 ? kRimTop : kRimBottom;
    }
    return c;
}

// The half-open ranges make the page cover whole grid units, columns 6 to 21 and rows 4 to 27.
bool InPage(double px, double py) {
    return px >= kPageLeft && px < kPageRight && py >= kPageTop && py < kPageBottom;
}

Rgb Page(double px, double py) {
    Rgb c = paint::kWhite;
    c = paint::Mix(c, kFold, Fold(px - kPageLeft));
    // Lines are found by whole grid units, so each is one unit thick at any picture size. Row 8 is
    // inked from column 8 to 17, except 12.
    const int row = static_cast<int>(std::floor(py));
    const int col = static_cast<int>(std::floor(px));
    for (const int ruled : kRuledRows) {
        if (row == ruled && col >= kRuleFirst && col <= kRuleLast) {
            c = kRule;
        }
    }
    for (const Stroke& stroke : kWriting) {
        if (row == stroke.row && col >= stroke.first && col <= stroke.last && col != stroke.gap) {
            c = kInk;
        }
    }
    return c;
}

struct PenHit {
    bool inside = false;
    Rgb colour;
};

// Projects the point on the unit vector (ux, uy) from nib to end, then compares its distance from
// that axis with the half-width there. The axis is about 28.4 units long, and the round end adds
// 2.3 more.
PenHit Pen(double px, double py) {
    const double lx = kEndX - kNibX, ly = kEndY - kNibY;
    const double len = std::hypot(lx, ly);
    const double ux = lx / len, uy = ly / len;
    const double t = (px - kNibX) * ux + (py - kNibY) * uy;   // along the pen
    const double s = -(px - kNibX) * uy + (py - kNibY) * ux;  // across, + towards lower right
    if (t < 0 || t > len + kHalf) {
        return {};
    }
    // The half-width grows evenly along the taper: 0 at the point, 1.15 at t = 2.5, 2.3 at t = 5.
    // Beyond len it follows a circle of radius 2.3, where max keeps a rounding error from handing
    // sqrt a negative number.
    double half = kHalf;
    if (t < kNib) {
        half = kHalf * t / kNib;
    } else if (t > len) {
        half = std::sqrt(std::max(0.0, kHalf * kHalf - (t - len) * (t - len)));
    }
    if (std::abs(s) > half) {
        return {};
    }
    // At the very point half is 0 and cannot be divided by; elsewhere across lies between -1 and
    // 1, the range PenShade takes.
    const double across = half > 0 ? s / half : 0;
    Rgb base;
    if (t < kTip) {
        base = kTipColour;
    } else if (t < kNib) {
        base = kNibColour;
    } else if (t > len - kBandFromEnd && t < len - kBandToEnd) {
        base = kBandColour;
    } else {
        base = kBarrelColour;
    }
    return {true, PenShade(base, across)};
}

// Moving the sample back by the offset has the effect of moving the pen 1.2 right and 1.4 down.
bool PenShadow(double px, double py) {
    return Pen(px - kPenShadowX, py - kPenShadowY).inside;
}

// Layers go on from back to front, so the order matters: the pen's shadow falls on page and tile
// alike, and the pen then covers part of its own shadow.
Rgb SampleIcon(double px, double py) {
    Rgb c = Tile(px, py);
    // The page casts a soft shadow on the tile.
    if (!InPage(px, py) && InPage(px - 1, py - 1)) {
        c = paint::Mix(c, kPageShadow, kPageShadowMix);
    }
    if (InPage(px, py)) {
        c = Page(px, py);
    }
    if (PenShadow(px, py)) {
        c = paint::Mix(c, kPenShadow, kPenShadowMix);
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

// A box of one colour gives 0 and an empty one -255; MedianCut splits only boxes with a spread
// above 0, so it leaves both alone.
int Spread(const Box& box, int channel) {
    int lo = 255, hi = 0;
    for (QRgb c : box.colours) {
        const int v = channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return hi - lo;
}

// Needs at least one pixel, as each mean divides by the size of its box. Repeated colours stay in,
// so a frequent colour weighs more in both the median and the mean.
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
            // The whole colour breaks ties, so the sorted order is the same on every run and
            // platform.
            return std::make_pair(v, c);
        };
        std::sort(colours.begin(), colours.end(), [&](QRgb a, QRgb b) { return key(a) < key(b); });
        // Split between two different values of the channel, nearest the median.
        const auto mid = static_cast<std::ptrdiff_t>(colours.size() / 2);
        auto value = [&](std::ptrdiff_t i) { return key(colours[i]).first; };
        // The search goes up from the median first and turns back only if it reaches the end. With
        // values 1, 5, 5, 5 it starts at 2, runs up to 4, then comes down to 1, giving {1} and {5,
        // 5, 5}. A spread above 0 guarantees such a break, so neither half is empty.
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
        // The upper half is copied out before it is erased. push_back may move the boxes in
        // memory, so `colours` must not be used after it.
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
        // At least one box exists, so for a count of 256 the grey level ends at 254 or below.
        palette.push_back(qRgb(i, i, i));
    }
    return palette;
}

// Compares squared distances in RGB and ignores alpha. On a tie the lower index wins, so real
// colours go before the grey filler.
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

// Takes a size above 0. At 16 a pixel spans 2 units and gets 8 x 8 samples; at 64 it spans half a
// unit and still gets 4 x 4.
QImage DrawAppIconAt(int size) {
    // The icon is drawn on a 32 x 32 grid; smaller sizes take more samples
    // of each of their pixels.
    const double unit = double(kSize) / size;
    const int sub = std::max(kSub, static_cast<int>(std::ceil(kSub * unit)));
    QImage truecolour = paint::NewPicture(size, size, paint::kWhite);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgb sum;
            for (int j = 0; j < sub; ++j) {
                for (int i = 0; i < sub; ++i) {
                    const Rgb c =
                        SampleIcon((x + (i + 0.5) / sub) * unit, (y + (j + 0.5) / sub) * unit);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            // The mean of the samples smooths the slanted and round edges.
            paint::Put(truecolour, x, y, paint::Scale(sum, 1.0 / (sub * sub)));
        }
    }
    return truecolour;
}

QImage DrawAppIcon() {
    const QImage truecolour = DrawAppIconAt(kSize);
    std::vector<QRgb> pixels;
    pixels.reserve(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            pixels.push_back(truecolour.pixel(x, y) | 0xff000000u);
        }
    }
    const QList<QRgb> palette = MedianCut(pixels, 256);
    QImage icon(kSize, kSize, QImage::Format_Indexed8);
    // The table has to be in place before the pixels are set, since setPixel takes indices into
    // it.
    icon.setColorTable(palette);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            icon.setPixel(x, y, static_cast<uint>(Nearest(palette, truecolour.pixel(x, y))));
        }
    }
    return icon;
}
