// The drawn surfaces on a screen of device pixel ratio 2 (and 1.5): the
// coordinates stay logical, text is drawn at the full resolution,
// the pictures are enlarged pixel by pixel (at a fractional ratio by the
// nearest whole factor, then smoothly).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "intro/frm_introduction.h"
#include "main_window/entry_card.h"
#include "main_window/frm_main.h"
#include "shell/skin.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// Every window of this program sees a screen of ratio 2, as with
// QT_SCALE_FACTOR=2 on the desktop. Set before the application starts.
const bool kScreenAtRatioTwo = qputenv("QT_SCALE_FACTOR", "2");

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;

std::unique_ptr<DrawingSurface> Surface(int w, int h, double fixedScale = 0) {
    auto s = std::make_unique<DrawingSurface>();
    if (fixedScale > 0) {
        s->FixScale(fixedScale);
    }
    s->resize(w, h);
    s->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(s.get()));
    s->ClearSurface();
    return s;
}

QImage Doubled(const QImage& image) {
    return image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool IsTextInk(QRgb c) {
    // The card's strip holds no pure black or white: the title's two copies.
    return (c | 0xff000000) == kBlack || (c | 0xff000000) == kWhite;
}

class HighDensityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kScreenAtRatioTwo);
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->close();
        }
        FlushDeletes();
    }
};

TEST_F(HighDensityTest, SurfacesTakeTheScreensRatioAndHoldDevicePixels) {
    auto s = Surface(205, 90);
    EXPECT_EQ(s->Scale(), 2.0);
    // Device pixels for the whole widget (a window's picture starts at its
    // first size, 640 x 480).
    EXPECT_GE(s->Picture().width(), 410);
    EXPECT_GE(s->Picture().height(), 180);
    // Logical coordinates: a box through (10, 20) and (12, 21) covers device
    // columns 20 to 25 and rows 40 to 43.
    s->FillBox(10, 20, 12, 21, Qt::red);
    const QImage& p = s->Picture();
    EXPECT_EQ(p.pixel(20, 40), qRgb(255, 0, 0));
    EXPECT_EQ(p.pixel(25, 43), qRgb(255, 0, 0));
    EXPECT_EQ(p.pixel(19, 40), kWhite);
    EXPECT_EQ(p.pixel(26, 40), kWhite);
    EXPECT_EQ(p.pixel(20, 44), kWhite);
    EXPECT_EQ(s->PixelAt(12, 21), qRgb(255, 0, 0));
    // What the widget shows is the picture, device pixel for device pixel.
    const QImage shown = s->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(410, 180));
    EXPECT_EQ(shown, p.copy(0, 0, 410, 180));
}

// A card at ratio 2 is the ratio-1 card enlarged in every pixel but its
// text, and its title is drawn at full resolution: not the ratio-1 title
// doubled, but the title at twice the size.
TEST_F(HighDensityTest, CardTitleIsDrawnAtFullResolution) {
    const QString title = QStringLiteral("春の散歩 Walk");
    const QString date = QStringLiteral("2003/05/14 21:07");
    auto sharp = Surface(205, 90);
    auto plain = Surface(205, 90, 1.0);
    DrawEntryCard(*sharp, 0, 0, title, date, QStringLiteral("なし"), false);
    DrawEntryCard(*plain, 0, 0, title, date, QStringLiteral("なし"), false);
    const QImage two = sharp->Picture().copy(0, 0, 402, 160);
    const QImage one = Doubled(plain->Picture().copy(0, 0, 201, 80));

    // The strip holds the title: logical rows 5 to 25, columns 5 to 193.
    const QRect strip(10, 10, 378, 42);
    int inkTwo = 0;
    int differing = 0;
    for (int y = 0; y < two.height(); ++y) {
        for (int x = 0; x < two.width(); ++x) {
            const bool text =
                strip.contains(x, y) && (IsTextInk(two.pixel(x, y)) || IsTextInk(one.pixel(x, y)));
            if (!text && y < 60) {
                ASSERT_EQ(two.pixel(x, y), one.pixel(x, y)) << x << "," << y;
            }
            if (strip.contains(x, y)) {
                inkTwo += IsTextInk(two.pixel(x, y)) ? 1 : 0;
                differing += two.pixel(x, y) != one.pixel(x, y) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(inkTwo, 400);
    EXPECT_GT(differing, 100) << "the title is the ratio-1 title enlarged";

    // The same two copies drawn at ratio 1 in the doubled size and places
    // (24 points, black at (18, 18), white at (16, 16)) give the same ink.
    auto reference = Surface(410, 180, 1.0);
    reference->FillBox(0, 0, 409, 179, QColor(128, 64, 32));
    reference->SetFontSize(24);
    reference->SetForeColor(Qt::black);
    reference->SetPen(18, 18);
    reference->DrawString(title);
    reference->SetForeColor(Qt::white);
    reference->SetPen(16, 16);
    reference->DrawString(title);
    const QImage& r = reference->Picture();
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QRgb expected = IsTextInk(r.pixel(x, y)) ? r.pixel(x, y) | 0xff000000 : 0;
            const QRgb actual = IsTextInk(two.pixel(x, y)) ? two.pixel(x, y) | 0xff000000 : 0;
            ASSERT_EQ(actual, expected) << x << "," << y;
        }
    }
    // Measured in logical pixels: the title at ratio 2 is about as wide as
    // at ratio 1.
    sharp->SetFontSize(12);
    plain->SetFontSize(12);
    EXPECT_NEAR(sharp->MeasureWidth(title), plain->MeasureWidth(title), 3);
}

TEST_F(HighDensityTest, SpritesGrowPixelByPixelAtWholeRatios) {
    auto s = Surface(250, 100);
    const QImage& sheet = Skin::Get().capsuleSheet;
    DrawButtonRow(*s, 0, 48, {QString(), QString(), QString()}, 1);
    const QImage face = Doubled(sheet.copy(CapsuleRegion::HotFace));
    const QImage drawn = s->Picture().copy(2 * 94, 2 * 48, 124, 64);
    EXPECT_EQ(drawn, face);
    EXPECT_EQ(s->Picture().copy(0, 96, 64, 64), Doubled(sheet.copy(CapsuleRegion::LeftCap)));
}

TEST_F(HighDensityTest, FractionalRatiosEnlargeByTheNearestWholeFactorThenSmoothly) {
    auto s = Surface(250, 100, 1.5);
    EXPECT_GE(s->Picture().width(), 375);
    EXPECT_GE(s->Picture().height(), 150);
    const QImage& sheet = Skin::Get().capsuleSheet;
    s->BlitSprite(sheet, 32, 48, 62, 32, 32, 0, 62, 32);
    // Logical (32, 48, 62, 32) is device (48, 72) to (141, 120).
    const QImage expected = Doubled(sheet.copy(32, 0, 62, 32))
                                .scaled(93, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(s->Picture().copy(48, 72, 93, 48), expected);
    EXPECT_EQ(s->Picture().pixel(47, 80), kWhite);
    EXPECT_EQ(s->Picture().pixel(141, 80), kWhite);
    EXPECT_EQ(s->Picture().pixel(100, 71), kWhite);

    // Boxes side by side tile the device pixels, whatever fraction each
    // logical pixel falls on: none left out, none painted twice.
    auto t = Surface(20, 4, 1.5);
    for (int x = 0; x < 20; ++x) {
        t->FillBox(x, 0, x, 0, x % 2 == 0 ? Qt::black : Qt::red);
    }
    // Even logical pixels fall on two device pixels, odd ones on one.
    int blacks = 0;
    for (int dx = 0; dx < 30; ++dx) {
        const QRgb c = t->Picture().pixel(dx, 0);
        EXPECT_NE(c, kWhite) << dx;
        blacks += c == kBlack ? 1 : 0;
    }
    EXPECT_EQ(blacks, 20);
}

TEST_F(HighDensityTest, FractionalLinesKeepTheirLogicalDepth) {
    // The list panel's bottom band: 21 lines 0.2 logical pixel apart fill
    // five logical rows, now ten device rows, on the finer grid.
    auto s = Surface(40, 40);
    for (int i = 0; i <= 20; ++i) {
        const double c = i * 0.2;
        s->DrawLine(4 - c, 20 + c, 30 + c, 20 + c, QColor(i * 10, 0, 0));
    }
    const QImage& p = s->Picture();
    EXPECT_EQ(p.pixel(40, 39), kWhite);
    EXPECT_NE(p.pixel(40, 40), kWhite);
    EXPECT_NE(p.pixel(40, 49), kWhite);
    EXPECT_EQ(p.pixel(40, 50), kWhite);
    // More steps of the gradient than the five that ratio 1 can show.
    QSet<QRgb> steps;
    for (int y = 40; y < 50; ++y) {
        steps.insert(p.pixel(40, y));
    }
    EXPECT_GE(steps.size(), 9);
}

TEST_F(HighDensityTest, MainWindowIsDrawnAtTheRatioAndShownAsDrawn) {
    TempDiary diary;
    ASSERT_TRUE(diary.store
                    .WriteEntryAt(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)),
                                  QStringLiteral("晴れ"), QStringLiteral("散歩した。"))
                    .ok);
    FrmMain main(diary.services);
    main.setAttribute(Qt::WA_DeleteOnClose, false);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(main.Scale(), 2.0);
    EXPECT_GE(main.Picture().width(), 1200);
    EXPECT_GE(main.Picture().height(), 928);
    const auto* picList = main.Controls().picList;
    EXPECT_EQ(picList->Scale(), 2.0);
    // The logo at twice its size, pixel for pixel; the card in picList.
    EXPECT_EQ(main.Picture().copy(0, 0, 496, 96), Doubled(Skin::Get().logoBanner));
    EXPECT_EQ(picList->Picture().pixel(2 * 100, 2 * 30), qRgb(202, 202, 250));

    const QImage shown = main.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(1200, 928));
    EXPECT_EQ(shown.copy(0, 0, 496, 96), main.Picture().copy(0, 0, 496, 96));
    EXPECT_EQ(shown.copy(10, 200, 400, 160), picList->Picture().copy(0, 0, 400, 160));
}

TEST_F(HighDensityTest, AWindowMovedToAnotherRatioIsDrawnAnew) {
    TempDiary diary;
    FrmMain main(diary.services);
    main.setAttribute(Qt::WA_DeleteOnClose, false);
    main.FixScale(1.0);
    ASSERT_EQ(main.Scale(), 1.0);
    ASSERT_LT(main.Picture().width(), 1200);
    QSignalSpy changed(&main, &DrawingSurface::ScaleChanged);
    main.FixScale(2.0);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_GE(main.Picture().width(), 1200);
    ASSERT_GE(main.Picture().height(), 928);
    // Redrawn, not enlarged: the logo pixel for pixel.
    EXPECT_EQ(main.Picture().copy(0, 0, 496, 96), Doubled(Skin::Get().logoBanner));
}

TEST_F(HighDensityTest, WelcomeScreenButtonPictureIsEnlargedPixelByPixel) {
    TempDiary diary;
    auto* intro = new FrmIntroduction(diary.services, {});
    intro->setAttribute(Qt::WA_DeleteOnClose);
    const QPixmap pixmap = intro->ImgWriteButton()->pixmap();
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_RGB32),
              Doubled(Skin::Get().introButton));
    EXPECT_EQ(intro->ImgWriteButton()->size(), QSize(62, 22));
    delete intro;
}

}  // namespace
