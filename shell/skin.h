#pragma once

#include <QImage>
#include <QRect>
#include <QStringList>

class DrawingSurface;

// The program's pictures, decoded once and kept for the whole run.
struct Skin {
    QImage capsuleSheet;  // 128 x 64
    QImage frameSheet;    // 151 x 138
    QImage logoBanner;    // 248 x 48
    QImage introButton;   // 62 x 22
    QImage appIcon;       // 32 x 32, 256 colours

    static const Skin& Get();
};

// CapsuleSheet regions.
namespace CapsuleRegion {
inline constexpr QRect LeftCap{0, 0, 32, 32};
inline constexpr QRect NormalFace{32, 0, 62, 32};
inline constexpr QRect HotFace{32, 32, 62, 32};
inline constexpr QRect RightCap{94, 0, 32, 32};
inline constexpr QRect LabelEnd{0, 0, 13, 32};
inline constexpr QRect LabelSlice{13, 0, 18, 32};
inline constexpr QRect LabelSliceDivider{13, 0, 19, 32};
}  // namespace CapsuleRegion

// FrameSheet regions.
namespace FrameRegion {
inline constexpr QRect TopLeft{0, 0, 21, 53};
inline constexpr QRect TopEdge{21, 0, 100, 28};
inline constexpr QRect TopRight{130, 0, 21, 53};
inline constexpr QRect LeftEdge{0, 53, 21, 60};
inline constexpr QRect RightEdge{135, 53, 16, 60};
inline constexpr QRect BottomLeft{0, 114, 21, 23};
inline constexpr QRect BottomEdge{21, 122, 100, 15};
inline constexpr QRect BottomRight{122, 105, 29, 32};
}  // namespace FrameRegion

// Copies region r of sheet to (dx, dy, dw, dh).
void BlitRegion(DrawingSurface& s, const QImage& sheet, QRect r, int dx, int dy, int dw, int dh);

// One capsule face with its caption centred in bold; leaves the font
// "ＭＳ Ｐゴシック", not bold.
void DrawCapsuleButton(DrawingSurface& s, int x, int y, const QString& caption, int index, int hot);
// Left cap, one face per caption, right cap. Neither clears nor refreshes.
void DrawButtonRow(DrawingSurface& s, int x0, int y0, const QStringList& captions, int hot);
// Index of the button whose face strictly contains (px, py), or -1.
int HitButtonRow(double x0, double y0, int n, double px, double py);
