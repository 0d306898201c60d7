/*
 * Draws entry cards on surfaces made for each test and checks the pixels, in the normal and the
 * hot colours. Fixed points are compared with a colour table, and the date and info lines with the
 * same text drawn alone on a bare surface. The cutting tests measure text first and then look at
 * lengths or whole pictures. Measuring depends on the font the surface holds at that moment, so a
 * test sets the size before it measures, and expected and actual values must come from the same
 * font.
 */
#include <gtest/gtest.h>

#include "main_window/entry_card.h"
#include "shell/drawing_surface.h"
#include "tests/main_window/main_window_fixture.h"

namespace {

// One sampled point with its colour in both states. The body is a gradient by row whose changing
// value is 232 - y: y = 30 gives 202 and y = 72 gives 160. The fixed 250 is the blue part on a
// normal card and the red part on a hot one.
struct CardPixel {
    const char* what;
    int x, y;
    // In the strip, with c = x - 5, the normal colour is 255 - c / 2, c / 3, 255 - c / 5, rounded
    // with halves going to the even number. For c = 94 that gives 208, 31, 236. For c = 1 and c =
    // 3 the red part is 254.5 and 253.5, and both become 254, so cutting off the fraction would
    // fail at column 3.
    Rgb normal;
    // The hot strip is c / 5, c / 3, 255 - c / 2, which is not the normal one with red and blue
    // swapped: c = 94 gives 19, 31, 208.
    Rgb hot;
};

// White and shadow are the same in both states; only bevel, body and strip change with the hot
// flag.
const Rgb kWhite{255, 255, 255};
const Rgb kShadow{130, 130, 130};

// Pixels of a card at (0, 0) with an empty title (the strip stays bare).
const CardPixel kCardPixels[] = {
    {"white box, left edge", 0, 40, kWhite, kWhite},
    {"white box, column 1", 1, 40, kWhite, kWhite},
    {"white box, right of shadow", 199, 40, kWhite, kWhite},
    {"white box, bottom row", 100, 79, kWhite, kWhite},
    {"white box, corner (200, 80)", 200, 80, kWhite, kWhite},
    {"shadow top-right, above the body", 197, 4, kShadow, kShadow},
    {"shadow column 197", 197, 40, kShadow, kShadow},
    {"shadow column 198", 198, 40, kShadow, kShadow},
    {"shadow row 78", 100, 78, kShadow, kShadow},
    {"shadow row 77 beside the dark line", 196, 77, kShadow, kShadow},
    {"body row 2 (column 4)", 4, 40, {192, 192, 250}, {250, 192, 192}},
    {"body row 28", 100, 30, {202, 202, 250}, {250, 202, 202}},
    {"body row 70", 100, 72, {160, 160, 250}, {250, 160, 160}},
    {"body row 73 below the info line", 150, 75, {157, 157, 250}, {250, 157, 157}},
    {"body right of the strip", 194, 15, {217, 217, 250}, {250, 217, 217}},
    {"light bevel column 2", 2, 40, {220, 220, 255}, {255, 220, 220}},
    {"light bevel column 3", 3, 40, {220, 220, 255}, {255, 220, 220}},
    {"light bevel row 2", 100, 2, {220, 220, 255}, {255, 220, 220}},
    {"light bevel row 3", 100, 3, {220, 220, 255}, {255, 220, 220}},
    {"dark bevel row 76", 100, 76, {100, 100, 200}, {200, 100, 100}},
    {"dark bevel row 77 on the shadow", 100, 77, {100, 100, 200}, {200, 100, 100}},
    {"dark bevel column 196", 196, 40, {100, 100, 200}, {200, 100, 100}},
    {"dark bevel column 195", 195, 40, {100, 100, 200}, {200, 100, 100}},
    {"dark bevel corner (2, 76)", 2, 76, {100, 100, 200}, {200, 100, 100}},
    {"strip column 0", 5, 15, {255, 0, 255}, {0, 0, 255}},
    {"strip column 1", 6, 5, {254, 0, 255}, {0, 0, 254}},
    {"strip column 3", 8, 25, {254, 1, 254}, {1, 1, 254}},
    {"strip column 5", 10, 15, {252, 2, 254}, {1, 2, 252}},
    {"strip column 94", 99, 15, {208, 31, 236}, {19, 31, 208}},
    {"strip column 188", 193, 15, {161, 63, 217}, {38, 63, 161}},
};

// The parameter is the hot flag handed to DrawEntryCard.
class EntryCard : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(EntryCard, PixelsFollowThePalette) {
    const bool hot = GetParam();
    auto s = MakeSurface(205, 100);
    DrawEntryCard(*s, 0, 0, QString(), QStringLiteral("2003/05/14 21:07"), QStringLiteral("なし"),
                  hot);
    for (const CardPixel& p : kCardPixels) {
        EXPECT_EQ(PixelOf(*s, p.x, p.y), hot ? p.hot : p.normal) << p.what;
    }
    // The card leaves 10 point and black behind.
    EXPECT_EQ(s->FontSize(), 10);
    EXPECT_EQ(s->ForeColor(), QColor(Qt::black));
    // Whatever is drawn next on the same surface starts with this font, so a card that left
    // another one behind would change later text.
    EXPECT_EQ(s->FontName(), kGothicFont);
    EXPECT_FALSE(s->FontBold());
}

TEST_P(EntryCard, DrawsAtItsOrigin) {
    const bool hot = GetParam();
    auto s = MakeSurface(230, 200);
    DrawEntryCard(*s, 20, 90, QStringLiteral("題"), QStringLiteral("2003/05/14 21:07"),
                  QStringLiteral("なし"), hot);
    const QImage alone = CardPicture(QStringLiteral("題"), QStringLiteral("2003/05/14 21:07"), hot);
    // The cut lies wholly inside the 230 by 200 surface (20 + 201 = 221, 90 + 80 = 170).
    // QImage::copy fills parts outside the image with zero pixels, which would spoil the
    // comparison.
    EXPECT_EQ(s->Picture().copy(20, 90, 201, 80), alone);
    // The column just left of the card stays untouched. The parentheses keep the commas in the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(PixelOf(*s, 19, 120), (Rgb{255, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(NormalAndHot, EntryCard, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Hot" : "Normal"; });

TEST(EntryCardText, TitleIsWhiteWithABlackCopyBelowRight) {
    auto s = MakeSurface(205, 100);
    DrawEntryCard(*s, 0, 0, QStringLiteral("■"), QString(), QStringLiteral("なし"), false);
    // Scan the strip for the glyph: white pixels with black one to the lower
    // right, and the black copy never above-left of the white one.
    int white = 0;
    int whiteWithBlackShadow = 0;
    for (int y = 5; y < 25; ++y) {
        for (int x = 5; x < 60; ++x) {
            // No strip colour is pure white, since its green part stays far below 255, so a white
            // pixel here belongs to the glyph.
            if (PixelOf(*s, x, y) == Rgb{255, 255, 255}) {
                ++white;
                const Rgb below = PixelOf(*s, x + 1, y + 1);
                // White is accepted too, because inside a filled shape the lower right neighbour
                // is still glyph; only at its lower and right edges does the black copy show.
                if (below == Rgb{0, 0, 0} || below == Rgb{255, 255, 255}) {
                    ++whiteWithBlackShadow;
                }
            }
        }
    }
    // Without this lower bound the next check would also pass for a title that was not drawn at
    // all, as 0 equals 0.
    EXPECT_GT(white, 20);
    EXPECT_EQ(whiteWithBlackShadow, white);
}

TEST(EntryCardText, ClippedLengthKeepsTheLongestBeginningNarrowerThanTheLimit) {
    auto s = MakeSurface(50, 50);
    s->SetFontSize(12);
    const QString text = QStringLiteral("あいうえおかきくけこ");
    // Limits are taken from measured widths, not fixed numbers, so the cases hold for whatever
    // font is installed.
    const int w5 = s->MeasureWidth(text.left(5));
    const int w1 = s->MeasureWidth(text.left(1));
    struct Case {
        const char* what;
        QString text;
        // In pixels and exclusive: a beginning as wide as the limit is too wide. With limit w5
        // five characters do not fit and the result is 4; with w5 + 1 it is 5.
        int limit;
        int length;
    };
    const Case cases[] = {
        {"empty text", QString(), 188, 0},
        {"fits whole", text, 10000, static_cast<int>(text.size())},
        {"beginning exactly at the limit is dropped", text, w5, 4},
        {"one pixel more keeps it", text, w5 + 1, 5},
        {"first character reaches the limit", text, w1, 0},
        {"first character narrower", text, w1 + 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClippedLength(*s, c.text, c.limit), c.length) << c.what;
    }
}

TEST(EntryCardText, LongTitleIsCutAt188PixelsWithoutAMark) {
    const QString title = QStringLiteral("とても長い題名の日記はカードの帯からはみ出してしまう");
    auto probe = MakeSurface(50, 50);
    probe->SetFontSize(12);
    const int n = ClippedLength(*probe, title, 188);
    // Both bounds matter below. QString::left returns the whole string for a negative or too large
    // count, so n = 0 or n = title.size() would make the neighbouring lengths meaningless.
    ASSERT_GT(n, 0);
    ASSERT_LT(n, title.size());
    EXPECT_LT(probe->MeasureWidth(title.left(n)), 188);
    EXPECT_GE(probe->MeasureWidth(title.left(n + 1)), 188);

    const QString date = QStringLiteral("2003/05/14 21:07");
    // The long title draws exactly what its cut beginning draws, nothing more.
    EXPECT_EQ(CardPicture(title, date, false), CardPicture(title.left(n), date, false));
    // One character fewer must look different, which shows that the cut is not too short and that
    // the equality above is not just two pictures without a title.
    EXPECT_NE(CardPicture(title, date, false), CardPicture(title.left(n - 1), date, false));
}

TEST(EntryCardText, InfoLineReadsJohoNashi) {
    auto card = MakeSurface(205, 100);
    DrawEntryCard(*card, 0, 0, QString(), QString(), QStringLiteral("なし"), false);
    auto text = MakeSurface(205, 100);
    text->SetFontSize(10);
    text->SetForeColor(Qt::black);
    // The reference text must start at the pen position the card uses for this line, or the pixels
    // would not line up.
    text->SetPen(12, 55);
    text->DrawString(QStringLiteral("情報：なし"));
    int black = 0;
    for (int y = 50; y <= 75; ++y) {
        for (int x = 5; x <= 194; ++x) {
            // Only exact black is compared, because the gradient behind the card's text differs
            // from the bare surface, and so would any blended edge pixel.
            const bool onCard = PixelOf(*card, x, y) == Rgb{0, 0, 0};
            const bool inText = PixelOf(*text, x, y) == Rgb{0, 0, 0};
            EXPECT_EQ(onCard, inText) << "at (" << x << ", " << y << ")";
            black += onCard ? 1 : 0;
        }
    }
    // Guards against two empty areas agreeing with each other.
    EXPECT_GT(black, 30);
}

TEST(EntryCardText, DateLineFollowsNichiji) {
    auto card = MakeSurface(205, 100);
    DrawEntryCard(*card, 0, 0, QString(), QStringLiteral("2003/05/14 21:07"),
                  QStringLiteral("なし"), true);
    auto text = MakeSurface(205, 100);
    text->SetFontSize(10);
    text->SetPen(12, 35);
    text->DrawString(QStringLiteral("日付：2003/05/14 21:07"));
    for (int y = 30; y <= 50; ++y) {
        for (int x = 5; x <= 194; ++x) {
            // The outer parentheses are needed because the preprocessor would split the arguments
            // at the commas inside the braces. ASSERT stops at the first differing pixel.
            ASSERT_EQ((PixelOf(*card, x, y) == Rgb{0, 0, 0}),
                      (PixelOf(*text, x, y) == Rgb{0, 0, 0}))
                << "at (" << x << ", " << y << ")";
        }
    }
}

// A remembered cut is the cut measuring gives, in whatever font the surface
// has at the time, for every limit, also when it is asked for again.
TEST(CutLengths, AreTheCutsOfMeasuringInTheSurfacesFont) {
    auto s = MakeSurface(205, 90);
    // One object serves all rounds on purpose: a length remembered for one font, size, weight or
    // limit must not come back for another.
    CutLengths cuts;
    // U+200B is the zero width space, so in the last text the number of characters runs far ahead
    // of the width in pixels.
    const QString texts[] = {QString(),
                             QStringLiteral("題"),
                             QStringLiteral("友達と会った その00006"),
                             QStringLiteral("日付：2003/05/14 21:07"),
                             QStringLiteral("とても長い題名がついた日記はカードの幅で切られます"),
                             QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"),
                             QString(300, QChar(0x200B)) + QStringLiteral("見えない文字の後")};
    for (int pass = 0; pass < 2; ++pass) {
        for (const double points : {12.0, 10.0}) {
            for (const bool bold : {false, true}) {
                s->SetFontSize(points);
                s->SetFontBold(bold);
                for (const int limit : {188, 178, 40, 1, 0}) {
                    for (const QString& text : texts) {
                        EXPECT_EQ(cuts.Length(*s, text, limit), ClippedLength(*s, text, limit))
                            << points << (bold ? " bold " : " ") << limit << " "
                            << text.left(20).toStdString();
                    }
                }
            }
        }
        if (pass == 0) {
            // The second pass asks for the same texts, sizes, weights and limits in another
            // typeface, so a cut remembered without regard to the font name would show up here.
            s->SetFontName(kArialFont);
        }
    }
}
