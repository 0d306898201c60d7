#pragma once

#include <QString>

class DrawingSurface;

// What the main window shows of an entry that a sync tool left a conflict
// copy of (diary/listing/conflict_copy.h): the card's info line and a badge
// beside it, and a word after the preview caption.

// The card's "情報：" text for an entry with or without a copy.
QString CardInfo(bool conflict);

// The badge on the card whose top-left corner is at (x, y): a small
// rounded box in the pink card's dark bevel colour with a white "!", right
// of the info line. Leaves the fore colour black and the font as it was.
void DrawConflictBadge(DrawingSurface& s, int x, int y);

// The preview caption of an entry with a copy.
QString ConflictCaption(const QString& caption);
