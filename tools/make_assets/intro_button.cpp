// IntroButtonPicture: a 62 x 22 picture of the toolbar's first button face
// with its caption "日記を書く" in bold black pixel lettering.

#include <array>
#include <string_view>

#include "tools/make_assets/paint_math.h"
#include "tools/make_assets/pictures.h"

namespace {

using paint::Rgb;

// The caption must fit this size too: its widest reach is x 58 (the last glyph starts at 48 and is
// 11 columns wide), its lowest row 16.
constexpr int kWidth = 62;
constexpr int kHeight = 22;

// One colour per picture row, indexed by y. A missing entry would still compile and leave the last
// row at Rgb's default, so keep the list in step with kHeight.
constexpr std::array<Rgb, kHeight> kRows = {{
    {128, 128, 192},  // 0 border
    {159, 159, 207},  // 1
    {175, 175, 208},  // 2
    {192, 192, 224},  // 3
    {255, 255, 255},  // 4
    {255, 255, 255},  // 5
    {239, 239, 240},  // 6
    {224, 224, 239},  // 7
    {224, 224, 239},  // 8
    {224, 224, 239},  // 9
    {224, 224, 224},  // 10
    {224, 224, 224},  // 11
    {224, 224, 224},  // 12
    {224, 224, 224},  // 13
    {224, 224, 224},  // 14
    {224, 224, 224},  // 15
    {208, 208, 224},  // 16
    {200, 200, 216},  // 17
    {191, 191, 208},  // 18
    {160, 160, 207},  // 19
    {143, 143, 192},  // 20
    {95, 95, 175},    // 21 border
}};

// The first column catches the light; the last one is in shade.
Rgb FirstColumn(int y) {
    // The white run starts on row 4, where the face itself is already white, and carries that on
    // down to row 16.
    if (y >= 4 && y <= 16) {
        return paint::kWhite;
    }
    if (y == 0 || y == kHeight - 1) {
        return kRows[y];
    }
    // About a third of the way to white: on row 1 a red of 159 becomes roughly 193.
    return paint::Mix(kRows[y], paint::kWhite, 0.35);
}

// Both side columns keep the border colour on rows 0 and 21, so the top and bottom lines run
// unbroken across the full width.
Rgb LastColumn(int y) {
    if (y >= 8 && y <= 14) {
        return paint::Grey(191);
    }
    if (y == 0 || y == kHeight - 1) {
        return kRows[y];
    }
    // On rows 7 and 15 this takes 224 to about 193, so red and green meet the flat grey 191 of
    // rows 8..14 almost without a step.
    return paint::Scale(kRows[y], 0.86);
}

// Added to the face colour at every fifth pixel of rows 1 and 20, just inside the border.
constexpr double kStippleLift = 14;

// The caption, drawn by hand on a 12-row grid: two-pixel vertical strokes
// and one-pixel horizontal ones, so every character stays open and legible at
// its natural size. '#' is ink.
struct Glyph {
    // Counts blank columns as well: the first glyph has left 1, but its ink starts at x 2.
    int left;  // x of the glyph's first column in the picture
    // Exactly 12 strings; any other character than '#' lets the button face show through.
    std::array<std::string_view, 12> rows;
};

// The 12 glyph rows land on picture rows 5..16.
constexpr int kCaptionTop = 5;

constexpr std::array<Glyph, 5> kCaption = {{
    {1,
     {
         // 日
         "..........",
         ".#########",
         ".##.....##",
         ".##.....##",
         ".##.....##",
         ".##.....##",
         ".#########",
         ".##.....##",
         ".##.....##",
         ".##.....##",
         ".##.....##",
         ".#########",
     }},
    {13,
     {
         // 記
         ".##........",
         "####.######",
         ".........##",
         "###......##",
         ".........##",
         "###..######",
         ".....##....",
         "####.##....",
         "#..#.##....",
         "#..#.##..##",
         "####.##..##",
         "......####.",
     }},
    {25,
     {
         // を
         "....##.....",
         ".#######...",
         "...##......",
         "...##......",
         "..##.###...",
         "..###..#.##",
         ".##...####.",
         "##...##.#..",
         "....##.....",
         "...##......",
         "...##......",
         "....######.",
     }},
    {36,
     {
         // 書
         ".....##....",
         ".#########.",
         ".....##..##",
         "###########",
         ".....##..##",
         ".#########.",
         "###########",
         ".##.....##.",
         ".#########.",
         ".##.....##.",
         ".#########.",
         "...........",
     }},
    {48,
     {
         // く
         ".......##..",
         "......##...",
         ".....##....",
         "....##.....",
         "...##......",
         "..##.......",
         "..##.......",
         "...##......",
         "....##.....",
         ".....##....",
         "......##...",
         ".......##..",
     }},
}};

}  // namespace

QImage DrawIntroButton() {
    QImage picture = paint::NewPicture(kWidth, kHeight, paint::kWhite);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb c = kRows[y];
            // The side columns are tested first, so x 0, though divisible by 5, is never stippled;
            // the dots fall on x 5, 10 and so on to 60.
            if (x == 0) {
                c = FirstColumn(y);
            } else if (x == kWidth - 1) {
                c = LastColumn(y);
            } else if ((y == 1 || y == 20) && x % 5 == 0) {
                c = paint::Add(c, kStippleLift);
            }
            paint::Put(picture, x, y, c);
        }
    }
    // The lettering goes on after the whole face is painted, since its pixels replace what lies
    // beneath them.
    for (const Glyph& glyph : kCaption) {
        for (int row = 0; row < 12; ++row) {
            const std::string_view line = glyph.rows[row];
            // The string's own length sets the width, so glyphs may differ: the first has 10
            // columns, the others 11.
            for (int col = 0; col < static_cast<int>(line.size()); ++col) {
                if (line[col] == '#') {
                    paint::Put(picture, glyph.left + col, kCaptionTop + row, paint::kBlack);
                }
            }
        }
    }
    return picture;
}
