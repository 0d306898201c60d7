// CapsuleSheet: a glossy pill-shaped bar with two grooves on a haloed ground
// (top half) and the lit, pink version of the middle face (bottom half).

#include <array>
#include <cmath>

#include "tools/make_assets/paint_math.h"
#include "tools/make_assets/pictures.h"

namespace {

using paint::Rgb;

constexpr int kWidth = 128;
constexpr int kHeight = 64;
constexpr int kTop = 3;      // top outline row
constexpr int kBottom = 24;  // bottom outline row
constexpr int kFaceLeft = 32;
constexpr int kFaceRight = 93;
constexpr int kGrooveDark[] = {31, 93};
constexpr int kGrooveBright[] = {32, 94};

// Leftmost outline column of the left end on rows 3..24. The right end is its
// mirror image about x = 61.5, except that it reaches x = 120 on row 17 too.
constexpr std::array<int, 22> kLeftEdge = {11, 8, 7, 6, 5, 4, 4, 4, 3, 3, 3,
                                           3,  3, 3, 4, 4, 4, 5, 6, 7, 8, 10};

int LeftEdge(int y) {
    return kLeftEdge[y - kTop];
}

int RightEdge(int y) {
    return y == 17 ? 120 : 123 - LeftEdge(y);
}

// Outline pixels of a rounded end on row y (rows 4..23): the edge pixel plus
// the run that joins it to the neighbouring rows without gaps.
int LeftOutlineEnd(int y) {
    const int reach = std::max(LeftEdge(y - 1), LeftEdge(y + 1)) - 1;
    return std::max(LeftEdge(y), reach);
}

int RightOutlineStart(int y) {
    const int reach = std::min(RightEdge(y - 1), RightEdge(y + 1)) + 1;
    return std::min(RightEdge(y), reach);
}

// Centres of the ideal end circles (pixel (x, y) covers [x, x + 1) x [y, y + 1)).
constexpr double kLeftCx = 14.0;
constexpr double kRightCx = 110.0;
constexpr double kCy = 14.0;
constexpr double kRadius = 11.0;
constexpr int kLastLeftEndColumn = 12;
constexpr int kFirstRightEndColumn = 111;

bool InsideIdealCapsule(double px, double py) {
    const double cx = std::clamp(px, kLeftCx, kRightCx);
    return std::hypot(px - cx, py - kCy) <= kRadius;
}

// Normal face, by row, as it shows in the middle of the bar.
constexpr std::array<Rgb, 32> kNormalRows = {{
    {251, 251, 251},  // 0 ground
    {250, 250, 250},  // 1 ground
    {227, 227, 237},  // 2 glow above the outline
    {131, 131, 195},  // 3 top outline
    {153, 153, 206},  // 4
    {174, 174, 215},  // 5
    {195, 195, 226},  // 6
    {255, 255, 255},  // 7 highlight
    {255, 255, 255},  // 8 highlight
    {233, 233, 243},  // 9
    {228, 228, 234},  // 10
    {229, 229, 233},  // 11
    {229, 229, 232},  // 12
    {230, 230, 231},  // 13
    {230, 230, 231},  // 14
    {230, 230, 231},  // 15
    {228, 228, 230},  // 16
    {225, 225, 229},  // 17
    {222, 222, 228},  // 18
    {214, 214, 225},  // 19
    {202, 202, 221},  // 20
    {184, 184, 214},  // 21
    {162, 162, 205},  // 22
    {136, 136, 195},  // 23
    {88, 88, 174},    // 24 bottom outline
    {167, 167, 190},  // 25 shadow
    {204, 204, 204},  // 26
    {210, 210, 210},  // 27
    {216, 216, 216},  // 28
    {222, 222, 222},  // 29
    {226, 226, 226},  // 30
    {229, 229, 229},  // 31
}};

// The same rows of the lit face.
constexpr std::array<Rgb, 32> kHotRows = {{
    {251, 251, 251}, {250, 250, 250}, {255, 171, 178}, {163, 99, 147},   // 0-3
    {191, 115, 155}, {217, 131, 162}, {243, 147, 170},                   // 4-6
    {255, 192, 192}, {255, 192, 192},                                    // 7-8
    {255, 175, 183}, {255, 174, 180}, {255, 173, 177}, {255, 173, 176},  // 9-12
    {255, 172, 175}, {255, 172, 174}, {255, 172, 174}, {255, 172, 174},  // 13-16
    {255, 172, 174}, {255, 172, 174},                                    // 17-18
    {255, 161, 169}, {252, 152, 166}, {230, 138, 161}, {202, 122, 154},  // 19-22
    {170, 102, 147}, {110, 66, 131},                                     // 23-24
    {167, 167, 190}, {204, 204, 204}, {210, 210, 210}, {216, 216, 216},  // 25-28
    {222, 222, 222}, {226, 226, 226}, {229, 229, 229},                   // 29-31
}};

// The engraved groove: a dark column followed by a bright one, rows 4..23.
constexpr std::array<Rgb, 20> kGrooveDarkRows = {{
    {112, 112, 165}, {133, 133, 175}, {154, 154, 185},  // 4-6
    {214, 214, 214}, {214, 214, 214},                   // 7-8
    {200, 200, 203},                                    // 9
    {187, 187, 191}, {187, 187, 191}, {187, 187, 191}, {187, 187, 191}, {187, 187, 191},
    {187, 187, 191}, {187, 187, 191}, {187, 187, 191}, {187, 187, 191},  // 10-18
    {172, 172, 184}, {156, 156, 177}, {137, 137, 170}, {116, 116, 162},  // 19-22
    {95, 95, 154},                                                       // 23
}};

constexpr std::array<Rgb, 20> kGrooveBrightRows = {{
    {188, 188, 243}, {210, 210, 249}, {231, 231, 255},  // 4-6
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},  // 7-18
    {250, 250, 255}, {231, 231, 250}, {212, 212, 245}, {193, 193, 239},  // 19-22
    {174, 174, 234},                                                     // 23
}};

// The stipple: every fifth column from column 32 on is a few levels lighter.
constexpr Rgb kStippleRow9{255, 255, 255};
constexpr Rgb kHotStippleRow9{255, 190, 195};
constexpr Rgb kStippleRow25{181, 181, 194};
constexpr double kStippleLift = 2;

bool IsStippleColumn(int x) {
    return x >= kFaceLeft && (x - kFaceLeft) % 5 == 0;
}

// Outline colour of the rounded ends: deep blue-violet, a little lighter at
// the top where the light falls.
Rgb EndOutline(int y) {
    const double t = (y - 4) / 19.0;
    return {80 - 9 * t, 80 - 9 * t, 164 - 14 * t};
}

// The ground: grey-white with a soft halo that darkens towards the bar. It
// spreads far sideways from the rounded ends and only a little above and below
// the bar, where the rows of the table take over.
double HaloDarkness(int x, int y) {
    const double px = x + 0.5;
    const double py = y + 0.5;
    const double cx = std::clamp(px, kLeftCx, kRightCx);
    const double vx = px - cx;
    const double vy = py - kCy;
    const double len = std::hypot(vx, vy);
    const double d = std::max(len - kRadius, 0.0);
    const double sideways = len > 0 ? (vx * vx) / (len * len) : 0;
    const double reach = 0.8 + 2.6 * sideways;
    return std::max(0.0, 42 * std::exp(-d / reach) - 0.8);
}

Rgb Ground(int x, int y) {
    const Rgb halo = paint::Grey(254 - HaloDarkness(x, y));
    // Above the bar: rows 0-2 of the table along the straight part, blending
    // into the halo around the ends.
    if (y <= 2) {
        const double along =
            std::min(paint::Clamp01((x - 5) / 6.0), paint::Clamp01((118 - x) / 6.0));
        return paint::Mix(halo, kNormalRows[y], along);
    }
    // Below the bar: its drop shadow, fading out under the rounded ends.
    if (y >= 25) {
        const double along =
            std::min(paint::Clamp01((x - 4) / 6.0), paint::Clamp01((119 - x) / 6.0));
        Rgb shadow = kNormalRows[y];
        if (y == 25 && IsStippleColumn(x) && x <= 113) {
            shadow = kStippleRow25;
        }
        return paint::Mix(halo, shadow, along);
    }
    return halo;
}

// Fill inside the outline of the unlit bar on rows 4..23.
Rgb NormalFill(int x, int y) {
    for (int i = 0; i < 2; ++i) {
        if (x == kGrooveDark[i]) {
            return kGrooveDarkRows[y - 4];
        }
        if (x == kGrooveBright[i]) {
            return kGrooveBrightRows[y - 4];
        }
    }
    Rgb c = kNormalRows[y];
    // The highlight band is pure white from x 11 (row 7) or 10 (row 8) to
    // x 109 and melts into the lavender of the rows around it at the ends.
    if (y == 7 || y == 8) {
        const Rgb under = paint::Mix(kNormalRows[6], kNormalRows[9], y == 7 ? 0.4 : 0.6);
        const int whiteFrom = y == 7 ? 11 : 10;
        double white = 1;
        if (x < whiteFrom) {
            white = paint::SmoothStep(whiteFrom - 6.0, whiteFrom, x);
        } else if (x > 109) {
            white = 1 - paint::SmoothStep(109, 117, x);
        }
        c = paint::Mix(under, paint::kWhite, white);
    }
    if (IsStippleColumn(x)) {
        c = y == 9 ? kStippleRow9 : paint::Add(c, kStippleLift);
    }
    // The rounded ends turn away from the light: darken towards their rim.
    // The label slice, columns 13..30, stays plain body: the same in every column.
    const bool whiteBand = (y == 7 && x >= 11 && x <= 109) || (y == 8 && x >= 10 && x <= 109);
    if (!whiteBand && (x <= kLastLeftEndColumn || x >= kFirstRightEndColumn)) {
        const double cx = x <= kLastLeftEndColumn ? kLeftCx : kRightCx;
        const double rho = std::hypot(x + 0.5 - cx, y + 0.5 - kCy) / kRadius;
        const double k = paint::SmoothStep(0.55, 1.0, rho) * 0.5;
        c = paint::Mix(c, {118, 118, 186}, k);
    }
    return c;
}

void DrawTopHalf(QImage& sheet) {
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb c = Ground(x, y);
            if (y == kTop || y == kBottom) {
                if (x >= LeftEdge(y) && x <= RightEdge(y)) {
                    c = kNormalRows[y];
                } else {
                    const double cover = paint::Coverage(x, y, InsideIdealCapsule);
                    c = paint::Mix(c, EndOutline(y == kTop ? 4 : 23), cover * 0.7);
                }
            } else if (y > kTop && y < kBottom) {
                if (x < LeftEdge(y) || x > RightEdge(y)) {
                    const double cover = paint::Coverage(x, y, InsideIdealCapsule);
                    c = paint::Mix(c, EndOutline(y), cover * 0.7);
                } else if (x <= LeftOutlineEnd(y) || x >= RightOutlineStart(y)) {
                    c = EndOutline(y);
                } else {
                    c = NormalFill(x, y);
                }
            }
            paint::Put(sheet, x, y, c);
        }
    }
}

// The lit face, columns 32..93 of the bottom half: the same gloss in pink,
// with a lighter first and a darker last column in place of the grooves.
Rgb HotFace(int column, int row) {
    Rgb c = kHotRows[row];
    if (row >= 4 && row <= 23) {
        if (column == kFaceLeft) {
            if (row >= 9 && row <= 18) {
                return {255, 192, 192};
            }
            return paint::Mix(c, paint::kWhite, 0.3);
        }
        if (column == kFaceRight) {
            if (row >= 10 && row <= 16) {
                return {233, 141, 144};
            }
            if (row == 9 || row == 17 || row == 18) {
                return paint::Mix(c, {233, 141, 144}, 0.85);
            }
            return paint::Scale(c, 0.9);
        }
    }
    if (IsStippleColumn(column)) {
        if (row == 9) {
            return kHotStippleRow9;
        }
        if (row == 25) {
            return kStippleRow25;
        }
        if (row >= 4 && row <= 23) {
            return paint::Add(c, kStippleLift);
        }
    }
    return c;
}

void DrawBottomHalf(QImage& sheet) {
    for (int row = 0; row < 32; ++row) {
        for (int x = kFaceLeft; x <= kFaceRight; ++x) {
            paint::Put(sheet, x, 32 + row, HotFace(x, row));
        }
    }
}

}  // namespace

QImage DrawCapsuleSheet() {
    QImage sheet = paint::NewPicture(kWidth, kHeight, paint::kBlack);
    DrawTopHalf(sheet);
    DrawBottomHalf(sheet);
    return sheet;
}
