// CapsuleSheet: the rows, columns and regions the capsule buttons and the
// field bars copy from.

#include <gtest/gtest.h>

#include <vector>

#include "tests/skin/picture_files.h"

namespace {

class CapsuleSheetTest : public PictureTest {
  protected:
    CapsuleSheetTest() : PictureTest(QStringLiteral("capsule_sheet.png"), {128, 64}) {}
};

constexpr int kMiddle = 60;  // a face column that is neither groove nor stipple

bool IsStipple(int x) {
    return x >= 32 && (x - 32) % 5 == 0;
}

bool IsEndOutline(QRgb c) {
    return qRed(c) >= 71 && qRed(c) <= 80 && qGreen(c) >= 71 && qGreen(c) <= 80 &&
           qBlue(c) >= 150 && qBlue(c) <= 164;
}

struct RowColour {
    int row;
    QRgb colour;
    int tolerance = 0;
};

TEST_F(CapsuleSheetTest, NormalFaceRowsInTheMiddleOfAFace) {
    const std::vector<RowColour> rows = {
        {2, qRgb(227, 227, 237)},
        {3, qRgb(131, 131, 195)},
        {4, qRgb(153, 153, 206)},
        {5, qRgb(174, 174, 215)},
        {6, qRgb(195, 195, 226)},
        {7, qRgb(255, 255, 255)},
        {8, qRgb(255, 255, 255)},
        {9, qRgb(233, 233, 243)},
        {10, qRgb(228, 228, 234)},
        {13, qRgb(230, 230, 231)},
        {14, qRgb(230, 230, 231)},
        {15, qRgb(230, 230, 231)},
        {18, qRgb(222, 222, 228)},
        {19, qRgb(214, 214, 225)},
        {20, qRgb(202, 202, 221)},
        {21, qRgb(184, 184, 214)},
        {22, qRgb(162, 162, 205)},
        {23, qRgb(136, 136, 195)},
        {24, qRgb(88, 88, 174)},
        {25, qRgb(167, 167, 190)},
        {26, qRgb(204, 204, 204)},
        {27, qRgb(210, 210, 210)},
        {28, qRgb(216, 216, 216)},
        {29, qRgb(222, 222, 222)},
        {30, qRgb(226, 226, 226)},
        {31, qRgb(229, 229, 229)},
        // Rows 11-12 and 16-17 lie between their pinned neighbours.
        {11, qRgb(229, 229, 233), 2},
        {12, qRgb(229, 229, 233), 2},
        {16, qRgb(226, 226, 230), 4},
        {17, qRgb(224, 224, 229), 4},
    };
    for (const RowColour& r : rows) {
        EXPECT_TRUE(Near(At(kMiddle, r.row), r.colour, r.tolerance))
            << "row " << r.row << ": " << Describe(At(kMiddle, r.row)) << ", want "
            << Describe(r.colour);
    }
}

TEST_F(CapsuleSheetTest, FacesAreTheSameInEveryColumnSoTheyTile) {
    // Normal and hot face: every column but the grooves, the first and last
    // column and the stipple columns equals the middle column, on every row.
    for (int top : {0, 32}) {
        for (int x = 33; x <= 92; ++x) {
            if (IsStipple(x)) {
                continue;
            }
            for (int row = 0; row < 32; ++row) {
                ASSERT_EQ(At(x, top + row), At(kMiddle, top + row))
                    << "column " << x << ", row " << top + row;
            }
        }
    }
}

TEST_F(CapsuleSheetTest, LabelSliceColumnsAreIdentical) {
    // Columns 13..30 are stretched and repeated by the field bars.
    for (int x = 14; x <= 30; ++x) {
        for (int y = 0; y < 32; ++y) {
            ASSERT_EQ(At(x, y), At(13, y)) << "column " << x << ", row " << y;
        }
    }
}

TEST_F(CapsuleSheetTest, OutlineRowsRunExactlyOverTheirExtents) {
    struct Run {
        int row, from, to;
        QRgb colour;
    };
    for (const Run& run :
         {Run{3, 11, 112, qRgb(131, 131, 195)}, Run{24, 10, 113, qRgb(88, 88, 174)}}) {
        for (int x = run.from; x <= run.to; ++x) {
            ASSERT_EQ(At(x, run.row), run.colour) << "row " << run.row << ", x " << x;
        }
        EXPECT_NE(At(run.from - 1, run.row), run.colour) << "row " << run.row;
        EXPECT_NE(At(run.to + 1, run.row), run.colour) << "row " << run.row;
    }
}

TEST_F(CapsuleSheetTest, RoundedEndsTouchTheirOuterColumnsOnTheirRows) {
    struct End {
        int x, firstRow, lastRow, outside;
    };
    for (const End& end : {End{3, 11, 16, 2}, End{120, 11, 17, 121}}) {
        for (int y = 3; y <= 24; ++y) {
            const bool touches = y >= end.firstRow && y <= end.lastRow;
            EXPECT_EQ(IsEndOutline(At(end.x, y)), touches)
                << "x " << end.x << ", row " << y << ": " << Describe(At(end.x, y));
            // Nothing of the outline lies outside it.
            EXPECT_GT(qRed(At(end.outside, y)), 140) << "x " << end.outside << ", row " << y;
        }
    }
    // The rounded ends' outline is deep blue-violet on every row between the
    // straight runs: the first and last outline pixel of each row.
    for (int y = 4; y <= 23; ++y) {
        int left = 0;
        while (!IsEndOutline(At(left, y)) && left < 40) {
            ++left;
        }
        int right = 127;
        while (!IsEndOutline(At(right, y)) && right > 88) {
            --right;
        }
        EXPECT_LT(left, 12) << "row " << y;
        EXPECT_GT(right, 111) << "row " << y;
        // Inside the outline the capsule is lighter than its rim.
        EXPECT_GT(qRed(At(left + 3, y)), qRed(At(left, y)) + 20) << "row " << y;
        EXPECT_GT(qRed(At(right - 3, y)), qRed(At(right, y)) + 20) << "row " << y;
    }
}

TEST_F(CapsuleSheetTest, GroovesByRow) {
    const std::vector<RowColour> dark = {
        {4, qRgb(112, 112, 165)},     {6, qRgb(154, 154, 185)},     {7, qRgb(214, 214, 214)},
        {8, qRgb(214, 214, 214)},     {10, qRgb(187, 187, 191), 3}, {14, qRgb(187, 187, 191), 3},
        {18, qRgb(187, 187, 191), 3}, {23, qRgb(95, 95, 154)},
    };
    const std::vector<RowColour> bright = {
        {4, qRgb(188, 188, 243)},  {6, qRgb(231, 231, 255)},  {7, qRgb(255, 255, 255)},
        {12, qRgb(255, 255, 255)}, {18, qRgb(255, 255, 255)}, {19, qRgb(250, 250, 255)},
        {23, qRgb(174, 174, 234)},
    };
    for (int column : {31, 93}) {
        for (const RowColour& r : dark) {
            EXPECT_TRUE(Near(At(column, r.row), r.colour, r.tolerance))
                << "dark column " << column << ", row " << r.row << ": "
                << Describe(At(column, r.row));
        }
    }
    for (int column : {32, 94}) {
        for (const RowColour& r : bright) {
            EXPECT_EQ(At(column, r.row), r.colour) << "bright column " << column << ", row "
                                                   << r.row << ": " << Describe(At(column, r.row));
        }
        // White all the way down rows 7-18.
        for (int y = 7; y <= 18; ++y) {
            EXPECT_EQ(At(column, y), qRgb(255, 255, 255)) << "column " << column << ", row " << y;
        }
    }
    // Both grooves are the same engraving, and they span rows 4-23 only:
    // rows 2-3 and 24 carry the bar's own rows there.
    for (int y = 4; y <= 23; ++y) {
        EXPECT_EQ(At(31, y), At(93, y)) << "row " << y;
        EXPECT_EQ(At(32, y), At(94, y)) << "row " << y;
    }
    for (int y : {2, 3, 24}) {
        EXPECT_EQ(At(31, y), At(kMiddle, y)) << "row " << y;
    }
}

TEST_F(CapsuleSheetTest, HighlightBandIsPureWhiteAlongTheBar) {
    for (int x = 11; x <= 109; ++x) {
        if (x == 31 || x == 93) {
            continue;  // the grooves' dark columns cross the band
        }
        EXPECT_EQ(At(x, 7), qRgb(255, 255, 255)) << "row 7, x " << x;
        EXPECT_EQ(At(x, 8), qRgb(255, 255, 255)) << "row 8, x " << x;
    }
    EXPECT_EQ(At(10, 8), qRgb(255, 255, 255));
    // It fades before the rounded right end.
    EXPECT_NE(At(116, 7), qRgb(255, 255, 255));
}

TEST_F(CapsuleSheetTest, StippleOnEveryFifthColumnFromColumn32) {
    for (int x = 37; x <= 92; x += 5) {
        EXPECT_EQ(At(x, 9), qRgb(255, 255, 255)) << "row 9, x " << x;
        EXPECT_EQ(At(x, 25), qRgb(181, 181, 194)) << "row 25, x " << x;
        EXPECT_EQ(At(x - 1, 9), qRgb(233, 233, 243)) << "row 9, x " << x - 1;
        EXPECT_EQ(At(x - 1, 25), qRgb(167, 167, 190)) << "row 25, x " << x - 1;
        // On the other rows of the bar it is faint: lighter by a few levels.
        for (int y = 4; y <= 23; ++y) {
            const int lift = qRed(At(x, y)) - qRed(At(x - 1, y));
            if (y == 7 || y == 8 || y == 9) {
                continue;
            }
            EXPECT_GE(lift, 1) << "x " << x << ", row " << y;
            EXPECT_LE(lift, 6) << "x " << x << ", row " << y;
        }
        // The lit face carries the same stipple.
        EXPECT_EQ(At(x, 32 + 25), qRgb(181, 181, 194)) << "hot row 25, x " << x;
        EXPECT_GT(qBlue(At(x, 32 + 9)), qBlue(At(x - 1, 32 + 9))) << "hot row 9, x " << x;
    }
    EXPECT_EQ(At(32, 25), qRgb(181, 181, 194));
    // No stipple left of column 32.
    EXPECT_EQ(At(27, 25), qRgb(167, 167, 190));
    EXPECT_EQ(At(27, 9), qRgb(233, 233, 243));
}

TEST_F(CapsuleSheetTest, HotFaceRows) {
    const std::vector<RowColour> rows = {
        {0, qRgb(251, 251, 251)},  {1, qRgb(250, 250, 250)},     {2, qRgb(255, 171, 178)},
        {3, qRgb(163, 99, 147)},   {4, qRgb(191, 115, 155)},     {5, qRgb(217, 131, 162)},
        {6, qRgb(243, 147, 170)},  {7, qRgb(255, 192, 192)},     {8, qRgb(255, 192, 192)},
        {9, qRgb(255, 175, 183)},  {18, qRgb(255, 172, 174), 2}, {19, qRgb(255, 161, 169)},
        {20, qRgb(252, 152, 166)}, {21, qRgb(230, 138, 161)},    {22, qRgb(202, 122, 154)},
        {23, qRgb(170, 102, 147)}, {24, qRgb(110, 66, 131)},     {25, qRgb(167, 167, 190)},
        {26, qRgb(204, 204, 204)}, {31, qRgb(229, 229, 229)},
    };
    for (const RowColour& r : rows) {
        EXPECT_TRUE(Near(At(kMiddle, 32 + r.row), r.colour, r.tolerance))
            << "hot row " << r.row << ": " << Describe(At(kMiddle, 32 + r.row)) << ", want "
            << Describe(r.colour);
    }
    // Rows 9-18 pink, settling from (255,175,183) towards (255,172,174).
    for (int row = 10; row <= 18; ++row) {
        const QRgb c = At(kMiddle, 32 + row);
        EXPECT_EQ(qRed(c), 255) << "hot row " << row;
        EXPECT_LE(qBlue(c), qBlue(At(kMiddle, 32 + row - 1))) << "hot row " << row;
    }
    // Ground and shadow rows are those of the unlit face, so a lit face sits
    // exactly in place of an unlit one.
    for (int row : {0, 1, 25, 26, 27, 28, 29, 30, 31}) {
        EXPECT_EQ(At(kMiddle, 32 + row), At(kMiddle, row)) << "row " << row;
    }
    // Lighter first column, darker last column.
    for (int row = 9; row <= 18; ++row) {
        EXPECT_EQ(At(32, 32 + row), qRgb(255, 192, 192)) << "first column, hot row " << row;
    }
    for (int row = 10; row <= 16; ++row) {
        EXPECT_TRUE(Near(At(93, 32 + row), qRgb(233, 141, 144), 3))
            << "last column, hot row " << row << ": " << Describe(At(93, 32 + row));
    }
}

TEST_F(CapsuleSheetTest, BottomHalfOutsideTheHotFaceIsBlack) {
    for (int y = 32; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            if (x >= 32 && x <= 93) {
                continue;
            }
            ASSERT_EQ(At(x, y), qRgb(0, 0, 0)) << "x " << x << ", y " << y;
        }
    }
}

TEST_F(CapsuleSheetTest, ShadowAndGroundRowsRunStraightUnderAndOverTheBar) {
    for (int x = 10; x <= 113; ++x) {
        for (int y = 25; y <= 31; ++y) {
            if (y == 25 && IsStipple(x)) {
                continue;
            }
            ASSERT_EQ(At(x, y), At(kMiddle, y)) << "shadow row " << y << ", x " << x;
        }
    }
    for (int x = 11; x <= 112; ++x) {
        for (int y = 0; y <= 2; ++y) {
            ASSERT_EQ(At(x, y), At(kMiddle, y)) << "row " << y << ", x " << x;
        }
    }
}

TEST_F(CapsuleSheetTest, HaloAroundTheEnds) {
    for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 31}, {127, 31}}) {
        EXPECT_EQ(At(x, y), qRgb(254, 254, 254)) << "corner " << x << "," << y;
    }
    // Darkest right beside the ends, lightening outwards; a neutral grey.
    for (int y = 11; y <= 16; ++y) {
        EXPECT_TRUE(Near(At(2, y), qRgb(218, 218, 218), 6)) << "row " << y << Describe(At(2, y));
        EXPECT_TRUE(IsNeutralGrey(At(2, y)));
        EXPECT_LT(qRed(At(2, y)), qRed(At(1, y)));
        EXPECT_LT(qRed(At(1, y)), qRed(At(0, y)));
        EXPECT_TRUE(Near(At(121, y), qRgb(218, 218, 218), 6))
            << "row " << y << Describe(At(121, y));
        for (int x = 121; x < 127; ++x) {
            EXPECT_TRUE(IsNeutralGrey(At(x, y)));
            EXPECT_LT(qRed(At(x, y)), qRed(At(x + 1, y))) << "x " << x << ", row " << y;
        }
    }
    // The right cap's columns 122-125 are ground on every row.
    for (int x = 122; x <= 125; ++x) {
        for (int y = 0; y < 32; ++y) {
            EXPECT_TRUE(IsNeutralGrey(At(x, y))) << "x " << x << ", row " << y;
            EXPECT_GE(qRed(At(x, y)), 200) << "x " << x << ", row " << y;
        }
    }
}

}  // namespace
