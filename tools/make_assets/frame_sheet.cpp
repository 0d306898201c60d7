// FrameSheet: the skin of a small window, cut into corners and edges by the
// new entry window. A glossy blue title band with a glint, a grey upper rim,
// a white page between two tube-shaded side bands, a blue lower lip and a
// grey bottom band.

#include <array>
#include <cmath>

#include "tools/make_assets/paint_math.h"
#include "tools/make_assets/pictures.h"

namespace {

using paint::Rgb;

constexpr int kWidth = 151;
constexpr int kHeight = 138;

// Page: pure white, x 16..134, y 28..122.
constexpr int kPageLeft = 16;
constexpr int kPageRight = 134;
constexpr int kPageTop = 28;
constexpr int kPageBottom = 122;

// Side bands: x 0..15 (middle x 8) and x 135..150 (middle x 142).
constexpr int kLeftBandMiddle = 8;
constexpr int kRightBandMiddle = 142;

// Title band rows 0..16 before the highlight line is laid on rows 6-7.
constexpr std::array<Rgb, 17> kTitleRows = {{
    {126, 165, 203},  // 0
    {127, 168, 208},  // 1
    {128, 170, 212},  // 2
    {128, 173, 217},  // 3
    {129, 175, 221},  // 4
    {134, 181, 228},  // 5
    {137, 185, 233},  // 6 (under the highlight)
    {139, 187, 235},  // 7 (under the highlight)
    {140, 188, 237},  // 8
    {138, 186, 235},  // 9
    {136, 184, 233},  // 10
    {133, 182, 231},  // 11
    {131, 180, 229},  // 12
    {139, 185, 230},  // 13
    {152, 192, 231},  // 14
    {168, 200, 233},  // 15
    {186, 209, 234},  // 16
}};
constexpr Rgb kHighlightRow6{150, 198, 245};
constexpr Rgb kHighlightRow7{153, 201, 249};

// Upper rim rows 17..27: the page's top lip.
constexpr std::array<double, 11> kRimRows = {236, 228, 225, 222, 219, 216, 213, 210, 207, 203, 203};

// Lower lip rows 123..128, under the page.
constexpr std::array<Rgb, 6> kLipRows = {{
    {126, 165, 204},
    {132, 172, 212},
    {137, 179, 220},
    {143, 186, 228},
    {148, 192, 236},
    {154, 199, 244},
}};

// Bottom band rows 129..137.
constexpr std::array<double, 9> kBottomRows = {236, 229, 225, 221, 216, 212, 208, 204, 204};

// The side bands' colours at their edges and in their middle, on row 53 and
// on row 112. The hue slides linearly from row 53 (and on above it) to row
// 105 and stays grey below: the bottom-right corner region starts at row 105
// and must join the stretched right edge without a step.
constexpr Rgb kBandEdge53{163, 184, 204};
constexpr Rgb kBandMiddle53{178, 204, 229};
constexpr Rgb kBandEdge112{203, 203, 204};
constexpr Rgb kBandMiddle112{227, 228, 229};

Rgb BandColour(int x, int y) {
    const double t = std::min((y - 53) / 52.0, 1.0);
    const Rgb edge = paint::Mix(kBandEdge53, kBandEdge112, t);
    const Rgb middle = paint::Mix(kBandMiddle53, kBandMiddle112, t);
    // Distance from the band's middle, 0 there and 1 at either edge.
    double u = 0;
    if (x <= 15) {
        u = x <= kLeftBandMiddle ? (kLeftBandMiddle - x) / 8.0 : (x - kLeftBandMiddle) / 7.0;
    } else if (x >= 135) {
        u = x <= kRightBandMiddle ? (kRightBandMiddle - x) / 7.0 : (x - kRightBandMiddle) / 8.0;
    } else {
        u = 1;  // beside the rim's rounded ends: the band's edge colour
    }
    u = paint::Clamp01(u);
    return paint::Mix(edge, middle, std::sqrt(1 - u * u));
}

// How strongly the small glint at the left end of the highlight whitens a
// pixel: fully on its own pixels, softly around them.
double GlintWhite(int x, int y) {
    auto core = [](int gx, int gy) {
        return ((gy == 6 || gy == 7) && gx >= 8 && gx <= 12) || (gy == 8 && gx >= 9 && gx <= 11);
    };
    if (core(x, y)) {
        return 1;
    }
    double glow = 0;
    for (int gy = 6; gy <= 8; ++gy) {
        for (int gx = 8; gx <= 12; ++gx) {
            if (core(gx, gy)) {
                const double d2 = (x - gx) * (x - gx) + 1.6 * (y - gy) * (y - gy);
                glow += std::exp(-d2 / 1.4);
            }
        }
    }
    return std::min(glow * 0.55, 0.85);
}

Rgb TitleBand(int x, int y) {
    Rgb c = kTitleRows[y];
    if (y == 6 || y == 7) {
        // The highlight runs from x 7 and fades out towards x 137, within the
        // top-right corner region (columns 130 on).
        const double on = paint::SmoothStep(5.0, 7.0, x) * (1 - paint::SmoothStep(130.0, 138.0, x));
        c = paint::Mix(c, y == 6 ? kHighlightRow6 : kHighlightRow7, on);
    }
    c = paint::Mix(c, paint::kWhite, GlintWhite(x, y));
    // The outermost columns turn away a little, like the side bands below.
    if (x <= 1 || x >= kWidth - 2) {
        c = paint::Scale(c, x == 0 || x == kWidth - 1 ? 0.94 : 0.97);
    }
    return c;
}

// The rim spans x 10..140, rows 17..27. Its upper corners are rounded with a
// radius of 7 px, its lower ones, where it meets the side bands, with 4 px.
bool InsideRim(double px, double py) {
    constexpr double kLeft = 10, kRight = 141, kTopEdge = 17, kBottomEdge = 28;
    constexpr double kUpperRadius = 7, kLowerRadius = 4;
    if (px < kLeft || px >= kRight || py < kTopEdge || py >= kBottomEdge) {
        return false;
    }
    const double fromSide = std::min(px - kLeft, kRight - px);
    if (fromSide < kUpperRadius && py < kTopEdge + kUpperRadius) {
        return std::hypot(kUpperRadius - fromSide, kTopEdge + kUpperRadius - py) <= kUpperRadius;
    }
    if (fromSide < kLowerRadius && py > kBottomEdge - kLowerRadius) {
        return std::hypot(kLowerRadius - fromSide, py - (kBottomEdge - kLowerRadius)) <=
               kLowerRadius;
    }
    return true;
}

bool InsideLip(double px, double py) {
    return paint::RoundedBoxDistance(px, py, 10, 123, 141, 129, 3) <= 0;
}

// A white glint near the lip's right end, rows 126-127, x 130-135.
double LipGlintWhite(int x, int y) {
    if ((y == 126 || y == 127) && x >= 130 && x <= 135) {
        return 1;
    }
    const double dx = x < 130 ? 130 - x : (x > 135 ? x - 135 : 0);
    const double dy = y < 126 ? 126 - y : (y > 127 ? y - 127 : 0);
    return 0.7 * std::exp(-(dx * dx + 2 * dy * dy) / 1.2);
}

Rgb Pixel(int x, int y) {
    if (y <= 16) {
        return TitleBand(x, y);
    }
    if (y >= 129) {
        return paint::Grey(kBottomRows[y - 129]);
    }
    const bool inPage = x >= kPageLeft && x <= kPageRight && y >= kPageTop && y <= kPageBottom;
    if (inPage) {
        return paint::kWhite;
    }
    Rgb c = BandColour(x, y);
    if (y <= 27) {
        const double cover = paint::Coverage(x, y, InsideRim);
        c = paint::Mix(c, paint::Grey(kRimRows[y - 17]), cover);
    } else if (y >= 123) {
        const double cover = paint::Coverage(x, y, InsideLip);
        Rgb lip = kLipRows[y - 123];
        lip = paint::Mix(lip, paint::kWhite, LipGlintWhite(x, y));
        c = paint::Mix(c, lip, cover);
    }
    return c;
}

}  // namespace

QImage DrawFrameSheet() {
    QImage sheet = paint::NewPicture(kWidth, kHeight, paint::kWhite);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            paint::Put(sheet, x, y, Pixel(x, y));
        }
    }
    return sheet;
}
