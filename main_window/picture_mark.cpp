/*
 * Draws a small landscape with a number beside it on a card, and keeps the number of pictures by
 * entry name so that repeated draws need not ask the model again.
 */
#include "main_window/picture_mark.h"

#include <QColor>

#include "main_window/list_model.h"
#include "shell/drawing_surface.h"

namespace {

const QColor kFrame(80, 80, 130);
const QColor kSky(190, 215, 245);
const QColor kHill(90, 150, 90);

}  // namespace

void DrawPictureMark(DrawingSurface& s, int x, int y, int count) {
    // The mark covers x + 140 to x + 153 and the number starts at x + 156, two columns clear of
    // it.
    const int left = x + 140;
    const int top = y + 56;
    // A framed landscape, 14 by 11.
    s.FillBox(left, top, left + 13, top + 10, kFrame);
    s.FillBox(left + 1, top + 1, left + 12, top + 9, kSky);
    s.FillBox(left + 2, top + 6, left + 11, top + 8, kHill);
    s.FillBox(left + 4, top + 4, left + 7, top + 5, kHill);
    s.FillBox(left + 9, top + 2, left + 10, top + 3, Qt::white);
    s.SetForeColor(Qt::black);
    s.SetFontSize(10);
    s.SetPen(left + 16, y + 55);
    s.DrawString(QString::number(count));
}

int PictureCounts::CountAt(const ListModel& model, int row) {
    // The counts belong to one version of the model; a new version drops them all.
    if (model.Version() != version_) {
        version_ = model.Version();
        counts_.clear();
    }
    const QString name = model.NameAt(row);
    if (const auto known = counts_.constFind(name); known != counts_.constEnd()) {
        return *known;
    }
    const int count = model.PicturesAt(row);
    // Zero is kept too, so entries without pictures are not looked up again.
    counts_.insert(name, count);
    return count;
}
