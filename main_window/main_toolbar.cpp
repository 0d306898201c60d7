/*
 * Draws the logo and the button row and turns pointer positions into button numbers. Hover and
 * Press test against the same origin that Draw uses and leave the result in hot_, the window's own
 * variable, from which the next Draw lights a button.
 */
#include "main_window/main_toolbar.h"

#include <QStringList>

#include "shell/drawing_surface.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

constexpr int kRowX = 0;
constexpr int kRowY = 48;
// Must equal the number of captions below: the row is drawn from the captions but hit-tested with
// this count.
constexpr int kButtonCount = 3;

const QStringList& ToolbarCaptions() {
    static const QStringList captions{QStringLiteral("日記を書く"), QStringLiteral("削除する"),
                                      QStringLiteral("HTML化")};
    return captions;
}

}  // namespace

MainToolbar::MainToolbar(DrawingSurface& surface, int& hot, Command run)
    : surface_(surface), hot_(hot), run_(std::move(run)) {}

void MainToolbar::Draw() {
    surface_.BlitSprite(Skin::Get().logoBanner, 0, 0);
    DrawButtonRow(surface_, kRowX, kRowY, ToolbarCaptions(), hot_);
}

void MainToolbar::Hover(QPointF pos) {
    hot_ = HitButtonRow(kRowX, kRowY, kButtonCount, pos.x(), pos.y());
    Draw();
    surface_.RefreshSurface();
}

void MainToolbar::Press(QPointF pos) {
    // The press repaints nothing: a face lit by the last move stays lit.
    hot_ = HitButtonRow(kRowX, kRowY, kButtonCount, pos.x(), pos.y());
    if (hot_ != -1) {
        run_(hot_);
    }
}
