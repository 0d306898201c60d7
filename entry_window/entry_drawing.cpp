#include "entry_window/entry_drawing.h"

#include <QColor>
#include <array>

#include "shell/drawing_surface.h"
#include "shell/round_half_even.h"
#include "shell/skin.h"

namespace {

struct RailLine {
    int offset;  // row below the bar's top
    QColor colour;
};

// The rail continues the capsule's rows 2-5 above and 23-31 below: its
// outline, lavender rim and drop shadow.
constexpr std::array<RailLine, 13> kRailLines{{
    {2, QColor(227, 227, 237)},
    {3, QColor(131, 131, 195)},
    {4, QColor(188, 188, 195)},
    {5, QColor(188, 188, 243)},
    {23, QColor(95, 95, 154)},
    {24, QColor(88, 88, 174)},
    {25, QColor(167, 167, 190)},
    {26, QColor(204, 204, 204)},
    {27, QColor(210, 210, 210)},
    {28, QColor(216, 216, 216)},
    {29, QColor(222, 222, 222)},
    {30, QColor(226, 226, 226)},
    {31, QColor(229, 229, 229)},
}};

constexpr int kBarHeight = 32;

}  // namespace

void DrawEntryFrame(DrawingSurface& s, const QImage& frameSheet, int w, int h) {
    BlitRegion(s, frameSheet, FrameRegion::TopLeft, 0, 0, 21, 53);
    // Tiles may run past the right side; the right-hand corners cover the
    // rest.
    for (int x = 21; x <= w; x += 100) {
        BlitRegion(s, frameSheet, FrameRegion::TopEdge, x, 0, 100, 28);
        BlitRegion(s, frameSheet, FrameRegion::BottomEdge, x, h - 15, 100, 15);
    }
    BlitRegion(s, frameSheet, FrameRegion::TopRight, w - 21, 0, 21, 53);
    BlitRegion(s, frameSheet, FrameRegion::LeftEdge, 0, 53, 21, h - 76);
    BlitRegion(s, frameSheet, FrameRegion::RightEdge, w - 16, 53, 16, h - 76);
    BlitRegion(s, frameSheet, FrameRegion::BottomLeft, 0, h - 23, 21, 23);
    BlitRegion(s, frameSheet, FrameRegion::BottomRight, w - 29, h - 32, 29, 32);
}

void DrawFieldText(DrawingSurface& s, int x, int top, const QString& text) {
    s.SetFontName(kArialFont);
    s.SetFontSize(9);
    s.SetFontBold(true);
    s.SetForeColor(Qt::black);
    s.SetPen(x, top + (24.0 - s.MeasureHeight(text)) / 2.0 + 2.0);
    s.DrawString(text);
    s.SetFontName(kGothicFont);
    s.SetFontBold(false);
}

void DrawFieldBar(DrawingSurface& s, const QImage& capsuleSheet, int left, int top, int right,
                  const QString& label) {
    BlitRegion(s, capsuleSheet, CapsuleRegion::LabelEnd, left, top, 13, kBarHeight);
    // Each copy overlaps the previous one by a column; the later one wins,
    // so the label part ends in the divider's dark column at left + 67.
    BlitRegion(s, capsuleSheet, CapsuleRegion::LabelSlice, left + 13, top, 19, kBarHeight);
    BlitRegion(s, capsuleSheet, CapsuleRegion::LabelSlice, left + 31, top, 19, kBarHeight);
    BlitRegion(s, capsuleSheet, CapsuleRegion::LabelSliceDivider, left + 49, top, 19, kBarHeight);
    DrawFieldText(s, left + 13, top, label);
    BlitRegion(s, capsuleSheet, CapsuleRegion::RightCap, right - 32, top, 32, kBarHeight);
    for (const RailLine& line : kRailLines) {
        s.DrawLine(left + 68, top + line.offset, right - 32, top + line.offset, line.colour);
    }
}

RowOrigin EntryButtonRowOrigin(int w, int h) {
    // The row is 64 + 2 x 62 = 188 px wide.
    return {RoundHalfEven((w - 64 - 124) / 2.0), h - 48};
}
