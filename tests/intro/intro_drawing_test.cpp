#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "shell/skin.h"
#include "tests/intro/intro_fixture.h"

namespace {

constexpr int W = 312;
constexpr int H = 213;
constexpr QRgb kWhite = 0xffffffff;

QRgb Opaque(QRgb c) {
    return c | 0xff000000;
}

// The colour the finished stripes leave on row y.
QRgb StripeAt(int y) {
    switch (y % 3) {
        case 0:
            return FrmIntroduction::kStripeA;
        case 1:
            return FrmIntroduction::kStripeB;
        default:
            return kWhite;
    }
}

// Blue pixels of rows [top, bottom) over columns 1 to W - 2 (inside the frame).
QImage BlueMask(const QImage& image, int top, int bottom) {
    QImage mask(W - 2, bottom - top, QImage::Format_Mono);
    mask.fill(0);
    for (int y = top; y < bottom; ++y) {
        for (int x = 1; x < W - 1; ++x) {
            if (IsBlue(image.pixel(x, y))) {
                mask.setPixel(x - 1, y - top, 1);
            }
        }
    }
    return mask;
}

struct InkExtent {
    int left = W;
    int right = -1;  // inclusive
    bool Empty() const { return right < left; }
};

InkExtent BlueInk(const QImage& image, int top, int bottom) {
    InkExtent ink;
    for (int y = top; y < bottom; ++y) {
        for (int x = 1; x < W - 1; ++x) {
            if (IsBlue(image.pixel(x, y))) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
    }
    return ink;
}

struct TextCase {
    int y;
    QString text;
    double points;
    QString font;
    int bandEnd;  // the next text's top: the rows this text alone may use
};

// The five texts of the finished screen, top to bottom.
std::vector<TextCase> ScreenTexts() {
    return {
        {10, QStringLiteral("Penlark"), 16, kArialFont, 34},
        {34, QStringLiteral("へようこそ！"), 10, kGothicFont, 50},
        {58, QStringLiteral("まずは今日の日記を書くところからスタートしましょう"), 10, kGothicFont,
         74},
        {74, QStringLiteral("次の画面で"), 10, kGothicFont, 98},
        {132, QStringLiteral("をクリックしてください"), 10, kGothicFont, 150},
    };
}

// The same text drawn on a fresh white surface with its top-left corner at
// the whole-pixel centred pen, W div 2 - width div 2.
struct Reference {
    QImage picture;
    int width = 0;
    int penX = 0;
};
Reference DrawReference(const TextCase& c, bool bold = false) {
    DrawingSurface surface;
    surface.resize(W, H);
    surface.show();
    surface.ClearSurface();
    surface.SetFontName(c.font);
    surface.SetFontSize(c.points);
    surface.SetFontBold(bold);
    surface.SetForeColor(QColor::fromRgb(FrmIntroduction::kBlue));
    Reference ref;
    ref.width = surface.MeasureWidth(c.text);
    ref.penX = W / 2 - ref.width / 2;
    surface.SetPen(ref.penX, c.y);
    surface.DrawString(c.text);
    ref.picture = surface.Picture().copy(0, 0, W, H);
    return ref;
}

using IntroDrawing = IntroTest;

TEST_F(IntroDrawing, FinishedScreenHasItsStripesFrameAndRules) {
    FrmIntroduction* intro = OpenAnimatedIntro();

    // The points the screen is known by.
    struct Point {
        int x, y;
        QRgb colour;
    };
    for (const Point& p : {Point{5, 120, 0xffc8c8ff}, Point{5, 121, 0xffdcdcff},
                           Point{5, 122, kWhite}, Point{0, 120, 0xff0000ff}}) {
        EXPECT_EQ(Opaque(intro->PixelAt(p.x, p.y)), p.colour) << p.x << "," << p.y;
    }

    // The frame along the four edges of the client area.
    for (int x = 0; x < W; ++x) {
        ASSERT_TRUE(IsBlue(intro->PixelAt(x, 0))) << x;
        ASSERT_TRUE(IsBlue(intro->PixelAt(x, H - 1))) << x;
    }
    for (int y = 0; y < H; ++y) {
        ASSERT_TRUE(IsBlue(intro->PixelAt(0, y))) << y;
        ASSERT_TRUE(IsBlue(intro->PixelAt(W - 1, y))) << y;
    }

    // The rules run from x = 10 towards x = 301, which is not drawn: there
    // the row's stripe shows again, as it does at x = 9.
    for (int y : {50, 150}) {
        for (int x = 10; x <= 300; ++x) {
            ASSERT_TRUE(IsBlue(intro->PixelAt(x, y))) << x << "," << y;
        }
        EXPECT_EQ(Opaque(intro->PixelAt(9, y)), StripeAt(y)) << y;
        EXPECT_EQ(Opaque(intro->PixelAt(301, y)), StripeAt(y)) << y;
    }

    // Where no text, rule or frame lies, only the stripes show: every third
    // row in A, the next in B, the next white. imgWriteButton is a control over the
    // picture, not part of it.
    struct Band {
        int top, bottom;
    };
    for (const Band& band : {Band{1, 10}, Band{90, 132}, Band{151, H - 1}}) {
        for (int y = band.top; y < band.bottom; ++y) {
            for (int x = 1; x < W - 1; ++x) {
                ASSERT_EQ(Opaque(intro->PixelAt(x, y)), StripeAt(y)) << x << "," << y;
            }
        }
    }
}

TEST_F(IntroDrawing, TextsAreCentredOnWholePixels) {
    FrmIntroduction* intro = OpenAnimatedIntro();
    const QImage picture = intro->Picture().copy(0, 0, W, H);

    for (const TextCase& c : ScreenTexts()) {
        SCOPED_TRACE(c.text.toStdString());
        const Reference ref = DrawReference(c);
        ASSERT_GT(ref.width, 0);
        const InkExtent ink = BlueInk(picture, c.y, c.bandEnd);
        ASSERT_FALSE(ink.Empty());
        // Exactly the text drawn with its top-left at the centred pen.
        EXPECT_EQ(BlueMask(picture, c.y, c.bandEnd), BlueMask(ref.picture, c.y, c.bandEnd));
        // And the ink itself sits in the middle, up to the glyphs' side
        // bearings, unless the text is wider than the window.
        if (ref.width <= W - 2) {
            EXPECT_LE(std::abs(ink.left + ink.right + 1 - W), 6)
                << "ink " << ink.left << ".." << ink.right;
        }
    }
}

TEST_F(IntroDrawing, DrawCentredTextUsesWholeNumberCentringAndKeepsBold) {
    struct Case {
        TextCase text;
        bool bold;
    };
    const Case cases[] = {
        {{20, QStringLiteral("i"), 9, kGothicFont, 40}, false},
        {{20, QStringLiteral("ii"), 9, kGothicFont, 40}, false},
        {{20, QStringLiteral("Penlark"), 16, kArialFont, 50}, false},
        {{20, QStringLiteral("日記"), 10, kGothicFont, 40}, true},
        {{20, QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"), 10,
          kGothicFont, 40},
         false},
    };
    bool sawOdd = false;
    bool sawEven = false;
    bool sawWiderThanWindow = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.text.toStdString());
        FrmIntroduction* intro = OpenIntro();
        intro->SetFontBold(c.bold);
        intro->DrawCentredText(c.text.y, c.text.text, c.text.points, c.text.font,
                               QColor::fromRgb(FrmIntroduction::kBlue));
        // The font and colour stay as the call set them; bold is left alone.
        EXPECT_EQ(intro->FontName(), c.text.font);
        EXPECT_EQ(intro->FontSize(), c.text.points);
        EXPECT_EQ(intro->FontBold(), c.bold);
        EXPECT_EQ(intro->ForeColor(), QColor::fromRgb(FrmIntroduction::kBlue));

        const Reference ref = DrawReference(c.text, c.bold);
        sawOdd |= ref.width % 2 == 1;
        sawEven |= ref.width % 2 == 0;
        sawWiderThanWindow |= ref.width > W;
        const QImage picture = intro->Picture().copy(0, 0, W, H);
        EXPECT_FALSE(BlueInk(picture, 0, H).Empty());
        EXPECT_EQ(BlueMask(picture, 0, H), BlueMask(ref.picture, 0, H));
        intro->close();
    }
    // The table covers both kinds of width and a text wider than the window.
    EXPECT_TRUE(sawOdd);
    EXPECT_TRUE(sawEven);
    EXPECT_TRUE(sawWiderThanWindow);
}

TEST_F(IntroDrawing, WriteButtonPictureShowsWithItsCornerAt125And98) {
    FrmIntroduction* intro = OpenAnimatedIntro();
    QLabel* writeButton = intro->ImgWriteButton();
    EXPECT_TRUE(writeButton->isVisible());
    EXPECT_EQ(writeButton->geometry(), QRect(125, 98, 62, 22));

    const QImage shown = intro->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(W, H));
    const QImage& button = Skin::Get().introButton;
    EXPECT_EQ(shown.copy(125, 98, 62, 22), button.convertToFormat(QImage::Format_RGB32));
    // Around it the drawing shows: row 99 is stripe A, row 98 white.
    EXPECT_EQ(Opaque(shown.pixel(124, 99)), FrmIntroduction::kStripeA);
    EXPECT_EQ(Opaque(shown.pixel(187, 99)), FrmIntroduction::kStripeA);
    EXPECT_EQ(Opaque(shown.pixel(150, 120)), StripeAt(120));
}

TEST_F(IntroDrawing, FinishedScreenShowsTheControlsOnWhite) {
    FrmIntroduction* intro = OpenAnimatedIntro();
    EXPECT_TRUE(intro->ChkShowAgain()->isVisible());
    EXPECT_TRUE(intro->CmdCont()->isVisible());
    EXPECT_TRUE(intro->CmdCancel()->isVisible());
    EXPECT_EQ(intro->focusWidget(), intro->CmdCont());

    const QImage shown = intro->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // chkShowAgain's own background is white where stripe B lies beneath it (row
    // 160) and where stripe A does (row 162), to the check box's right end.
    EXPECT_EQ(Opaque(intro->PixelAt(240, 160)), FrmIntroduction::kStripeB);
    for (int y = 160; y < 177; ++y) {
        EXPECT_EQ(Opaque(shown.pixel(240, y)), kWhite) << y;
    }
    // Outside the controls the stripes are as drawn.
    EXPECT_EQ(Opaque(shown.pixel(60, 160)), FrmIntroduction::kStripeB);
    EXPECT_EQ(Opaque(shown.pixel(250, 190)), StripeAt(190));

    if (const QByteArray dir = qgetenv("PENLARK_SCREENSHOT_DIR"); !dir.isEmpty()) {
        const QString path =
            QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("intro.png"));
        EXPECT_TRUE(shown.save(path)) << path.toStdString();
        EXPECT_TRUE(
            shown.scaled(W * 2, H * 2)
                .save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("intro_2x.png"))));
    }
}

}  // namespace
