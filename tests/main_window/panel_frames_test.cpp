/*
 * Checks the shaded frames and the captions of the main window's two panels by reading single
 * pixels of the painted window. The first two tests fix the three per-channel colour steps and
 * repaint; the third keeps the steps the window has after opening. Step i of a frame is white less
 * i times each channel's step, so the expected colours are worked out from the steps.
 */
#include <gtest/gtest.h>

#include "tests/main_window/main_window_fixture.h"

namespace {

// Step colour C(i) for panelSteps (10, 2, 2).
Rgb C(int i) {
    // At i = 20, the deepest step used here, red is 255 - 200 = 55; beyond i = 25 it would fall
    // below zero.
    return Rgb{255 - 10 * i, 255 - 2 * i, 255 - 2 * i};
}

const Rgb kWhite{255, 255, 255};

struct FramePixel {
    const char* what;
    int x, y;
    Rgb colour;
};

}  // namespace

TEST_F(MainWindowTest, PanelFramesShadeWithTheirColourSteps) {
    FrmMain& w = OpenWindow();  // 600 x 464
    // Caption bands darken one step a row from row 80, so row 90 is C(10). The five-pixel borders
    // start at step 2 and go up by five, but stop at 20: 2, 7, 12, 17, then 20 instead of 22.
    w.SetPanelSteps({10, 2, 2});
    w.PaintMainWindow();

    // List panel (0, 80)-(232, 459), preview panel (230, 80)-(600, 444).
    const FramePixel pixels[] = {
        {"list caption row 0", 150, 80, C(0)},
        {"list caption row 1", 150, 81, C(1)},
        {"list caption row 10", 150, 90, C(10)},
        {"list caption row 20", 150, 100, C(20)},
        {"list left border column 0", 0, 300, C(2)},
        {"list left border column 1", 1, 300, C(7)},
        {"list left border column 2", 2, 300, C(12)},
        {"list left border column 3", 3, 300, C(17)},
        {"list left border column 4", 4, 300, C(20)},
        {"list inside", 5, 300, kWhite},
        {"list right border inner edge", 228, 300, C(2)},
        {"list right border", 229, 300, C(7)},
        {"list bottom band row 459", 100, 459, C(2)},
        {"list bottom band row 460", 100, 460, C(7)},
        {"list bottom band row 461", 100, 461, C(12)},
        {"list bottom band row 462", 100, 462, C(17)},
        {"list bottom band row 463", 100, 463, C(20)},
        {"above list bottom band", 100, 458, kWhite},
        {"preview left border over the list's right border", 230, 300, C(2)},
        {"preview left border column 231", 231, 300, C(7)},
        {"preview left border column 232", 232, 300, C(12)},
        {"preview left border column 233", 233, 300, C(17)},
        {"preview left border column 234", 234, 300, C(20)},
        {"preview inside", 235, 300, kWhite},
        {"preview caption row 1", 400, 81, C(1)},
        {"preview caption row 15", 400, 95, C(15)},
        {"preview caption row 20", 400, 100, C(20)},
        {"preview right border column 596", 596, 300, C(2)},
        {"preview right border column 597", 597, 300, C(7)},
        {"preview right border column 599", 599, 300, C(17)},
        {"preview bottom band row 444", 400, 444, C(0)},
        {"preview bottom band row 445", 400, 445, C(1)},
        {"preview bottom band row 454", 400, 454, C(10)},
        {"preview bottom band row 463", 400, 463, C(19)},
        {"above preview bottom band", 400, 443, kWhite},
    };
    for (const FramePixel& p : pixels) {
        EXPECT_EQ(PixelOf(w, p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
    }
    // The darkest tint.
    EXPECT_EQ(C(20), (Rgb{55, 215, 215}));
}

TEST_F(MainWindowTest, EqualStepsGiveGreyFramesAndCaptionsStandInTheBands) {
    FrmMain& w = OpenWindow();
    w.SetPanelSteps({5, 5, 5});
    w.PaintMainWindow();
    // Column 4 is step 20, 255 - 20 * 5 = 155. Row 90 is step 10, 255 - 10 * 5 = 205.
    EXPECT_EQ(PixelOf(w, 4, 300), (Rgb{155, 155, 155}));
    EXPECT_EQ(PixelOf(w, 400, 90), (Rgb{205, 205, 205}));

    // Heavy black captions: "今までに書いた日記" from x 3, "Welcome" from x 233,
    // both in the caption band's rows 84 to 100.
    auto blackIn = [&w](int x0, int x1) {
        // Only pure black counts. The darkest frame colour here is grey 155, so the frames add
        // nothing to the number, and neither do softened glyph edges.
        int n = 0;
        for (int y = 84; y <= 100; ++y) {
            for (int x = x0; x <= x1; ++x) {
                n += PixelOf(w, x, y) == Rgb{0, 0, 0} ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GT(blackIn(3, 120), 50);
    EXPECT_GT(blackIn(233, 300), 30);
    // The strip left of the first caption and the gap between the two hold no black, so neither
    // text spills out of its place.
    EXPECT_EQ(blackIn(0, 2), 0);
    EXPECT_EQ(blackIn(121, 229), 0);
    // The left copy starts at x 3 (plus the first glyph's own bearing).
    int firstBlackColumn = -1;
    // The break leaves only the row loop; the column loop then ends by its own condition. If no
    // black is found the value stays -1 and fails the lower bound below.
    for (int x = 0; x <= 120 && firstBlackColumn < 0; ++x) {
        for (int y = 84; y <= 100; ++y) {
            if (PixelOf(w, x, y) == Rgb{0, 0, 0}) {
                firstBlackColumn = x;
                break;
            }
        }
    }
    EXPECT_GE(firstBlackColumn, 3);
    EXPECT_LE(firstBlackColumn, 6);
}

TEST_F(MainWindowTest, LoadDrawsPanelStepsFromTwoToTen) {
    FrmMain& w = OpenWindow();
    // Even the largest step keeps a channel in range at step 20: 255 - 20 * 10 = 55. The smallest
    // gives 215.
    for (int step : w.State().panelSteps) {
        EXPECT_GE(step, 2);
        EXPECT_LE(step, 10);
    }
    const auto& s = w.State().panelSteps;
    // The frames show the drawn tint: the list border's inner column is C(20).
    EXPECT_EQ(PixelOf(w, 4, 300), (Rgb{255 - 20 * s[0], 255 - 20 * s[1], 255 - 20 * s[2]}));
}
