/*
 * Supplies the texts and the badge that mark an entry as having a conflict copy.
 */
#include "main_window/conflict_mark.h"

#include <QColor>

#include "shell/drawing_surface.h"

namespace {

const QColor kBadge(200, 100, 100);

}  // namespace

QString CardInfo(bool conflict) {
    return conflict ? QStringLiteral("競合あり") : QStringLiteral("なし");
}

void DrawConflictBadge(DrawingSurface& s, int x, int y) {
    const int left = x + 176;
    const int top = y + 54;
    // Rounded by leaving the corners out.
    s.FillBox(left + 1, top, left + 13, top + 14, kBadge);
    s.FillBox(left, top + 1, left + 14, top + 13, kBadge);
    // Box ends are included, so columns 6 to 8 are the middle of 15; row 9 stays as the gap above
    // the dot.
    s.FillBox(left + 6, top + 3, left + 8, top + 8, Qt::white);
    s.FillBox(left + 6, top + 10, left + 8, top + 11, Qt::white);
    s.SetForeColor(Qt::black);
}

QString ConflictCaption(const QString& caption) {
    return caption + QStringLiteral("　［競合あり］");
}
