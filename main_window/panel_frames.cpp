/*
 * Draws the shaded frames of the two panels, caption included. Both public functions go through
 * DrawPanelFrame and differ only in the bottom band, which starts at y2 and extends below it. One
 * loop draws all four sides, a shade at a time, and the caption goes over the top band last.
 */
#include "main_window/panel_frames.h"

#include <QColor>

#include "shell/drawing_surface.h"

namespace {

enum class BottomBand { Thin, Tall };

constexpr int kFrameSteps = 21;

// Step 0 is white. With a colour step of 10 the last one, 20, gives 55; a colour step above 12
// would take the value below zero.
QColor StepColor(const PanelSteps& steps, int i) {
    return QColor(255 - i * steps[0], 255 - i * steps[1], 255 - i * steps[2]);
}

// Positions are worked out in double precision and handed over as single
// precision values; the surface places the fractions.
void Line(DrawingSurface& s, double x1, double y1, double x2, double y2, QColor c) {
    s.DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
               static_cast<float>(y2), c);
}

void DrawPanelFrame(DrawingSurface& s, int x1, int y1, int x2, int y2, const QString& caption,
                    const PanelSteps& steps, BottomBand band) {
    for (int i = 0; i < kFrameSteps; ++i) {
        const QColor c = StepColor(steps, i);
        // As i runs from 0 to 20, a falls from 4 to 0 and b rises from 0 to 4. The top line so
        // shrinks from x1..x2 to x1 + 4..x2 - 4, which slants the corners to meet the side
        // borders.
        const double a = (20 - i) * 0.2;
        const double b = i * 0.2;
        Line(s, x1 + 4 - a, y1 + i, x2 - 4 + a, y1 + i, c);
        if (band == BottomBand::Thin) {
            // Fifths of a pixel squeeze the 21 shades into y2 to y2 + 4; the tall band gives each
            // shade a row, down to y2 + 20.
            Line(s, x1 + 4 - b, y2 + b, x2 - 4 + b, y2 + b, c);
            Line(s, x1 + 4 - a, y1 + i, x1 + 4 - a, y2 + a, c);
            Line(s, x2 - 4 + b, y1 + 20 - i, x2 - 4 + b, y2 + b, c);
        } else {
            Line(s, x1 + 4 - b, y2 + i, x2 - 4 + b, y2 + i, c);
            Line(s, x1 + 4 - a, y1 + i, x1 + 4 - a, y2 + 20 - i, c);
            Line(s, x2 - 4 + b, y1 + 20 - i, x2 - 4 + b, y2 + i, c);
        }
    }
    // Two black copies one pixel apart make the caption heavier.
    s.SetForeColor(Qt::black);
    s.SetPen(x1 + 4, y1 + 4);
    s.DrawString(caption);
    s.SetForeColor(Qt::black);
    s.SetPen(x1 + 3, y1 + 4);
    s.DrawString(caption);
}

}  // namespace

void DrawListPanelFrame(DrawingSurface& s, int x1, int y1, int x2, int y2, const QString& caption,
                        const PanelSteps& steps) {
    DrawPanelFrame(s, x1, y1, x2, y2, caption, steps, BottomBand::Thin);
}

void DrawPreviewPanelFrame(DrawingSurface& s, int x1, int y1, int x2, int y2,
                           const QString& caption, const PanelSteps& steps) {
    DrawPanelFrame(s, x1, y1, x2, y2, caption, steps, BottomBand::Tall);
}
