#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

class QPainter;
class QPixmap;

// Default font of every window and of picList.
inline const QString kGothicFont = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kArialFont = QStringLiteral("Arial");

// A widget that owns a retained picture of its size and paints it. Drawing
// operations paint into the picture at once; covering the widget reruns
// nothing. Nothing is drawn anti-aliased.
//
// Coordinates are logical pixels. The picture holds device pixels:
// Scale() of them per logical pixel, the device pixel ratio of the screen
// the surface is on (1 on a 96-dpi screen, 2 at QT_SCALE_FACTOR=2).
// Fractional positions land on whole device pixels by one rule,
// floor(v * Scale() + 0.5): at scale 1 that is Place(v) = floor(v + 0.5),
// halves going up (2.5 -> 3, -0.5 -> 0). A logical pixel at v covers the
// device pixels from there up to the placed v + 1, so lines and boxes keep
// their logical thickness. Text is drawn at the device resolution; pictures
// are enlarged by whole factors pixel by pixel, and at fractional ratios by
// the nearest whole factor and then smoothly.
//
// The picture is Format_RGB32 at 96 dots per inch (9 points are 12 pixels
// at scale 1), white where nothing was drawn. It grows with the widget,
// keeping what was drawn, and never shrinks.
//
// A window's client area is a DrawingSurface (the window class derives from
// it); picList is a child DrawingSurface.
class DrawingSurface : public QWidget {
    Q_OBJECT
  public:
    explicit DrawingSurface(QWidget* parent = nullptr);

    static int Place(double v);

    // Device pixels per logical pixel.
    double Scale() const { return scale_; }
    // Draws at `scale` from now on, whatever the screen (pictures made for a
    // file, tests); 0 follows the screen again.
    void FixScale(double scale);

    // Drawing state: pen, font and fore colour.
    void SetPen(double x, double y);
    double PenX() const { return penX_; }
    double PenY() const { return penY_; }
    void SetFontName(const QString& name);
    void SetFontSize(double points);
    void SetFontBold(bool bold);
    QString FontName() const { return fontName_; }
    double FontSize() const { return fontPoints_; }
    bool FontBold() const { return fontBold_; }
    void SetForeColor(QColor c) { foreColor_ = c; }
    QColor ForeColor() const { return foreColor_; }
    // The font at its logical size.
    QFont CurrentFont() const { return font_; }

    // The whole drawing state at once, so that a piece drawn with its own
    // pen, font and colour can leave the surface as it found it.
    struct DrawingState {
        double penX = 0;
        double penY = 0;
        QString fontName;
        double fontPoints = 0;
        bool fontBold = false;
        QColor foreColor;
    };
    DrawingState SaveDrawingState() const;
    void RestoreDrawingState(const DrawingState& state);

    // Fills the picture with white; pen to (0, 0).
    void ClearSurface();
    // One-pixel line from the first point towards the second; the second
    // point itself is not drawn. Equal points draw nothing.
    void DrawLine(double x1, double y1, double x2, double y2, QColor c);
    // One-pixel outline through both corners.
    void DrawBox(double x1, double y1, double x2, double y2, QColor c);
    // Solid rectangle covering both corners.
    void FillBox(double x1, double y1, double x2, double y2, QColor c);
    // Text with its top-left corner at the pen, in the current font and fore
    // colour, background untouched. The pen moves to the text's right end.
    void DrawString(const QString& text);
    // Logical pixels, rounded up where the device pixels do not divide.
    int MeasureWidth(const QString& text) const;
    int MeasureHeight(const QString& text) const;
    // Opaque copy of a sheet rectangle onto the destination, stretched by
    // nearest neighbour when the sizes differ.
    void BlitSprite(const QImage& sheet, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                    int sh);
    // The whole sheet at natural size.
    void BlitSprite(const QImage& sheet, int dx, int dy);
    // Shows what was drawn at once.
    void RefreshSurface();

    // Painted over the picture on screen each time the widget is painted,
    // in the widget's coordinates; never part of the picture itself (a
    // focus cue, say).
    void SetOverlay(std::function<void(QPainter&)> overlay) { overlay_ = std::move(overlay); }

    // The picture in device pixels.
    const QImage& Picture() const { return image_; }
    // The device pixel at the top-left corner of logical pixel (x, y).
    QRgb PixelAt(int x, int y) const;

  signals:
    void Resized(QSize size);
    void PointerMoved(QPointF pos, Qt::MouseButtons buttons);
    void Pressed(QPointF pos, Qt::MouseButton button);
    void WheelTurned(QPoint angleDelta);
    // The surface moved to a screen of another pixel ratio: the picture has
    // been enlarged or reduced smoothly to keep it showing, and wants
    // redrawing.
    void ScaleChanged();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    struct FontEntry {
        QString name;
        double points;
        bool bold;
        QFont font;            // at its logical size
        QFontMetrics metrics;  // of the font drawn, in device pixels
        QFont deviceFont;      // the font drawn: the logical size times the scale
    };

    void UpdateScale();
    double ScreenScale() const;
    void UpdateFont();
    QSize DeviceSize(QSize size) const;
    void EnsureSize(QSize size);
    // The picture at least as large as the widget now is (a hidden widget
    // gets its resize event only when shown, but may be drawn on before).
    void EnsureCovers() { EnsureSize(size()); }
    // Device pixel of a logical coordinate.
    int Dev(double v) const;
    // Device pixels [x0, x1) x [y0, y1), clipped to the picture.
    void FillDevice(int x0, int y0, int x1, int y1, QRgb c);
    // Logical pixels from a to b, both included, in either order, as device
    // columns or rows [first, last).
    std::pair<int, int> Span(double a, double b) const;
    void DrawDiagonal(int ax, int ay, int bx, int by, QRgb rgb);
    const QImage& SmoothSprite(const QImage& sheet, int sx, int sy, int sw, int sh, int dw, int dh,
                               QSize device);
    const FontEntry& Font() const { return fonts_[fontIndex_]; }

    QImage image_;
    double scale_ = 1.0;
    double fixedScale_ = 0.0;
    double penX_ = 0;
    double penY_ = 0;
    QString fontName_ = kGothicFont;
    double fontPoints_ = 9;
    bool fontBold_ = false;
    QFont font_;
    QColor foreColor_ = Qt::black;
    // Fonts and metrics of every font state used so far on this surface, so
    // that switching bold on and off for each caption rebuilds nothing.
    std::vector<FontEntry> fonts_;
    size_t fontIndex_ = 0;
    // Sprites enlarged for a fractional ratio: sheet, source rectangle,
    // logical size and device size.
    using SpriteKey = std::tuple<qint64, int, int, int, int, int, int, int, int>;
    std::map<SpriteKey, QImage> smoothSprites_;
    std::function<void(QPainter&)> overlay_;
};

// Puts the surface's drawing state back, at the end of the scope, to what it
// was at the scope's start.
class KeptDrawingState {
  public:
    explicit KeptDrawingState(DrawingSurface& surface)
        : surface_(surface), state_(surface.SaveDrawingState()) {}
    ~KeptDrawingState() { surface_.RestoreDrawingState(state_); }
    KeptDrawingState(const KeptDrawingState&) = delete;
    KeptDrawingState& operator=(const KeptDrawingState&) = delete;

  private:
    DrawingSurface& surface_;
    DrawingSurface::DrawingState state_;
};

// A picture shown by a control (not drawn on a surface) at `scale` device
// pixels per logical pixel, enlarged as the surfaces enlarge their sprites
// and tagged so that it keeps its logical size.
QPixmap ScaledPicture(const QImage& picture, double scale);
