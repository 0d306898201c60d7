#pragma once

#include <cmath>

#include "tools/make_assets/paint_math.h"

// The AppIcon's shapes and colours on its 32 x 32 grid, shared by the
// pixel painter and the vector drawing: a diary page with a pink pen on a
// glossy lavender tile.
namespace app_icon {

using paint::Rgb;

inline constexpr int kGrid = 32;

// The tile: lavender from top to bottom, a soft gloss band, a darker rim one
// unit wide (lighter on the upper half).
inline constexpr Rgb kTileStops[] = {
    {206, 206, 240}, {178, 178, 226}, {150, 150, 212}, {118, 118, 196}};
inline constexpr Rgb kRimTop{110, 110, 180};
inline constexpr Rgb kRimBottom{80, 80, 160};
// How much white the gloss mixes in at height y.
inline double Gloss(double y) {
    return std::exp(-std::pow((y - 7.0) / 3.2, 2)) * 0.45;
}

// The page, its shadow on the tile one unit down and right, the fold shadow
// along its left edge, ruled lines and two lines of "writing".
inline constexpr double kPageLeft = 6.0;
inline constexpr double kPageTop = 4.0;
inline constexpr double kPageRight = 22.0;
inline constexpr double kPageBottom = 28.0;
inline constexpr Rgb kPageShadow{70, 70, 130};
inline constexpr double kPageShadowMix = 0.35;
inline constexpr Rgb kFold{214, 214, 236};
// How much of the fold colour shows at dx units right of the page's edge.
inline double Fold(double dx) {
    return std::exp(-dx / 1.2) * 0.8;
}
inline constexpr int kRuledRows[] = {10, 15, 20, 25};
inline constexpr int kRuleFirst = 8;
inline constexpr int kRuleLast = 19;
inline constexpr Rgb kRule{196, 196, 232};
struct Stroke {
    int row, first, last, gap;  // columns first to last, but for gap
};
inline constexpr Stroke kWriting[] = {{8, 8, 17, 12}, {13, 8, 14, 11}};
inline constexpr Rgb kInk{92, 92, 168};

// The pen, from its nib point at the lower left to the end of its barrel:
// a taper to the nib, a round end, a dark tip, a silver nib, a gold band.
inline constexpr double kNibX = 9.5;
inline constexpr double kNibY = 26.5;
inline constexpr double kEndX = 28.0;
inline constexpr double kEndY = 5.0;
inline constexpr double kHalf = 2.3;  // half the barrel's width
inline constexpr double kNib = 5.0;   // length of the taper
inline constexpr double kTip = 1.6;   // length of the dark tip
inline constexpr double kBandFromEnd = 5.5;
inline constexpr double kBandToEnd = 4.0;
inline constexpr Rgb kTipColour{64, 64, 80};
inline constexpr Rgb kNibColour{196, 198, 210};
inline constexpr Rgb kBandColour{236, 204, 112};
inline constexpr Rgb kBarrelColour{246, 150, 172};
inline constexpr Rgb kPenShadow{60, 60, 110};
inline constexpr double kPenShadowMix = 0.28;
inline constexpr double kPenShadowX = 1.2;
inline constexpr double kPenShadowY = 1.4;

// A round barrel lit on its upper-left side: the colour at `across`, -1 at
// its upper-left edge to 1 at its lower-right edge.
inline Rgb PenShade(Rgb base, double across) {
    const double light = 0.78 + 0.42 * std::cos((across + 0.45) * 1.4);
    const Rgb c = paint::Scale(base, std::min(light, 1.12));
    return paint::Mix(c, paint::kWhite, std::max(0.0, 0.55 - std::abs(across + 0.55) * 2.2));
}

}  // namespace app_icon
