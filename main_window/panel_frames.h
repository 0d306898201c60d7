#pragma once

#include <QString>
#include <array>

class DrawingSurface;

// Colour steps of the panel frames for red, green and blue, each 2 to 10.
using PanelSteps = std::array<int, 3>;

// The list panel: a 21-row caption band darkening downwards, 5-pixel side
// borders and a 5-pixel bottom band, then the caption in heavy black text at
// (x1 + 4, y1 + 4). Uses the surface's current font.
void DrawListPanelFrame(DrawingSurface& s, int x1, int y1, int x2, int y2, const QString& caption,
                        const PanelSteps& steps);

// The preview panel: as the list panel, but with a 21-row bottom band.
void DrawPreviewPanelFrame(DrawingSurface& s, int x1, int y1, int x2, int y2,
                           const QString& caption, const PanelSteps& steps);
