// The AppIcon as scalable vector graphics for the desktop's icon theme: the
// shapes and colours of the pixel painter, on the same 32 x 32 grid.

#include <QString>
#include <QStringList>
#include <cmath>
#include <numbers>

#include "tools/make_assets/app_icon_shape.h"
#include "tools/make_assets/pictures.h"

namespace {

using namespace app_icon;

// Four decimals guarantee a point, where the chopping of zeros stops: 10 becomes "10.0000", "10."
// and then "10". A tiny negative value ends as "-0" and is written as "0".
QString Num(double v) {
    QString text = QString::number(v, 'f', 4);
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Zero padding keeps two digits per channel, so a value below 16 still gives a valid six-digit
// colour.
QString Colour(Rgb c) {
    return QStringLiteral("#%1%2%3")
        .arg(paint::Channel(c.r), 2, 16, QLatin1Char('0'))
        .arg(paint::Channel(c.g), 2, 16, QLatin1Char('0'))
        .arg(paint::Channel(c.b), 2, 16, QLatin1Char('0'));
}

QString Stop(double offset, Rgb c, double opacity = 1.0) {
    QString stop =
        QStringLiteral(R"(<stop offset="%1" stop-color="%2")").arg(Num(offset), Colour(c));
    if (opacity < 1.0) {
        stop += QStringLiteral(R"( stop-opacity="%1")").arg(Num(opacity));
    }
    return stop + QStringLiteral("/>");
}

// A vertical or horizontal gradient in user space from a to b with the
// given stops.
QString Gradient(const QString& id, double x1, double y1, double x2, double y2,
                 const QStringList& stops) {
    // With userSpaceOnUse the coordinates are those of the element being filled, so inside the
    // pen's rotated group the gradients turn with the pen.
    return QStringLiteral(
               R"(<linearGradient id="%1" gradientUnits="userSpaceOnUse" x1="%2" y1="%3" x2="%4" y2="%5">)")
               .arg(id, Num(x1), Num(y1), Num(x2), Num(y2)) +
           stops.join(QString()) + QStringLiteral("</linearGradient>");
}

// `fill` is a colour or a url(#id) reference. `extra` goes straight after the fill's closing quote
// and so must bring its own leading space.
QString Rect(double x, double y, double w, double h, const QString& fill,
             const QString& extra = {}) {
    return QStringLiteral(R"(<rect x="%1" y="%2" width="%3" height="%4" fill="%5"%6/>)")
        .arg(Num(x), Num(y), Num(w), Num(h), fill, extra);
}

// The pen's outline along its own axis: x from the nib point, y across.
QString PenOutline(double len) {
    // The arc's last flag, 1, makes it run clockwise on screen, so the end bulges outwards to len
    // + kHalf.
    return QStringLiteral("M0,0 L%1,%2 L%3,%2 A%4,%4 0 0 1 %3,%4 L%1,%4 Z")
        .arg(Num(kNib), Num(-kHalf), Num(len), Num(kHalf));
}

}  // namespace

QByteArray AppIconSvg() {
    const double lx = kEndX - kNibX;
    const double ly = kEndY - kNibY;
    const double len = std::hypot(lx, ly);
    // y grows downwards, so the pen, which rises to the right, gets a negative angle of about
    // -49.3 degrees.
    const double angle = std::atan2(ly, lx) * 180.0 / std::numbers::pi;

    QStringList defs;
    {
        QStringList stops;
        const int n = static_cast<int>(std::size(kTileStops));
        for (int i = 0; i < n; ++i) {
            // Dividing by n - 1 puts the last stop at exactly 1: four colours sit at 0, 1/3, 2/3
            // and 1.
            stops << Stop(double(i) / (n - 1), kTileStops[i]);
        }
        defs << Gradient(QStringLiteral("tile"), 0, 0, 0, kGrid, stops);
    }
    {
        QStringList stops;
        // One stop per unit follows the bell curve with straight pieces. It peaks at y 7 with 0.45
        // and is down to about 0.004 at 0 and 14, so the band can end there unnoticed.
        for (int y = 0; y <= 14; ++y) {
            stops << Stop(y / 14.0, paint::kWhite, Gloss(y));
        }
        defs << Gradient(QStringLiteral("gloss"), 0, 0, 0, 14, stops);
    }
    {
        QStringList stops;
        for (int i = 0; i <= 8; ++i) {
            stops << Stop(i / 8.0, kFold, Fold(i * 0.5));
        }
        defs << Gradient(QStringLiteral("fold"), kPageLeft, 0, kPageLeft + 4, 0, stops);
    }
    // The names become gradient ids and must match the url(#...) references in the pen's
    // rectangles below.
    const std::pair<const char*, Rgb> pens[] = {
        {"tip", kTipColour}, {"nib", kNibColour}, {"band", kBandColour}, {"barrel", kBarrelColour}};
    for (const auto& [id, base] : pens) {
        QStringList stops;
        // Seventeen stops take `across` from -1 to 1 in steps of 1/8. The gradient spans the full
        // barrel width on the taper too, while the pixel painter narrows it with the nib.
        for (int i = 0; i <= 16; ++i) {
            stops << Stop(i / 16.0, PenShade(base, -1.0 + i / 8.0));
        }
        defs << Gradient(QString::fromLatin1(id), 0, -kHalf, 0, kHalf, stops);
    }
    defs << QStringLiteral(R"(<clipPath id="pen"><path d="%1"/></clipPath>)").arg(PenOutline(len));

    // Later elements cover earlier ones, so this list keeps the painter's order from back to
    // front.
    QStringList body;
    body << Rect(0, 0, kGrid, kGrid, QStringLiteral("url(#tile)"));
    body << Rect(0, 0, kGrid, 14, QStringLiteral("url(#gloss)"));
    // Each path is a bracket one unit wide around half the tile; the two meet at y 16, half of
    // kGrid.
    body << QStringLiteral(R"(<path d="M0,0H32V16H31V1H1V16H0Z" fill="%1"/>)").arg(Colour(kRimTop));
    body << QStringLiteral(R"(<path d="M0,16H1V31H31V16H32V32H0Z" fill="%1"/>)")
                .arg(Colour(kRimBottom));
    const double pageW = kPageRight - kPageLeft;
    const double pageH = kPageBottom - kPageTop;
    // Drawn as a whole page; the page on top leaves just a strip one unit wide at the right and
    // bottom.
    body << Rect(kPageLeft + 1, kPageTop + 1, pageW, pageH, Colour(kPageShadow),
                 QStringLiteral(R"( fill-opacity="%1")").arg(Num(kPageShadowMix)));
    body << Rect(kPageLeft, kPageTop, pageW, pageH, QStringLiteral("#ffffff"));
    // The width of 4 matches the length of the "fold" gradient; change both together.
    body << Rect(kPageLeft, kPageTop, 4, pageH, QStringLiteral("url(#fold)"));
    for (const int row : kRuledRows) {
        // Both end columns count, hence the + 1: 8 to 19 is 12 units wide.
        body << Rect(kRuleFirst, row, kRuleLast - kRuleFirst + 1, 1, Colour(kRule));
    }
    for (const Stroke& s : kWriting) {
        // The gap splits the stroke in two: row 8 gets columns 8 to 11 and 13 to 17.
        body << Rect(s.first, s.row, s.gap - s.first, 1, Colour(kInk));
        body << Rect(s.gap + 1, s.row, s.last - s.gap, 1, Colour(kInk));
    }
    const QString shadow = QStringLiteral(
        "<g transform=\"translate(%1,%2) rotate(%3)\">"
        "<path d=\"%4\" fill=\"%5\" fill-opacity=\"%6\"/></g>");
    // The offset is part of the translation, outside the rotation, so the shadow falls down and
    // right in the picture, not along the pen.
    body << shadow.arg(Num(kNibX + kPenShadowX), Num(kNibY + kPenShadowY), Num(angle),
                       PenOutline(len), Colour(kPenShadow), Num(kPenShadowMix));
    QStringList pen;
    // These rectangles have the barrel's full width; the group's clip path cuts them to the taper
    // and the round end. The band must follow the barrel, which runs beneath it.
    pen << Rect(0, -kHalf, kTip, 2 * kHalf, QStringLiteral("url(#tip)"));
    pen << Rect(kTip, -kHalf, kNib - kTip, 2 * kHalf, QStringLiteral("url(#nib)"));
    pen << Rect(kNib, -kHalf, len + kHalf - kNib, 2 * kHalf, QStringLiteral("url(#barrel)"));
    pen << Rect(len - kBandFromEnd, -kHalf, kBandFromEnd - kBandToEnd, 2 * kHalf,
                QStringLiteral("url(#band)"));
    const QString clipped =
        QStringLiteral("<g transform=\"translate(%1,%2) rotate(%3)\" clip-path=\"url(#pen)\">");
    body << clipped.arg(Num(kNibX), Num(kNibY), Num(angle)) + pen.join(QString()) +
                QStringLiteral("</g>");

    // The viewBox has to agree with kGrid, as all coordinates are grid units; width and height
    // merely set a default size, 8 pixels per unit.
    const QString svg =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
            "viewBox=\"0 0 32 32\">\n<title>Penlark</title>\n<defs>\n") +
        defs.join(u'\n') + QStringLiteral("\n</defs>\n") + body.join(u'\n') +
        QStringLiteral("\n</svg>\n");
    return svg.toUtf8();
}
