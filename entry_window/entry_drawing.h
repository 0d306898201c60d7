#pragma once

#include <QImage>
#include <QString>

class DrawingSurface;

// Drawing routines of the new entry window. The sheets are passed in so that
// every copy can be traced back to its source pixel.

// The skinned frame of a window of client size w x h, cut from the
// FrameSheet: corners in place, top and bottom edges tiled every 100 columns
// from column 21, side edges stretched over rows 53 to h - 24.
void DrawEntryFrame(DrawingSurface& s, const QImage& frameSheet, int w, int h);

// Arial 9 bold black text, vertically centred in a 32 px field bar whose top
// is `top`. Leaves the font "ＭＳ Ｐゴシック", 9 points, not bold, black.
void DrawFieldText(DrawingSurface& s, int x, int top, const QString& text);

// One 32 px field bar from `left` to `right` (exclusive): a capsule label
// end with its label, the open rail of 13 drawn lines, the capsule's right
// cap.
void DrawFieldBar(DrawingSurface& s, const QImage& capsuleSheet, int left, int top, int right,
                  const QString& label);

// Origin of the two-button row centred near the bottom of a w x h window.
struct RowOrigin {
    int left;
    int top;
};
RowOrigin EntryButtonRowOrigin(int w, int h);
