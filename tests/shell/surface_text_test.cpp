/*
 * Checks how a drawing surface picks fonts, measures text and draws it at its pen. Each test makes
 * a SmallSurface, sets font, colour or pen, and then compares measurements with reference values
 * or reads the picture's pixels, partly through the fixture's InkedPixels and InkBounds. Font
 * settings stay in force until changed, so the order of the setter calls matters within a test.
 * Some expected sizes are exact pixel counts and depend on the installed fonts.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include "tests/shell/surface_fixture.h"

namespace {

const QString kCaption = QStringLiteral("日記を書く");

TEST(SurfaceText, PointsConvertAtNinetySixDotsPerInch) {
    SmallSurface s(100, 30);
    // Pixels are points * 96 / 72, so at this resolution 9 points give 12 pixels and 12 points
    // give 16.
    EXPECT_EQ(s->Picture().logicalDpiX(), 96);
    EXPECT_EQ(s->Picture().logicalDpiY(), 96);
    // 9 points measure like a 12-pixel font, 12 points like a 16-pixel one.
    for (const auto& [points, pixels] : {std::pair{9.0, 12}, std::pair{12.0, 16}}) {
        for (const QString& name : {kGothicFont, kArialFont}) {
            s->SetFontName(name);
            s->SetFontSize(points);
            QFont byPixels(name);
            byPixels.setPixelSize(pixels);
            // Taken for the picture as paint device, so both sides of the comparison use the same
            // resolution.
            const QFontMetrics reference(byPixels, &s->Picture());
            EXPECT_EQ(s->MeasureWidth(kCaption + "Mg"),
                      reference.horizontalAdvance(kCaption + "Mg"))
                << name.toStdString() << " " << points;
            EXPECT_EQ(s->MeasureHeight(kCaption), reference.height()) << name.toStdString();
        }
    }
}

TEST(SurfaceText, FontNamesResolveToTheInstalledLookAlikes) {
    SmallSurface s(100, 30);
    EXPECT_EQ(s->FontName(), kGothicFont);
    EXPECT_EQ(s->FontSize(), 9);
    EXPECT_FALSE(s->FontBold());
    // QFontInfo reports the font that was actually matched, while FontName still gives the name
    // asked for.
    EXPECT_EQ(QFontInfo(s->CurrentFont()).family(), QStringLiteral("IPAPGothic"));
    // Measured on Debian 12 with fonts-ipafont-gothic.
    EXPECT_EQ(s->MeasureHeight(kCaption), 13);
    EXPECT_EQ(s->MeasureWidth(kCaption), 54);
    s->SetFontName(kArialFont);
    EXPECT_EQ(QFontInfo(s->CurrentFont()).family(), QStringLiteral("Liberation Sans"));
}

TEST(SurfaceText, FontStateSwitchesBackAndForth) {
    SmallSurface s(100, 30);
    s->SetFontName(kArialFont);
    s->SetFontSize(12);
    s->SetFontBold(true);
    const int boldArial = s->MeasureWidth(QStringLiteral("NEW PAGE"));
    EXPECT_TRUE(s->CurrentFont().bold());
    EXPECT_EQ(s->CurrentFont().pointSizeF(), 12);
    s->SetFontBold(false);
    const int plainArial = s->MeasureWidth(QStringLiteral("NEW PAGE"));
    EXPECT_LT(plainArial, boldArial);
    EXPECT_FALSE(s->CurrentFont().bold());
    s->SetFontBold(true);
    // Returning to bold must give the first width again; a measurement kept from the plain font
    // would show up here.
    EXPECT_EQ(s->MeasureWidth(QStringLiteral("NEW PAGE")), boldArial);
    s->SetFontName(kGothicFont);
    s->SetFontSize(9);
    s->SetFontBold(false);
    EXPECT_EQ(s->MeasureWidth(kCaption), 54);
    // Masked because the strategy may carry other flags as well.
    EXPECT_EQ(s->CurrentFont().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
}

TEST(SurfaceText, TopLeftAtThePlacedPenAndPenMovesToTheEnd) {
    SmallSurface s(200, 40);
    s->SetPen(10, 5);
    s->DrawString(kCaption);
    EXPECT_EQ(s->PenX(), 10 + 54);
    EXPECT_EQ(s->PenY(), 5);
    const QRect ink = InkBounds(*s);
    // The ink lies inside the text's box, whose top-left is the pen.
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(10, 5, 54, 13).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    EXPECT_LE(ink.top(), 5 + 2);  // hangs from the top, not from the baseline
    EXPECT_LE(ink.left(), 10 + 2);

    // Fractional pens land on the same pixels by Place(); whole steps shift.
    const auto drawnAt = [](double x, double y) {
        SmallSurface t(200, 40);
        t->SetPen(x, y);
        t->DrawString(kCaption);
        return std::pair{InkedPixels(*t), t->PenX()};
    };
    const auto [reference, refPen] = drawnAt(10, 5);
    // Halves round up: (9.5, 4.5) lands on (10, 5), and so do (10.4, 5.4) and (10.2, 4.6).
    // Rounding halves to even would put 4.5 on 4.
    for (const auto& [x, y] : {std::pair{9.5, 4.5}, std::pair{10.4, 5.4}, std::pair{10.2, 4.6}}) {
        const auto [pixels, pen] = drawnAt(x, y);
        EXPECT_EQ(pixels, reference) << x << "," << y;
        EXPECT_EQ(pen, refPen);
    }
    std::set<std::pair<int, int>> shifted;
    for (const auto& [x, y] : reference) {
        shifted.insert({x + 3, y + 2});
    }
    // The pen (12.5, 6.6) rounds to (13, 7), which is 3 right of and 2 below the reference at (10,
    // 5).
    EXPECT_EQ(drawnAt(12.5, 6.6).first, shifted);
}

TEST(SurfaceText, NoAntialiasingAndBackgroundUntouched) {
    for (const QString& name : {kGothicFont, kArialFont}) {
        for (bool bold : {false, true}) {
            SmallSurface s(200, 40);
            // Both corners are included, so this covers the whole 200 x 40 picture.
            s->FillBox(0, 0, 199, 39, QColor(0, 0, 255));
            s->SetFontName(name);
            s->SetFontSize(12);
            s->SetFontBold(bold);
            s->SetForeColor(QColor(255, 0, 0));
            s->SetPen(2, 2);
            s->DrawString(QStringLiteral("NEW PAGE 日記"));
            int red = 0;
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 200; ++x) {
                    const QRgb p = s->PixelAt(x, y);
                    // Smoothed glyph edges would be mixtures of red and blue and fail here.
                    ASSERT_TRUE(p == qRgb(255, 0, 0) || p == qRgb(0, 0, 255))
                        << name.toStdString() << " bold " << bold << " at " << x << "," << y;
                    red += p == qRgb(255, 0, 0);
                }
            }
            // Without this, a surface that drew no text at all would pass as purely blue.
            EXPECT_GT(red, 50);
        }
    }
}

TEST(SurfaceText, EmptyTextDrawsNothingAndKeepsThePenPlaced) {
    SmallSurface s(100, 30);
    s->SetPen(3.5, 2.2);
    s->DrawString(QString());
    EXPECT_TRUE(InkedPixels(*s).empty());
    // The pen is rounded even though nothing is drawn: 3.5 becomes 4.
    EXPECT_EQ(s->PenX(), 4);
    EXPECT_EQ(s->MeasureWidth(QString()), 0);
}

}  // namespace
