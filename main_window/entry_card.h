#pragma once

#include <QString>

class DrawingSurface;

// Card geometry of the entry list: one card every 80 pixels.
inline constexpr int kCardPitch = 80;

// Number of leading characters of text that stay narrower than limit pixels
// in the surface's current font. The scan stops at the first beginning that
// reaches the limit; a beginning exactly as wide as the limit is dropped.
int ClippedLength(const DrawingSurface& s, const QString& text, int limit);

// Draws the longest beginning of text narrower than limit with its top-left
// corner at (x, y); no ellipsis or other mark is added.
void DrawClippedText(DrawingSurface& s, int x, int y, const QString& text, int limit);

// One 200 x 80 entry card with its top-left corner at (x, y): white box,
// shadow, shaded body, bevels, title strip, title, "日付：" date and "情報："
// info. hot picks the pink palette. Leaves the surface at font size 10 and
// fore colour black.
void DrawEntryCard(DrawingSurface& s, int x, int y, const QString& title, const QString& date,
                   const QString& info, bool hot);
