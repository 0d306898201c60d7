// Frame, field bars and row origin of the new entry window, drawn from
// coded sheets: every pixel of a coded sheet names its own column and row,
// so each window pixel tells exactly which sheet pixel was copied there.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "entry_window/entry_drawing.h"
#include "shell/drawing_surface.h"
#include "shell/round_half_even.h"

namespace {

constexpr int kCodeBlue = 77;

QImage CodedSheet(int w, int h) {
    QImage sheet(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            sheet.setPixel(x, y, qRgb(x, y, kCodeBlue));
        }
    }
    return sheet;
}

struct Source {
    int x = -1;
    int y = -1;
};

// The sheet pixel a window pixel came from, or (-1, -1) for a pixel that no
// copy reached.
Source SourceAt(const DrawingSurface& s, int x, int y) {
    const QRgb c = s.PixelAt(x, y);
    if (qBlue(c) != kCodeBlue) {
        return {};
    }
    return {qRed(c), qGreen(c)};
}

bool IsWhite(const DrawingSurface& s, int x, int y) {
    return (s.PixelAt(x, y) & 0xFFFFFF) == 0xFFFFFF;
}

struct WindowSize {
    int w;
    int h;
    friend void PrintTo(const WindowSize& s, std::ostream* os) { *os << s.w << " x " << s.h; }
};

class FrameTest : public ::testing::TestWithParam<WindowSize> {};

TEST_P(FrameTest, EveryRegionLandsWhereItBelongs) {
    const auto [w, h] = GetParam();
    DrawingSurface s;
    s.resize(w, h);
    DrawEntryFrame(s, CodedSheet(151, 138), w, h);

    int mismatches = 0;
    auto expect = [&](int x, int y, int sx, int sy) {
        const Source got = SourceAt(s, x, y);
        if (got.x != sx || got.y != sy) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << "window (" << x << "," << y << ") holds sheet (" << got.x << ","
                              << got.y << "), expected (" << sx << "," << sy << ")";
            }
        }
    };

    // Top-left corner, top edge tiles from column 21 every 100 columns, and
    // the top-right corner over the last tile.
    for (int y = 0; y < 53; ++y) {
        for (int x = 0; x < 21; ++x) {
            expect(x, y, x, y);
        }
        for (int x = w - 21; x < w; ++x) {
            expect(x, y, 130 + x - (w - 21), y);
        }
    }
    for (int y = 0; y < 28; ++y) {
        for (int x = 21; x < w - 21; ++x) {
            expect(x, y, 21 + (x - 21) % 100, y);
        }
    }
    // Bottom edge tiles, bottom-left and bottom-right corners.
    for (int y = h - 15; y < h; ++y) {
        for (int x = 21; x < w - 29; ++x) {
            expect(x, y, 21 + (x - 21) % 100, 122 + y - (h - 15));
        }
    }
    for (int y = h - 23; y < h; ++y) {
        for (int x = 0; x < 21; ++x) {
            expect(x, y, x, 114 + y - (h - 23));
        }
    }
    for (int y = h - 32; y < h; ++y) {
        for (int x = w - 29; x < w; ++x) {
            expect(x, y, 122 + x - (w - 29), 105 + y - (h - 32));
        }
    }
    EXPECT_EQ(mismatches, 0);

    // Side edges: columns copied one to one, the 60 source rows stretched
    // over rows 53 to h - 24, in order, from the first source row to the
    // last.
    auto checkStretchedColumn = [&](int x, int sheetX, int lastRow) {
        int previous = 53;
        for (int y = 53; y <= lastRow; ++y) {
            const Source got = SourceAt(s, x, y);
            ASSERT_EQ(got.x, sheetX) << "row " << y;
            ASSERT_GE(got.y, previous) << "row " << y;
            ASSERT_LE(got.y, 112) << "row " << y;
            previous = got.y;
        }
    };
    for (int x = 0; x < 21; ++x) {
        checkStretchedColumn(x, x, h - 24);
    }
    // The bottom-right corner, drawn later, covers the right edge from
    // row h - 32 on.
    for (int x = w - 16; x < w; ++x) {
        checkStretchedColumn(x, 135 + x - (w - 16), h - 33);
    }
    EXPECT_EQ(SourceAt(s, 0, 53).y, 53);
    EXPECT_EQ(SourceAt(s, 0, h - 24).y, 112);

    // Between the edges nothing is drawn: the page is the window's white.
    for (int y = 28; y < h - 15; ++y) {
        for (int x = 21; x < w - 29; ++x) {
            if (y < 53 && x >= w - 21) {
                continue;
            }
            ASSERT_TRUE(IsWhite(s, x, y)) << "(" << x << "," << y << ")";
        }
    }
}

// 548 x 435 is the window's own size; the others show that each region
// keeps its place relative to the nearer border.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameTest,
                         ::testing::Values(WindowSize{548, 435}, WindowSize{321, 200},
                                           WindowSize{137, 150}),
                         [](const auto& info) {
                             return "W" + std::to_string(info.param.w) + "H" +
                                    std::to_string(info.param.h);
                         });

TEST(FrameTest, TilesStartAt21StepsOf100UpToTheRightSide) {
    // A sheet whose top edge changes from column to column shows where each
    // tile starts: sheet column 21 recurs exactly at the tile starts.
    DrawingSurface s;
    s.resize(548, 435);
    DrawEntryFrame(s, CodedSheet(151, 138), 548, 435);
    std::vector<int> starts;
    for (int x = 0; x < 548; ++x) {
        if (SourceAt(s, x, 0).x == 21) {
            starts.push_back(x);
        }
    }
    EXPECT_EQ(starts, (std::vector<int>{21, 121, 221, 321, 421, 521}));
    // Sheet column 135 on window column 532, sheet row 122 on window row 420.
    EXPECT_EQ(SourceAt(s, 532, 10).x, 135);
    EXPECT_EQ(SourceAt(s, 532, 420).x, 135);
    EXPECT_EQ(SourceAt(s, 200, 420).y, 122);
    EXPECT_EQ(SourceAt(s, 10, 420).y, 122);
}

TEST(FieldBarTest, LabelPartRailAndCapAreCopiedAndDrawnInPlace) {
    constexpr int left = 32;
    constexpr int top = 48;
    constexpr int right = 516;
    DrawingSurface s;
    s.resize(548, 120);
    // No label: the text is checked on its own.
    DrawFieldBar(s, CodedSheet(128, 64), left, top, right, QString());

    for (int y = 0; y < 32; ++y) {
        // Label end, one to one.
        for (int x = 0; x < 13; ++x) {
            const Source got = SourceAt(s, left + x, top + y);
            ASSERT_EQ(got.x, x);
            ASSERT_EQ(got.y, y);
        }
        // Two slices stretched from 18 to 19 columns, each with its last
        // column covered by the next copy: source columns from 13 on, in
        // order, none skipped, reaching at least column 29.
        for (int start : {left + 13, left + 31}) {
            const int end = start == left + 13 ? left + 30 : left + 48;
            int previous = 13;
            for (int x = start; x <= end; ++x) {
                const Source got = SourceAt(s, x, top + y);
                ASSERT_GE(got.x, previous) << x;
                ASSERT_LE(got.x - previous, 1) << x;
                ASSERT_LE(got.x, 30) << x;
                ASSERT_EQ(got.y, y);
                previous = got.x;
            }
            EXPECT_EQ(SourceAt(s, start, top + y).x, 13);
            EXPECT_GE(previous, 29);
        }
        // The slice with divider, one to one, ending in the dark column 31 at
        // left + 67; the later copies win the overlapping columns.
        for (int x = 0; x < 19; ++x) {
            const Source got = SourceAt(s, left + 49 + x, top + y);
            ASSERT_EQ(got.x, 13 + x);
            ASSERT_EQ(got.y, y);
        }
        EXPECT_EQ(SourceAt(s, left + 31, top + y).x, 13);
        // Right cap, one to one, up to column right - 1.
        for (int x = 0; x < 32; ++x) {
            const Source got = SourceAt(s, right - 32 + x, top + y);
            ASSERT_EQ(got.x, 94 + x);
            ASSERT_EQ(got.y, y);
        }
        ASSERT_TRUE(IsWhite(s, right, top + y));
        ASSERT_TRUE(IsWhite(s, left - 1, top + y));
    }

    // The 13 rail lines run from left + 68 to right - 33.
    const struct {
        int row;
        QRgb colour;
    } rails[] = {
        {2, qRgb(227, 227, 237)},  {3, qRgb(131, 131, 195)},  {4, qRgb(188, 188, 195)},
        {5, qRgb(188, 188, 243)},  {23, qRgb(95, 95, 154)},   {24, qRgb(88, 88, 174)},
        {25, qRgb(167, 167, 190)}, {26, qRgb(204, 204, 204)}, {27, qRgb(210, 210, 210)},
        {28, qRgb(216, 216, 216)}, {29, qRgb(222, 222, 222)}, {30, qRgb(226, 226, 226)},
        {31, qRgb(229, 229, 229)},
    };
    std::vector<bool> railRow(32, false);
    for (const auto& rail : rails) {
        railRow[rail.row] = true;
        for (int x = left + 68; x <= right - 33; ++x) {
            ASSERT_EQ(s.PixelAt(x, top + rail.row) & 0xFFFFFF, rail.colour & 0xFFFFFF)
                << "rail row " << rail.row << " column " << x;
        }
    }
    // The rail's other rows stay white: the open middle of the bar.
    for (int y = 0; y < 32; ++y) {
        if (railRow[y]) {
            continue;
        }
        for (int x = left + 68; x <= right - 33; ++x) {
            ASSERT_TRUE(IsWhite(s, x, top + y)) << "(" << x << "," << top + y << ")";
        }
    }
}

TEST(FieldTextTest, LeavesGothicNinePointsRegularBlack) {
    DrawingSurface s;
    s.resize(200, 40);
    s.SetFontName(kArialFont);
    s.SetFontSize(12);
    s.SetFontBold(true);
    s.SetForeColor(Qt::white);
    DrawFieldText(s, 10, 0, QStringLiteral("DATE"));
    EXPECT_EQ(s.FontName(), kGothicFont);
    EXPECT_DOUBLE_EQ(s.FontSize(), 9);
    EXPECT_FALSE(s.FontBold());
    EXPECT_EQ(s.ForeColor(), QColor(Qt::black));
}

TEST(FieldTextTest, TextIsArialBoldCentredInTheBar) {
    // Reference: the same text drawn with its pen placed by hand.
    for (const QString& text : {QStringLiteral("TITLE"), QStringLiteral("2003/05/14")}) {
        DrawingSurface got;
        got.resize(200, 60);
        DrawFieldText(got, 13, 20, text);

        DrawingSurface want;
        want.resize(200, 60);
        want.SetFontName(kArialFont);
        want.SetFontSize(9);
        want.SetFontBold(true);
        want.SetPen(13, 20 + (24.0 - want.MeasureHeight(text)) / 2.0 + 2.0);
        want.DrawString(text);
        EXPECT_EQ(got.Picture(), want.Picture()) << text.toStdString();

        // Black ink inside the bar's middle, clear of the rails.
        int inkTop = 60;
        int inkBottom = -1;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 200; ++x) {
                if ((got.PixelAt(x, y) & 0xFFFFFF) == 0) {
                    inkTop = std::min(inkTop, y);
                    inkBottom = std::max(inkBottom, y);
                }
            }
        }
        EXPECT_GE(inkTop, 20 + 6) << text.toStdString();
        EXPECT_LE(inkBottom, 20 + 22) << text.toStdString();
    }
}

TEST(RowOriginTest, RoundsHalvesToEven) {
    const struct {
        double v;
        int rounded;
    } cases[] = {{180.0, 180}, {180.4, 180}, {180.5, 180}, {180.6, 181}, {181.5, 182},
                 {2.5, 2},     {3.5, 4},     {-0.5, 0},    {-1.5, -2},   {-2.5, -2}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.v), c.rounded) << c.v;
    }
}

TEST(RowOriginTest, CentresTheRowAbove16PixelsOfMargin) {
    const struct {
        int w, h, left, top;
    } cases[] = {
        {548, 435, 180, 387},  // the window's own size
        {549, 435, 180, 387},  // 180.5 goes down to the even 180
        {551, 400, 182, 352},  // 181.5 goes up to the even 182
        {550, 300, 181, 252},
    };
    for (const auto& c : cases) {
        const RowOrigin o = EntryButtonRowOrigin(c.w, c.h);
        EXPECT_EQ(o.left, c.left) << c.w;
        EXPECT_EQ(o.top, c.top) << c.h;
    }
}

}  // namespace
