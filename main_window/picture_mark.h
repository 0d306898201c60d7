#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

class DrawingSurface;
class ListModel;

// What the entry list shows of an entry with pictures: a small picture mark
// and their number on the card's info line, left of where a conflict badge
// stands. Cards of entries without pictures carry nothing.

// Draws the mark and count on the card whose top-left corner is at (x, y);
// count > 0. Leaves the fore colour black and the font size 10.
void DrawPictureMark(DrawingSurface& s, int x, int y, int count);

// The number of pictures of each listed entry, each read once (one look at
// its picture folder) and kept until Forget, so that a redraw on every
// pointer movement reads no folder.
class PictureCounts {
  public:
    int CountAt(const ListModel& model, int row);
    void Forget() { counts_.clear(); }

  private:
    QHash<QString, int> counts_;
    std::uint64_t version_ = 0;
};
