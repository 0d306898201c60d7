/*
 * Loads the program's pictures on first use and draws and hit-tests rows of capsule buttons.
 * Drawing and hit-testing work out the same grid separately: a 32 px left cap, then faces 62 px
 * wide and 32 px high. A change to one must be made in the other, or clicks land on the wrong
 * button.
 */
#include "shell/skin.h"

#include <QImageReader>

#include "assets/assets.h"
#include "shell/drawing_surface.h"

namespace {

QImage Decode(const QString& path) {
    QImageReader reader(path);
    QImage image = reader.read();
    // A failed read is only logged; the null image goes on to the caller, and DecodeRgb32 passes
    // it through unconverted.
    if (image.isNull()) {
        qWarning("Penlark: picture %s could not be read: %s", qPrintable(path),
                 qPrintable(reader.errorString()));
    }
    return image;
}

QImage DecodeRgb32(const QString& path) {
    const QImage image = Decode(path);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

Skin LoadSkin() {
    PenlarkInitAssets();
    Skin skin;
    skin.capsuleSheet = DecodeRgb32(QStringLiteral(":/assets/capsule_sheet.png"));
    skin.frameSheet = DecodeRgb32(QStringLiteral(":/assets/frame_sheet.png"));
    skin.logoBanner = DecodeRgb32(QStringLiteral(":/assets/logo_banner.png"));
    skin.introButton = DecodeRgb32(QStringLiteral(":/assets/intro_button.png"));
    // The icon keeps its own format (256 colours) for the window manager.
    skin.appIcon = Decode(QStringLiteral(":/assets/app_icon.png"));
    return skin;
}

}  // namespace

const Skin& Skin::Get() {
    // The first call decodes all the pictures; later calls return the same object, so references
    // into it stay valid until the program exits.
    static const Skin skin = LoadSkin();
    return skin;
}

void BlitRegion(DrawingSurface& s, const QImage& sheet, QRect r, int dx, int dy, int dw, int dh) {
    s.BlitSprite(sheet, dx, dy, dw, dh, r.x(), r.y(), r.width(), r.height());
}

void DrawCapsuleButton(DrawingSurface& s, int x, int y, const QString& caption, int index,
                       int hot) {
    const QImage& sheet = Skin::Get().capsuleSheet;
    // A hot of -1, which HitButtonRow returns for a miss, matches no index in a row and leaves all
    // faces normal.
    const QRect face = index == hot ? CapsuleRegion::HotFace : CapsuleRegion::NormalFace;
    BlitRegion(s, sheet, face, x, y, 62, 32);

    s.SetFontName(kGothicFont);
    s.SetFontBold(true);
    // Centred in a 60 x 24 box and lowered by 2 px; exact division, so the
    // pen may fall on a half pixel, which the surface places.
    const double penX = x + (60.0 - s.MeasureWidth(caption)) / 2.0;
    // At (32, 0) a caption 41 wide and 13 high puts the pen at (41.5, 7.5).
    const double penY = y + (24.0 - s.MeasureHeight(caption)) / 2.0 + 2.0;
    s.SetPen(penX, penY);
    s.DrawString(caption);
    s.SetFontName(kGothicFont);
    s.SetFontBold(false);
}

void DrawButtonRow(DrawingSurface& s, int x0, int y0, const QStringList& captions, int hot) {
    const QImage& sheet = Skin::Get().capsuleSheet;
    BlitRegion(s, sheet, CapsuleRegion::LeftCap, x0, y0, 32, 32);
    const int n = static_cast<int>(captions.size());
    for (int k = 0; k < n; ++k) {
        // With x0 = 10 and three captions the faces start at 42, 104 and 166, and the right cap at
        // 228.
        DrawCapsuleButton(s, x0 + 32 + 62 * k, y0, captions[k], k, hot);
    }
    BlitRegion(s, sheet, CapsuleRegion::RightCap, x0 + 32 + 62 * n, y0, 32, 32);
}

int HitButtonRow(double x0, double y0, int n, double px, double py) {
    for (int k = 0; k < n; ++k) {
        const double left = x0 + 32 + 62.0 * k;
        const double right = x0 + 94 + 62.0 * k;
        // Edges belong to no button: with x0 = 0, px = 94 lies between the first two faces and
        // misses both.
        if (left < px && px < right && y0 < py && py < y0 + 32) {
            return k;
        }
    }
    return -1;
}
