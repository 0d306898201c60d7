/*
 * Checks what DrawingSurface draws, pixel by pixel, and the signals it sends. Coordinates come in
 * as doubles and are placed on whole pixels by the rule Place follows; lines, boxes and their
 * clipping are then judged by the set of inked pixels left on the picture. NumberedSheet gives
 * each source pixel a known colour, so a blit can be checked against the source position it must
 * have read. The later tests cover the picture kept across resizes, and shown windows whose
 * signals are caught with QSignalSpy.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <vector>

#include "tests/shell/surface_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

TEST(SurfacePlace, HalvesGoUpAndTenthsRound) {
    struct Case {
        double v;
        int placed;
    };
    // Place gives floor(v + 0.5), so halves go towards plus infinity: -1.5 becomes floor(-1.0) =
    // -1, while -1.6 becomes floor(-1.1) = -2. Results are held within 2^28 either way, which
    // leaves room to subtract two of them in an int.
    const Case cases[] = {
        {0, 0},      {2.5, 3},   {3.5, 4}, {-0.5, 0},       {-1.5, -1},
        {2.4999, 2}, {2.2, 2},   {2.6, 3}, {-1.2, -1},      {-1.6, -2},
        {-0.2, 0},   {59.5, 60}, {7.5, 8}, {1e12, 1 << 28}, {-1e12, -(1 << 28)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawingSurface::Place(c.v), c.placed) << c.v;
    }
    // NaN compares false with any bound, so limits alone would not settle it; the answer has to be
    // 0.
    EXPECT_EQ(DrawingSurface::Place(std::nan("")), 0);
}

TEST(SurfacePlace, StepsOfATenthOfFive) {
    // The panel frames step 0.2 pixel at a time: 21 steps cover 5 rows.
    std::vector<int> placed;
    for (int i = 0; i <= 20; ++i) {
        // No step lies nearer than 0.1 to a half, so narrowing to float cannot change a result:
        // 10.4 stays on 10 and 10.6 goes to 11. Rows 10 and 14 get three steps each, the rows
        // between them five.
        placed.push_back(DrawingSurface::Place(static_cast<float>(10 + i * 0.2)));
    }
    const std::vector<int> expected = {10, 10, 10, 11, 11, 11, 11, 11, 12, 12, 12,
                                       12, 12, 13, 13, 13, 13, 13, 14, 14, 14};
    EXPECT_EQ(placed, expected);
}

struct LineCase {
    const char* name;
    double x1, y1, x2, y2;
    Pixels expected;
};

TEST(SurfaceLine, LeavesTheSecondPointOutInEveryDirection) {
    // A line inks one pixel per step along its longer axis and rounds the other: from (0, 0) to
    // (5, 2), y runs 0, 0.4, 0.8, 1.2, 1.6 and gives rows 0, 0, 1, 1, 2. The ends are placed
    // first, so 1.5 to 4.5 becomes 2 to 5 and inks 2, 3, 4, while 3.4 and 2.6 both land on 3 and
    // ink nothing.
    const LineCase cases[] = {
        {"right", 2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {"left", 6, 5, 2, 5, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        {"down", 4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}}},
        {"up", 4, 4, 4, 1, {{4, 4}, {4, 3}, {4, 2}}},
        {"down-right", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}}},
        {"up-left", 4, 4, 1, 1, {{4, 4}, {3, 3}, {2, 2}}},
        {"up-right", 1, 4, 4, 1, {{1, 4}, {2, 3}, {3, 2}}},
        {"down-left", 4, 1, 1, 4, {{4, 1}, {3, 2}, {2, 3}}},
        {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {"shallow back", 5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {"steep up", 2, 5, 0, 0, {{2, 5}, {2, 4}, {1, 3}, {1, 2}, {0, 1}}},
        {"one step", 3, 3, 4, 3, {{3, 3}}},
        {"equal points", 3, 3, 3, 3, {}},
        {"half pixels", 1.5, 2.4, 4.5, 2.4, {{2, 2}, {3, 2}, {4, 2}}},
        {"equal once placed", 3.4, 3.4, 2.6, 2.6, {}},
    };
    for (const LineCase& c : cases) {
        SmallSurface s(20, 12);
        s->DrawLine(c.x1, c.y1, c.x2, c.y2, QColor(12, 34, 56));
        EXPECT_EQ(InkedPixels(*s), c.expected) << c.name;
        for (const auto& [x, y] : c.expected) {
            EXPECT_EQ(s->PixelAt(x, y), qRgb(12, 34, 56)) << c.name;
        }
    }
}

TEST(SurfaceLine, ClipsToThePicture) {
    SmallSurface s(20, 12);
    // The picture can be larger than the size asked for, so its edges are read from the picture
    // itself.
    const int w = s->Picture().width();
    const int h = s->Picture().height();
    s->DrawLine(-5, 3, w + 50, 3, Qt::red);
    s->DrawLine(-3, -3, 5, 5, Qt::blue);
    s->DrawLine(-1e9, h - 1, 1e9, h - 1, Qt::green);  // must not walk a billion steps
    s->DrawLine(w + 5, 0, w + 5, h, Qt::red);         // wholly outside
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(s->PixelAt(x, h - 1), qRgb(0, 255, 0)) << x;
        // The blue diagonal is drawn later and takes (3, 3) from the red row, so red is looked for
        // only past it.
        if (x > 3) {
            EXPECT_EQ(s->PixelAt(x, 3), qRgb(255, 0, 0)) << x;
        }
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s->PixelAt(i, i), qRgb(0, 0, 255)) << i;
    }
    EXPECT_EQ(s->PixelAt(5, 5), kWhite);
    // That is w red, w green and 5 blue pixels, less the one at (3, 3) that blue took from red.
    EXPECT_EQ(InkedPixels(*s).size(), size_t(2 * w + 4));
}

TEST(SurfaceLine, TenthPixelStepsFillFiveRows) {
    // 21 lines 0.2 pixel apart, as in a list panel's bottom band; later lines
    // paint over earlier ones on the same row.
    SmallSurface s(40, 30);
    // Line i runs from x = 4 - c to 30 + c on row 10 + c. Its number goes into the red channel, so
    // a pixel tells which line painted it last: i = 7, at 11.4, is the last on row 11 and leaves
    // 255 - 7 = 248.
    for (int i = 0; i <= 20; ++i) {
        const double c = i * 0.2;
        s->DrawLine(static_cast<float>(4 - c), static_cast<float>(10 + c),
                    static_cast<float>(30 + c), static_cast<float>(10 + c), QColor(255 - i, 0, 0));
    }
    std::set<int> rows;
    for (const auto& p : InkedPixels(*s)) {
        rows.insert(p.second);
    }
    EXPECT_EQ(rows, (std::set<int>{10, 11, 12, 13, 14}));
    // Last line on each row: i = 2, 7, 12, 17, 20.
    EXPECT_EQ(s->PixelAt(15, 10), qRgb(253, 0, 0));
    EXPECT_EQ(s->PixelAt(15, 11), qRgb(248, 0, 0));
    EXPECT_EQ(s->PixelAt(15, 12), qRgb(243, 0, 0));
    EXPECT_EQ(s->PixelAt(15, 13), qRgb(238, 0, 0));
    EXPECT_EQ(s->PixelAt(15, 14), qRgb(235, 0, 0));
    // Row 14 runs from Place(0) to Place(34) - 1.
    EXPECT_EQ(s->PixelAt(0, 14), qRgb(235, 0, 0));
    EXPECT_EQ(s->PixelAt(33, 14), qRgb(235, 0, 0));
    // The last line has c = 4 and ends at x = 34, which as its second point stays blank.
    EXPECT_EQ(s->PixelAt(34, 14), kWhite);
}

// Both corners are included, as in FillBox and unlike the end of a line.
Pixels Rect(int x1, int y1, int x2, int y2) {
    Pixels p;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            p.insert({x, y});
        }
    }
    return p;
}

TEST(SurfaceFillBox, CoversBothCornersInAnyOrder) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
        Pixels expected;
    };
    // Both corners are filled whichever comes first, so equal coordinates still give a row, a
    // column or a point. 1.5 and 3.4 are placed on 2 and 3, which makes a 2 x 2 box, and a box
    // ending at -1 misses the picture by one pixel.
    const Case cases[] = {
        {"top-left first", 2, 3, 5, 6, Rect(2, 3, 5, 6)},
        {"bottom-right first", 5, 6, 2, 3, Rect(2, 3, 5, 6)},
        {"top-right first", 5, 3, 2, 6, Rect(2, 3, 5, 6)},
        {"bottom-left first", 2, 6, 5, 3, Rect(2, 3, 5, 6)},
        {"equal y is a row", 2, 4, 7, 4, Rect(2, 4, 7, 4)},
        {"equal x is a column", 3, 1, 3, 5, Rect(3, 1, 3, 5)},
        {"one point", 4, 4, 4, 4, Rect(4, 4, 4, 4)},
        {"fractional", 1.5, 1.5, 3.4, 3.4, Rect(2, 2, 3, 3)},
        {"clipped", -10, -10, 1, 1, Rect(0, 0, 1, 1)},
        {"outside", -10, -10, -1, -1, {}},
    };
    for (const Case& c : cases) {
        SmallSurface s(20, 12);
        s->FillBox(c.x1, c.y1, c.x2, c.y2, QColor(200, 100, 50));
        EXPECT_EQ(InkedPixels(*s), c.expected) << c.name;
        if (!c.expected.empty()) {
            // The set is ordered by x, then y, so its first element is the box's top-left pixel.
            const auto [x, y] = *c.expected.begin();
            EXPECT_EQ(s->PixelAt(x, y), qRgb(200, 100, 50)) << c.name;
        }
    }
    SmallSurface s(20, 12);
    const int w = s->Picture().width();
    const int h = s->Picture().height();
    s->FillBox(w - 2, h - 2, w + 100, h + 100, Qt::black);
    EXPECT_EQ(InkedPixels(*s), Rect(w - 2, h - 2, w - 1, h - 1));
}

TEST(SurfaceDrawBox, OutlinesThroughBothCorners) {
    Pixels outline;
    for (int x = 2; x <= 6; ++x) {
        outline.insert({x, 2});
        outline.insert({x, 5});
    }
    for (int y = 2; y <= 5; ++y) {
        outline.insert({2, y});
        outline.insert({6, y});
    }
    // QRectF does not normalise the two points it is built from, so the second rectangle hands
    // over (6, 5) first and has a negative width and height. The third has its corners placed on
    // (2, 2) and (6, 5).
    for (const auto& corners :
         {QRectF(QPointF(2, 2), QPointF(6, 5)), QRectF(QPointF(6, 5), QPointF(2, 2)),
          QRectF(QPointF(1.5, 2.2), QPointF(5.5, 4.6))}) {
        SmallSurface s(20, 12);
        s->DrawBox(corners.left(), corners.top(), corners.right(), corners.bottom(), Qt::blue);
        EXPECT_EQ(InkedPixels(*s), outline);
        EXPECT_EQ(s->PixelAt(4, 3), kWhite);
        // The far corner is inked although a line leaves its second point out, so the sides have
        // to close it between them.
        EXPECT_EQ(s->PixelAt(6, 5), qRgb(0, 0, 255));
    }
    // A box along the picture's edges, as a window frame is drawn.
    SmallSurface s(20, 12);
    const int w = s->Picture().width();
    const int h = s->Picture().height();
    s->DrawBox(0, 0, w - 1, h - 1, Qt::blue);
    // Two rows of w and two columns of h, with the four corners counted once.
    EXPECT_EQ(InkedPixels(*s).size(), size_t(2 * w + 2 * h - 4));
    EXPECT_EQ(s->PixelAt(w - 1, h - 1), qRgb(0, 0, 255));
}

// Every pixel of the sheet in its own colour.
QImage NumberedSheet(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage sheet(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Steps of 20 keep the colours apart, and blue at 99 keeps them from being white,
            // which would not count as ink. The largest sheet used is 6 x 6, so red and green
            // reach 110 at most.
            sheet.setPixel(x, y, qRgb(10 + x * 20, 10 + y * 20, 99));
        }
    }
    return sheet;
}

QRgb SheetPixel(int x, int y) {
    // This has to stay the formula of NumberedSheet, or blits would be checked against the wrong
    // source pixel.
    return qRgb(10 + x * 20, 10 + y * 20, 99);
}

TEST(SurfaceBlit, SameSizeCopiesTheRegion) {
    SmallSurface s(20, 12);
    const QImage sheet = NumberedSheet(4, 3);
    // The arguments are the destination's x, y, width and height, then the same four for the
    // source.
    s->BlitSprite(sheet, 5, 6, 2, 2, 1, 1, 2, 2);
    EXPECT_EQ(InkedPixels(*s), Rect(5, 6, 6, 7));
    EXPECT_EQ(s->PixelAt(5, 6), SheetPixel(1, 1));
    EXPECT_EQ(s->PixelAt(6, 6), SheetPixel(2, 1));
    EXPECT_EQ(s->PixelAt(5, 7), SheetPixel(1, 2));
    EXPECT_EQ(s->PixelAt(6, 7), SheetPixel(2, 2));

    SmallSurface whole(20, 12);
    whole->BlitSprite(sheet, 3, 2);
    EXPECT_EQ(InkedPixels(*whole), Rect(3, 2, 6, 4));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(whole->PixelAt(3 + x, 2 + y), SheetPixel(x, y));
        }
    }
}

TEST(SurfaceBlit, StretchesByNearestNeighbour) {
    struct Case {
        int sw, dw;
        std::vector<int> columns;  // source column of each destination column
    };
    // Source column floor((i + 0.5) * sw / dw).
    const Case cases[] = {
        {2, 4, {0, 0, 1, 1}}, {4, 2, {1, 3}},    {3, 5, {0, 0, 1, 2, 2}},
        {5, 3, {0, 2, 4}},    {1, 3, {0, 0, 0}},
    };
    // From 4 to 2 the sample points are 1.0 and 3.0, so columns 1 and 3 are read. From 3 to 5 they
    // are 0.3, 0.9, 1.5, 2.1 and 2.7, which gives 0, 0, 1, 2, 2.
    for (const Case& c : cases) {
        SmallSurface s(20, 12);
        const QImage sheet = NumberedSheet(c.sw, c.sw);
        s->BlitSprite(sheet, 1, 2, c.dw, c.dw, 0, 0, c.sw, c.sw);
        for (int j = 0; j < c.dw; ++j) {
            for (int i = 0; i < c.dw; ++i) {
                EXPECT_EQ(s->PixelAt(1 + i, 2 + j), SheetPixel(c.columns[i], c.columns[j]))
                    << c.sw << " -> " << c.dw << " at " << i << "," << j;
            }
        }
        EXPECT_EQ(InkedPixels(*s), Rect(1, 2, c.dw, 1 + c.dw));
    }
    // Width and height stretch on their own, from a source offset.
    SmallSurface s(20, 12);
    // Two source rows squeezed into one are read at floor(0.5 * 2 / 1) = 1, hence row 3 + 1 = 4;
    // two columns spread over four give 2, 2, 3, 3.
    s->BlitSprite(NumberedSheet(6, 6), 0, 0, 4, 1, 2, 3, 2, 2);
    EXPECT_EQ(InkedPixels(*s), Rect(0, 0, 3, 0));
    EXPECT_EQ(s->PixelAt(0, 0), SheetPixel(2, 4));
    EXPECT_EQ(s->PixelAt(1, 0), SheetPixel(2, 4));
    EXPECT_EQ(s->PixelAt(2, 0), SheetPixel(3, 4));
    EXPECT_EQ(s->PixelAt(3, 0), SheetPixel(3, 4));
}

TEST(SurfaceBlit, IsOpaqueAndClipped) {
    // An alpha channel is ignored: the copy is opaque.
    QImage sheet(2, 1, QImage::Format_ARGB32);
    // ARGB32 stores the colour unscaled beside its alpha, so the red is still there at alpha 0 and
    // must reach the picture.
    sheet.setPixel(0, 0, qRgba(255, 0, 0, 0));
    sheet.setPixel(1, 0, qRgba(0, 0, 255, 128));
    SmallSurface s(20, 12);
    s->BlitSprite(sheet, 0, 0);
    s->BlitSprite(sheet, 0, 1, 6, 3, 0, 0, 2, 1);
    EXPECT_EQ(s->PixelAt(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(s->PixelAt(1, 0), qRgb(0, 0, 255));
    // Stretched: never smoothed, only the two colours appear.
    for (int y = 1; y <= 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(s->PixelAt(x, y), x < 3 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        }
    }

    SmallSurface edge(20, 12);
    const int w = edge->Picture().width();
    const int h = edge->Picture().height();
    const QImage numbered = NumberedSheet(4, 4);
    // Clipping has to move the source along with the destination: placed at (-1, -2), the sheet
    // shows its pixel (1, 2) at the picture's corner.
    edge->BlitSprite(numbered, -1, -2);
    edge->BlitSprite(numbered, w - 2, h - 1);
    edge->BlitSprite(numbered, w - 1, 10, 8, 8, 0, 0, 4, 4);
    EXPECT_EQ(edge->PixelAt(0, 0), SheetPixel(1, 2));
    EXPECT_EQ(edge->PixelAt(2, 1), SheetPixel(3, 3));
    EXPECT_EQ(edge->PixelAt(w - 1, h - 1), SheetPixel(1, 0));
    // Rows stretch from 4 to 8, so the second one reads source row floor(1.5 * 0.5) = 0.
    EXPECT_EQ(edge->PixelAt(w - 1, 11), SheetPixel(0, 0));
    // Of the three copies 3 x 2, 2 x 1 and 1 x 8 pixels remain. The last one's rows 10 to 17 must
    // all fit above the bottom row, so the picture has to be taller than the 12 asked for.
    EXPECT_EQ(InkedPixels(*edge).size(), size_t(3 * 2 + 2 * 1 + 8));

    // Source rectangles reaching past the sheet copy only what exists.
    SmallSurface past(20, 12);
    // Of the 3 x 3 source at (2, 2) only columns and rows 2 and 3 exist. They are copied at the
    // scale asked for, one to one, and not stretched to fill the 3 x 3 target.
    past->BlitSprite(numbered, 0, 0, 3, 3, 2, 2, 3, 3);
    EXPECT_EQ(InkedPixels(*past), Rect(0, 0, 1, 1));
    EXPECT_EQ(past->PixelAt(1, 1), SheetPixel(3, 3));
}

TEST(SurfaceBlit, AcceptsOtherSheetFormats) {
    // On an indexed image setPixel takes a palette index, so the sheet is filled as RGB32 and
    // converted afterwards. The expected colours are read from the converted sheet, so they hold
    // for whatever palette the conversion made.
    QImage indexed = NumberedSheet(3, 2).convertToFormat(QImage::Format_Indexed8);
    SmallSurface s(20, 12);
    s->BlitSprite(indexed, 1, 1);
    EXPECT_EQ(s->PixelAt(1, 1), indexed.pixel(0, 0));
    EXPECT_EQ(s->PixelAt(3, 2), indexed.pixel(2, 1));
}

TEST(SurfaceRetained, ResizeGrowsAndKeepsTheDrawing) {
    SmallSurface s(20, 12);
    s->FillBox(3, 3, 4, 4, Qt::red);
    s->resize(300, 200);
    // No event loop runs between the resize and this call, so the picture has to grow without
    // waiting for one.
    s->FillBox(290, 190, 290, 190, Qt::blue);  // drawing reaches the new area at once
    EXPECT_GE(s->Picture().width(), 300);
    EXPECT_GE(s->Picture().height(), 200);
    EXPECT_EQ(s->PixelAt(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(s->PixelAt(290, 190), qRgb(0, 0, 255));
    EXPECT_EQ(s->PixelAt(200, 150), kWhite);
    EXPECT_EQ(s->Picture().format(), QImage::Format_RGB32);

    // Shrinking must not throw the drawing away: after 10 x 10 and then 400 x 250, (290, 190) is
    // still blue, and the newly gained area is white.
    s->resize(10, 10);
    s->resize(400, 250);
    s->FillBox(0, 0, 0, 0, Qt::green);
    EXPECT_GE(s->Picture().width(), 400);
    EXPECT_EQ(s->PixelAt(3, 4), qRgb(255, 0, 0));
    EXPECT_EQ(s->PixelAt(290, 190), qRgb(0, 0, 255));
    EXPECT_EQ(s->PixelAt(399, 249), kWhite);
}

TEST(SurfaceRetained, ClearSurfaceWhitensAndResetsThePen) {
    SmallSurface s(20, 12);
    s->FillBox(0, 0, 19, 11, Qt::black);
    s->SetPen(7.5, 3);
    s->ClearSurface();
    EXPECT_TRUE(InkedPixels(*s).empty());
    EXPECT_EQ(s->PenX(), 0);
    EXPECT_EQ(s->PenY(), 0);
}

TEST(SurfaceRetained, ShownWindowPaintsThePictureAfterAResize) {
    auto* window = new DrawingSurface;
    // close() deletes the window through this attribute, so it has to be made with new; one on the
    // stack would be destroyed twice.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(120, 80);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QSignalSpy resized(window, &DrawingSurface::Resized);
    window->FillBox(10, 10, 19, 19, Qt::red);
    window->RefreshSurface();
    window->resize(260, 180);
    // The new size may be reported only later, so the event loop is run until the signal arrives.
    QTRY_VERIFY(resized.count() > 0);
    EXPECT_EQ(resized.last().at(0).toSize(), QSize(260, 180));
    window->FillBox(250, 170, 259, 179, Qt::blue);
    window->RefreshSurface();
    // grab has the widget paint itself into a pixmap, so this covers painting and not just the
    // picture. The pixmap is measured in device pixels, so 260 x 180 holds at a pixel ratio of 1.
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(260, 180));
    EXPECT_EQ(shown.pixel(15, 15), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(255, 175), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(100, 100), kWhite);
    window->close();
}

TEST(SurfaceEvents, MovesPressesAndWheel) {
    auto* window = new DrawingSurface;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(120, 80);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Without mouse tracking Qt sends moves only while a button is held, and the move with
    // NoButton below would not arrive.
    EXPECT_TRUE(window->hasMouseTracking());

    QSignalSpy moved(window, &DrawingSurface::PointerMoved);
    QSignalSpy pressed(window, &DrawingSurface::Pressed);
    QSignalSpy wheel(window, &DrawingSurface::WheelTurned);

    QTest::mouseMove(window, QPoint(30, 40));
    QTRY_VERIFY(moved.count() > 0);
    EXPECT_EQ(moved.last().at(0).toPointF(), QPointF(30, 40));
    EXPECT_EQ(moved.last().at(1).value<Qt::MouseButtons>(), Qt::NoButton);

    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(window, b, Qt::NoModifier, QPoint(50, 20));
        QTest::mouseRelease(window, b, Qt::NoModifier, QPoint(50, 20));
    }
    // One signal per button: the releases must add none.
    ASSERT_EQ(pressed.count(), 3);
    EXPECT_EQ(pressed.at(0).at(0).toPointF(), QPointF(50, 20));
    EXPECT_EQ(pressed.at(0).at(1).value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(pressed.at(1).at(1).value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(pressed.at(2).at(1).value<Qt::MouseButton>(), Qt::MiddleButton);

    // A move with a button held is reported too, with the button.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The event is built by hand for its fractional position, which the QPoint of QTest::mouseMove
    // cannot carry. In a move the button argument is NoButton, and the held buttons go in the one
    // after it.
    QMouseEvent drag(QEvent::MouseMove, QPointF(12.5, 11), window->mapToGlobal(QPointF(12.5, 11)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drag);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(12, 11));
    EXPECT_EQ(moved.last().at(0).toPointF(), QPointF(12.5, 11));
    EXPECT_EQ(moved.last().at(1).value<Qt::MouseButtons>(), Qt::LeftButton);

    // The pixel delta is null; WheelTurned must pass on the angle delta, sign included, where 120
    // is one notch of a usual wheel. sendEvent returns after delivery, so the count can be read at
    // once.
    QWheelEvent turn(QPointF(5, 5), window->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &turn);
    ASSERT_EQ(wheel.count(), 1);
    EXPECT_EQ(wheel.at(0).at(0).toPoint(), QPoint(0, -120));
    window->close();
}

TEST(SurfaceEvents, ChildSurfaceKeepsItsPointerEvents) {
    // A move over picList belongs to picList, not to the window around it.
    auto* window = new DrawingSurface;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(200, 150);
    auto* child = new DrawingSurface(window);
    child->setGeometry(50, 40, 100, 80);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QSignalSpy windowMoved(window, &DrawingSurface::PointerMoved);
    QSignalSpy windowPressed(window, &DrawingSurface::Pressed);
    QSignalSpy childMoved(child, &DrawingSurface::PointerMoved);
    QSignalSpy childPressed(child, &DrawingSurface::Pressed);

    // The position is the child's own: (10, 5) here is (60, 45) in the window.
    QTest::mouseMove(child, QPoint(10, 5));
    QTRY_VERIFY(childMoved.count() > 0);
    EXPECT_EQ(childMoved.last().at(0).toPointF(), QPointF(10, 5));
    QTest::mousePress(child, Qt::RightButton, Qt::NoModifier, QPoint(10, 5));
    QTest::mouseRelease(child, Qt::RightButton, Qt::NoModifier, QPoint(10, 5));
    EXPECT_EQ(childPressed.count(), 1);
    // Qt offers a mouse event that a child ignores to its parent, so this stays 0 only if the
    // child accepts the press.
    EXPECT_EQ(windowPressed.count(), 0);
    for (const auto& args : windowMoved) {
        // Any move the window saw was over its own surface, outside the child.
        EXPECT_FALSE(QRectF(child->geometry()).contains(args.at(0).toPointF()));
    }
    window->close();
}

}  // namespace
