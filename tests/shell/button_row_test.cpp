/*
 * Checks which button of a horizontal row a point falls on, and what drawing such a row leaves on
 * a surface. A row is a 32-pixel left cap, one 62-pixel face per button and a 32-pixel right cap,
 * all 32 pixels high, so face k starts at x0 + 32 + 62 * k. The hit tests need only numbers; the
 * drawing tests paint on a small surface and compare its pixels with the sheet held by Skin. Pure
 * black pixels count as caption ink, which is how the helpers separate text from the face under
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shell/skin.h"
#include "tests/shell/surface_fixture.h"

namespace {

const QStringList kToolbar = {QStringLiteral("日記を書く"), QStringLiteral("削除する"),
                              QStringLiteral("HTML化")};

TEST(HitButtonRow, ToolbarRowAtZeroFortyEight) {
    struct Case {
        double x, y;
        int hit;
    };
    // Face edges belong to no button. With the origin at 0, 48 the faces span 32 to 94, 94 to 156
    // and 156 to 218, so x = 94 gives -1 while 93.99 gives 0 and 94.01 gives 1. The same holds for
    // y: 48 and 80 miss, 48.5 and 79.9 hit.
    const Case cases[] = {
        {33, 49, 0},   {93, 79, 0},    {94, 60, -1},       {95, 60, 1},    {32, 60, -1},
        {60, 48, -1},  {60, 80, -1},   {230, 60, -1},      {217.5, 60, 2}, {40, 48, -1},
        {40, 80, -1},  {40, 49, 0},    {40, 79, 0},        {218, 60, -1},  {156, 60, -1},
        {157, 60, 2},  {32.01, 60, 0}, {93.99, 60, 0},     {94.01, 60, 1}, {155.5, 60, 1},
        {60, 48.5, 0}, {60, 79.9, 0},  {60, 80.01, -1},    {10, 60, -1},   {0, 0, -1},
        {-5, 60, -1},  {240, 60, -1},  {217.99, 79.99, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitButtonRow(0, 48, 3, c.x, c.y), c.hit) << c.x << "," << c.y;
    }
}

TEST(HitButtonRow, OtherOriginsAndCounts) {
    // The new entry window's row at (180, 387), two buttons.
    EXPECT_EQ(HitButtonRow(180, 387, 2, 213, 388), 0);
    EXPECT_EQ(HitButtonRow(180, 387, 2, 212, 388), -1);
    EXPECT_EQ(HitButtonRow(180, 387, 2, 275, 400), 1);
    EXPECT_EQ(HitButtonRow(180, 387, 2, 274, 400), -1);
    EXPECT_EQ(HitButtonRow(180, 387, 2, 335.5, 418.5), 1);
    EXPECT_EQ(HitButtonRow(180, 387, 2, 336, 400), -1);  // right cap
    EXPECT_EQ(HitButtonRow(180, 387, 2, 300, 419), -1);
    // A fractional origin is not rounded: the face runs from 32.5 to 94.5, so x = 33 is inside and
    // 32.5 is on the excluded edge.
    EXPECT_EQ(HitButtonRow(0.5, 0.5, 1, 33, 1), 0);
    EXPECT_EQ(HitButtonRow(0.5, 0.5, 1, 32.5, 1), -1);
    EXPECT_EQ(HitButtonRow(0, 0, 0, 40, 10), -1);
}

class ButtonRowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pixel comparisons index into the sheet by fixed offsets, so a wrong size must stop
        // here; a fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(sheet_.size(), QSize(128, 64)) << "the CapsuleSheet did not load";
    }
    const QImage& sheet_ = Skin::Get().capsuleSheet;
};

// Whether face k of the row at (x0, y0) shows the given sheet face, apart
// from the caption's black ink.
bool FaceShows(const DrawingSurface& s, int x0, int y0, int k, QRect face, int* inked) {
    *inked = 0;
    const int fx = x0 + 32 + 62 * k;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 62; ++x) {
            const QRgb p = s.PixelAt(fx + x, y0 + y);
            if (p == qRgb(0, 0, 0)) {
                ++*inked;
                continue;
            }
            if (p != (Skin::Get().capsuleSheet.pixel(face.x() + x, face.y() + y) | 0xff000000u)) {
                // On a mismatch the scan stops early, so the ink count is complete only when the
                // result is true.
                return false;
            }
        }
    }
    return true;
}

TEST_F(ButtonRowTest, FaceIsPinkOnlyWhenHot) {
    // With three buttons, -1 and 3 match no face, so all three must then be drawn normal.
    for (int hot : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(hot);
        SmallSurface s(300, 100);
        DrawButtonRow(*s, 0, 48, kToolbar, hot);
        for (int k = 0; k < 3; ++k) {
            int inked = 0;
            const QRect face = k == hot ? CapsuleRegion::HotFace : CapsuleRegion::NormalFace;
            EXPECT_TRUE(FaceShows(*s, 0, 48, k, face, &inked)) << "face " << k;
            EXPECT_GT(inked, 40) << "caption of face " << k;
            // Row 12 of a face, clear of the caption: pink when hot, grey else.
            const QRgb p = s->PixelAt(32 + 62 * k + 3, 48 + 12);
            // Checks the colour itself: if the two face regions were swapped, FaceShows would
            // still pass, but this would fail.
            if (k == hot) {
                EXPECT_EQ(qRed(p), 255);
                EXPECT_GT(qRed(p) - qBlue(p), 50);
            } else {
                EXPECT_LT(std::abs(qRed(p) - qBlue(p)), 12);
            }
        }
        // The caps, copied as they are.
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(s->PixelAt(x, 48 + y), sheet_.pixel(x, y)) << x << "," << y;
                // The right cap follows the third face at 32 + 3 * 62 = 218 and comes from sheet
                // column 94, just past the sheet's own left cap and face (32 + 62).
                ASSERT_EQ(s->PixelAt(218 + x, 48 + y), sheet_.pixel(94 + x, y)) << x << "," << y;
            }
        }
        // Nothing outside the row's 250 x 32 rectangle.
        for (const auto& [x, y] : InkedPixels(*s)) {
            ASSERT_TRUE(QRect(0, 48, 250, 32).contains(x, y)) << x << "," << y;
        }
    }
}

TEST_F(ButtonRowTest, LeavesTheGothicFaceNotBoldAndKeepsSizeAndColour) {
    SmallSurface s(300, 100);
    // Starts from another font and bold on, so that the changes the row makes are visible.
    s->SetFontName(kArialFont);
    s->SetFontSize(9);
    s->SetFontBold(true);
    s->SetForeColor(Qt::black);
    DrawButtonRow(*s, 0, 48, kToolbar, 1);
    EXPECT_EQ(s->FontName(), kGothicFont);
    EXPECT_FALSE(s->FontBold());
    EXPECT_EQ(s->FontSize(), 9);
    EXPECT_EQ(s->ForeColor(), QColor(Qt::black));
    EXPECT_FALSE(s->CurrentFont().bold());

    // An empty row is the two caps side by side.
    SmallSurface empty(300, 100);
    DrawButtonRow(*empty, 10, 0, {}, -1);
    EXPECT_TRUE(QRect(10, 0, 64, 32).contains(InkBounds(*empty)));
    EXPECT_EQ(empty->PixelAt(10 + 31, 10), sheet_.pixel(31, 10));
    EXPECT_EQ(empty->PixelAt(10 + 32, 10), sheet_.pixel(94, 10));
}

// Where DrawCapsuleButton started its caption: the pen ends at its right end.
int CaptionStart(DrawingSurface& s, int x, int y, const QString& caption, int* width) {
    // The width must be measured in bold, as the caption is drawn, or subtracting it from the
    // final pen position would give a wrong start.
    s.SetFontBold(true);
    *width = s.MeasureWidth(caption);
    s.SetFontBold(false);
    DrawCapsuleButton(s, x, y, caption, 0, -1);
    return static_cast<int>(s.PenX()) - *width;
}

TEST_F(ButtonRowTest, CaptionCentredWithHalfPixelsPlaced) {
    struct Case {
        QString caption;
        bool oddWidth;
    };
    const Case cases[] = {
        {QStringLiteral("日記を書く"), false}, {QStringLiteral("書く"), false},
        {QStringLiteral("AB"), false},         {QStringLiteral("削除する"), true},
        {QStringLiteral("HTML化"), true},      {QStringLiteral("やめる"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        SmallSurface s(300, 100);
        int w = 0;
        const int start = CaptionStart(*s, 32, 48, c.caption, &w);
        // Guards the table: both parities must really occur for both rounding cases below to be
        // tested.
        ASSERT_EQ(w % 2 == 1, c.oddWidth) << "width " << w;
        // x + (60 - w) / 2 exactly; an odd width gives a half pixel, placed up.
        const double exact = 32 + (60.0 - w) / 2;
        // For example, a width of 53 gives 35.5 and starts at 36, while a width of 50 gives
        // exactly 37.
        EXPECT_EQ(start,
                  c.oddWidth ? static_cast<int>(std::floor(exact + 0.5)) : static_cast<int>(exact));
        // y + (24 - h) / 2 + 2: 13 px high, so 55.5 and the text's top on row 56.
        EXPECT_EQ(s->PenY(), 48 + (24 - 13) / 2.0 + 2);
        const QRect ink = InkBounds(*s);
        // These starting values lie outside the surface, so a caption that drew nothing fails the
        // bounds below.
        int blackTop = 1000;
        int blackLeft = 1000;
        int blackRight = -1;
        for (const auto& [x, y] : InkedPixels(*s)) {
            if (s->PixelAt(x, y) == qRgb(0, 0, 0)) {
                blackTop = std::min(blackTop, y);
                blackLeft = std::min(blackLeft, x);
                blackRight = std::max(blackRight, x);
            }
        }
        EXPECT_GE(blackTop, 56);
        EXPECT_LE(blackTop, 58);
        EXPECT_GE(blackLeft, start);
        EXPECT_LT(blackRight, start + w + 1);  // synthetic bold may widen by one pixel
        // A single button paints its 62 by 32 face and no caps, and these captions stay inside it.
        EXPECT_EQ(ink, QRect(32, 48, 62, 32));
    }
}

TEST_F(ButtonRowTest, WideCaptionStartsLeftOfTheFaceUnclipped) {
    SmallSurface s(300, 100);
    const QString wide = QStringLiteral("とても長いボタンの名前");
    int w = 0;
    const int start = CaptionStart(*s, 100, 10, wide, &w);
    // Past 60 pixels the centring offset turns negative, so the start falls left of x = 100.
    ASSERT_GT(w, 60);
    EXPECT_EQ(start, static_cast<int>(std::floor(100 + (60.0 - w) / 2 + 0.5)));
    int leftOfFace = 0;
    for (const auto& [x, y] : InkedPixels(*s)) {
        // The face begins at x = 100, so ink further left can only come from the caption.
        leftOfFace += x < 100;
    }
    EXPECT_GT(leftOfFace, 0);
}

}  // namespace
