// FrameSheet: the bands, the page and the regions the new entry window cuts
// its frame from.

#include <gtest/gtest.h>

#include <vector>

#include "tests/skin/picture_files.h"

namespace {

class FrameSheetTest : public PictureTest {
  protected:
    FrameSheetTest() : PictureTest(QStringLiteral("frame_sheet.png"), {151, 138}) {}
};

constexpr QRgb kWhite = qRgb(255, 255, 255);

int Brightness(QRgb c) {
    return qRed(c) + qGreen(c) + qBlue(c);
}

TEST_F(FrameSheetTest, PageIsPureWhite) {
    for (int y = 28; y <= 122; ++y) {
        for (int x = 16; x <= 134; ++x) {
            ASSERT_EQ(At(x, y), kWhite) << "x " << x << ", y " << y;
        }
    }
    // It ends there: the rim above, the lip below, the side bands beside it.
    for (int x = 16; x <= 134; ++x) {
        EXPECT_NE(At(x, 27), kWhite) << "x " << x;
        EXPECT_NE(At(x, 123), kWhite) << "x " << x;
    }
    for (int y = 28; y <= 122; ++y) {
        EXPECT_NE(At(15, y), kWhite) << "y " << y;
        EXPECT_NE(At(135, y), kWhite) << "y " << y;
    }
}

TEST_F(FrameSheetTest, TiledEdgesAreTheSameInEveryColumn) {
    struct Strip {
        const char* name;
        int firstRow, lastRow;
    };
    // Top edge (21, 0, 100, 28) and bottom edge (21, 122, 100, 15).
    for (const Strip& strip : {Strip{"top edge", 0, 27}, Strip{"bottom edge", 122, 136}}) {
        for (int x = 22; x <= 120; ++x) {
            for (int y = strip.firstRow; y <= strip.lastRow; ++y) {
                ASSERT_EQ(At(x, y), At(21, y)) << strip.name << ": x " << x << ", y " << y;
            }
        }
    }
    EXPECT_EQ(At(21, 122), kWhite);  // the bottom edge's one row of page
}

TEST_F(FrameSheetTest, RegionsJoinWithoutASeam) {
    // Across the window the corners sit beside the tiled edges, and the
    // stretched side edges end where the lower corners begin: the columns
    // and rows that meet there must carry the same colours.
    struct Join {
        const char* name;
        int columnA, columnB, firstRow, lastRow;
    };
    const Join columnJoins[] = {
        {"top-left corner | top edge", 20, 21, 0, 27},
        {"top edge | top-right corner", 120, 130, 0, 27},
        {"bottom-left corner | bottom edge", 20, 21, 122, 136},
        {"bottom edge | bottom-right corner", 120, 122, 122, 136},
    };
    for (const Join& j : columnJoins) {
        for (int y = j.firstRow; y <= j.lastRow; ++y) {
            EXPECT_EQ(At(j.columnA, y), At(j.columnB, y)) << j.name << ", row " << y;
        }
    }
    // The right edge's last row (112) and the bottom-right corner's first
    // band row (105); the left edge's last row and the bottom-left corner's
    // first row (114).
    for (int x = 135; x <= 150; ++x) {
        EXPECT_EQ(At(x, 112), At(x, 105)) << "right band, x " << x;
    }
    for (int x = 0; x <= 15; ++x) {
        EXPECT_EQ(At(x, 112), At(x, 114)) << "left band, x " << x;
    }
}

TEST_F(FrameSheetTest, TitleBandRows) {
    struct RowColour {
        int row;
        QRgb colour;
    };
    const std::vector<RowColour> rows = {
        {0, qRgb(126, 165, 203)},  {4, qRgb(129, 175, 221)},  {6, qRgb(150, 198, 245)},
        {7, qRgb(153, 201, 249)},  {8, qRgb(140, 188, 237)},  {12, qRgb(131, 180, 229)},
        {18, qRgb(228, 228, 228)}, {26, qRgb(203, 203, 203)}, {27, qRgb(203, 203, 203)},
    };
    for (const RowColour& r : rows) {
        for (int x : {21, 70, 120}) {
            EXPECT_EQ(At(x, r.row), r.colour)
                << "row " << r.row << ", x " << x << ": " << Describe(At(x, r.row));
        }
    }
    // Rows 0-4 deepen, rows 8-12 darken, rows 13-16 lighten towards the rim,
    // and the rim darkens from row 18 to row 26.
    for (int y = 1; y <= 4; ++y) {
        EXPECT_GT(qBlue(At(70, y)), qBlue(At(70, y - 1))) << "row " << y;
    }
    for (int y = 9; y <= 12; ++y) {
        EXPECT_LT(Brightness(At(70, y)), Brightness(At(70, y - 1))) << "row " << y;
    }
    for (int y = 13; y <= 16; ++y) {
        EXPECT_GT(Brightness(At(70, y)), Brightness(At(70, y - 1))) << "row " << y;
    }
    for (int y = 19; y <= 26; ++y) {
        EXPECT_LT(qRed(At(70, y)), qRed(At(70, y - 1))) << "row " << y;
        EXPECT_TRUE(IsNeutralGrey(At(70, y))) << "row " << y;
    }
}

TEST_F(FrameSheetTest, HighlightLineWithItsGlintAndItsFadingEnd) {
    // The glint: pure white at x 8-12 on rows 6-7 and x 9-11 on row 8.
    for (int x = 8; x <= 12; ++x) {
        EXPECT_EQ(At(x, 6), kWhite) << "row 6, x " << x;
        EXPECT_EQ(At(x, 7), kWhite) << "row 7, x " << x;
    }
    for (int x = 9; x <= 11; ++x) {
        EXPECT_EQ(At(x, 8), kWhite) << "row 8, x " << x;
    }
    // It blurs into the line: the pixels around it are lighter than the line
    // further on but not white.
    for (auto [x, y] : {std::pair{7, 6}, {13, 7}, {14, 6}, {8, 8}, {12, 8}, {10, 9}, {10, 5}}) {
        EXPECT_NE(At(x, y), kWhite) << x << "," << y;
        EXPECT_GT(Brightness(At(x, y)), Brightness(At(40, y))) << x << "," << y;
    }
    // The line starts at x 7 and fades out near x 137.
    EXPECT_GT(Brightness(At(7, 7)), Brightness(At(3, 7)));
    for (int x = 128; x <= 140; ++x) {
        EXPECT_LE(Brightness(At(x, 6)), Brightness(At(x - 1, 6))) << "row 6, x " << x;
    }
    EXPECT_LT(Brightness(At(138, 6)), Brightness(qRgb(150, 198, 245)) - 20);
}

TEST_F(FrameSheetTest, SideBandsAreShadedLikeTubes) {
    struct BandRow {
        int row;
        QRgb edge, middle;
    };
    const BandRow rows[] = {
        {53, qRgb(163, 184, 204), qRgb(178, 204, 229)},
        {112, qRgb(203, 203, 204), qRgb(227, 228, 229)},
    };
    for (const BandRow& r : rows) {
        for (int x : {0, 15, 135, 150}) {
            EXPECT_EQ(At(x, r.row), r.edge)
                << "row " << r.row << ", edge x " << x << ": " << Describe(At(x, r.row));
        }
        for (int x : {8, 142}) {
            EXPECT_EQ(At(x, r.row), r.middle)
                << "row " << r.row << ", middle x " << x << ": " << Describe(At(x, r.row));
        }
    }
    // Every row from below the rim to the lip: lightest in the middle,
    // darkening towards both edges.
    for (int y = 28; y <= 122; ++y) {
        for (auto [middle, left, right] : {std::tuple{8, 0, 15}, {142, 135, 150}}) {
            for (int x = middle; x > left; --x) {
                EXPECT_GE(Brightness(At(x, y)), Brightness(At(x - 1, y))) << x << "," << y;
            }
            for (int x = middle; x < right; ++x) {
                EXPECT_GE(Brightness(At(x, y)), Brightness(At(x + 1, y))) << x << "," << y;
            }
        }
    }
    // Blue near the top, grey near the bottom.
    EXPECT_GT(qBlue(At(8, 40)) - qRed(At(8, 40)), 40);
    EXPECT_LT(qBlue(At(8, 120)) - qRed(At(8, 120)), 4);
}

TEST_F(FrameSheetTest, LowerLipAndBottomBand) {
    EXPECT_EQ(At(70, 123), qRgb(126, 165, 204));
    EXPECT_EQ(At(70, 128), qRgb(154, 199, 244));
    for (int y = 124; y <= 128; ++y) {
        EXPECT_GT(Brightness(At(70, y)), Brightness(At(70, y - 1))) << "row " << y;
    }
    for (int x = 130; x <= 135; ++x) {
        EXPECT_EQ(At(x, 126), kWhite) << "glint row 126, x " << x;
        EXPECT_EQ(At(x, 127), kWhite) << "glint row 127, x " << x;
    }
    for (int x = 0; x < 151; ++x) {
        EXPECT_EQ(At(x, 130), qRgb(229, 229, 229)) << "x " << x;
        EXPECT_EQ(At(x, 136), qRgb(204, 204, 204)) << "x " << x;
        EXPECT_EQ(At(x, 137), qRgb(204, 204, 204)) << "x " << x;
    }
}

TEST_F(FrameSheetTest, RimAndLipHaveRoundedEnds) {
    // Both bars run from about x 10 to x 140: solid in the middle of their
    // rows, blending into the side bands at their rounded ends.
    for (auto [row, solid] : {std::pair{22, qRgb(216, 216, 216)}, {125, At(70, 125)}}) {
        EXPECT_EQ(At(12, row), solid) << "row " << row;
        EXPECT_EQ(At(138, row), solid) << "row " << row;
        EXPECT_NE(At(6, row), solid) << "row " << row;
        EXPECT_NE(At(145, row), solid) << "row " << row;
    }
    // The rim's corners are cut round: its first row does not reach x 11.
    EXPECT_NE(At(11, 17), At(70, 17));
    EXPECT_NE(At(139, 17), At(70, 17));
}

}  // namespace
