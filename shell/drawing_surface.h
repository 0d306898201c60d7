#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPointF>
#include <QWidget>

class QPainter;
#include <functional>
#include <vector>

// Default font of every window and of picList.
inline const QString kGothicFont = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kArialFont = QStringLiteral("Arial");

// A widget that owns a retained picture of its size and paints it. Drawing
// operations paint into the picture at once; covering the widget reruns
// nothing. Nothing is drawn anti-aliased.
//
// Fractional positions land on whole pixels by one rule, Place(v) =
// floor(v + 0.5): halves go up (2.5 -> 3, -0.5 -> 0). Every operation places
// its coordinates first and then works on whole pixels only.
//
// The picture is Format_RGB32 at 96 dots per inch (9 points are 12 pixels),
// white where nothing was drawn. It grows with the widget, keeping what was
// drawn, and never shrinks.
//
// A window's client area is a DrawingSurface (the window class derives from
// it); picList is a child DrawingSurface.
class DrawingSurface : public QWidget {
    Q_OBJECT
  public:
    explicit DrawingSurface(QWidget* parent = nullptr);

    static int Place(double v);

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
    QFont CurrentFont() const { return font_; }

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

    const QImage& Picture() const { return image_; }
    QRgb PixelAt(int x, int y) const;

  signals:
    void Resized(QSize size);
    void PointerMoved(QPointF pos, Qt::MouseButtons buttons);
    void Pressed(QPointF pos, Qt::MouseButton button);
    void WheelTurned(QPoint angleDelta);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    struct FontEntry {
        QString name;
        double points;
        bool bold;
        QFont font;
        QFontMetrics metrics;
    };

    void UpdateFont();
    void EnsureSize(QSize size);
    // The picture at least as large as the widget now is (a hidden widget
    // gets its resize event only when shown, but may be drawn on before).
    void EnsureCovers() { EnsureSize(size()); }
    void FillRect(int x1, int y1, int x2, int y2, QRgb c);
    const FontEntry& Font() const { return fonts_[fontIndex_]; }

    QImage image_;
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
    std::function<void(QPainter&)> overlay_;
};
