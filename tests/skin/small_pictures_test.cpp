// IntroButtonPicture, LogoBanner and AppIcon.

#include <gtest/gtest.h>

#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/skin/picture_files.h"

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);

class IntroButtonTest : public PictureTest {
  protected:
    IntroButtonTest() : PictureTest(QStringLiteral("intro_button.png"), {62, 22}) {}
};

const std::vector<QRgb> kIntroRows = {
    qRgb(128, 128, 192), qRgb(159, 159, 207), qRgb(175, 175, 208), qRgb(192, 192, 224),
    qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(239, 239, 240), qRgb(224, 224, 239),
    qRgb(224, 224, 239), qRgb(224, 224, 239), qRgb(224, 224, 224), qRgb(224, 224, 224),
    qRgb(224, 224, 224), qRgb(224, 224, 224), qRgb(224, 224, 224), qRgb(224, 224, 224),
    qRgb(208, 208, 224), qRgb(200, 200, 216), qRgb(191, 191, 208), qRgb(160, 160, 207),
    qRgb(143, 143, 192), qRgb(95, 95, 175),
};

bool IsIntroStipple(int x, int y) {
    return (y == 1 || y == 20) && x % 5 == 0;
}

TEST_F(IntroButtonTest, RowsOutsideTheCaption) {
    // Column 59 lies right of the caption on every row.
    for (int y = 0; y < 22; ++y) {
        EXPECT_EQ(At(59, y), kIntroRows[y]) << "row " << y << ": " << Describe(At(59, y));
    }
    // Rows 0-4 and 17-21 are the same across the face but for the first and
    // last column and the stipple.
    for (int y : {0, 1, 2, 3, 4, 17, 18, 19, 20, 21}) {
        for (int x = 1; x <= 60; ++x) {
            if (!IsIntroStipple(x, y)) {
                ASSERT_EQ(At(x, y), kIntroRows[y]) << "x " << x << ", row " << y;
            }
        }
    }
    // Rows 16-18 darken from (208,208,224) to (191,191,208).
    EXPECT_LT(qRed(At(59, 17)), qRed(At(59, 16)));
    EXPECT_GT(qRed(At(59, 17)), qRed(At(59, 18)));
}

TEST_F(IntroButtonTest, FirstAndLastColumnAndStipple) {
    for (int y = 4; y <= 16; ++y) {
        EXPECT_EQ(At(0, y), kWhite) << "first column, row " << y;
    }
    for (int y = 8; y <= 14; ++y) {
        EXPECT_EQ(At(61, y), qRgb(191, 191, 191)) << "last column, row " << y;
    }
    for (int y : {1, 20}) {
        for (int x = 5; x <= 60; x += 5) {
            const int lift = qRed(At(x, y)) - qRed(At(x - 1, y));
            EXPECT_GE(lift, 2) << "x " << x << ", row " << y;
            EXPECT_LE(lift, 20) << "x " << x << ", row " << y;
            EXPECT_EQ(At(x - 1, y), kIntroRows[y]) << "x " << x - 1 << ", row " << y;
        }
    }
}

TEST_F(IntroButtonTest, CaptionIsCrispBlackLetteringOnRows5To16) {
    QRect ink;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 62; ++x) {
            const QRgb c = At(x, y);
            if (c == kBlack) {
                ink |= QRect(x, y, 1, 1);
                continue;
            }
            // No anti-aliased greys: every other pixel is the face itself.
            const bool face = c == kIntroRows[y] || x == 0 || x == 61 || IsIntroStipple(x, y);
            ASSERT_TRUE(face) << "x " << x << ", y " << y << ": " << Describe(c);
        }
    }
    EXPECT_EQ(ink.top(), 5);
    EXPECT_EQ(ink.bottom(), 16);
    EXPECT_EQ(ink.left(), 2);
    EXPECT_GE(ink.right(), 55);
    EXPECT_LE(ink.right(), 58);

    // Bold strokes: where ink runs down a column, it has ink beside it in the
    // next or previous column nearly everywhere (a one-pixel rendering of the
    // caption would have none).
    int wide = 0;
    int thin = 0;
    for (int x = 1; x < 61; ++x) {
        for (int y = 5; y <= 14; ++y) {
            const bool vertical =
                At(x, y) == kBlack && At(x, y + 1) == kBlack && At(x, y + 2) == kBlack;
            if (!vertical) {
                continue;
            }
            const bool beside = At(x - 1, y + 1) == kBlack || At(x + 1, y + 1) == kBlack;
            ++(beside ? wide : thin);
        }
    }
    EXPECT_GT(wide, 40);
    EXPECT_LT(thin * 5, wide) << thin << " thin, " << wide << " wide";
}

TEST(LogoBannerTest, PastelLettersWithAShadowOnWhite) {
    const QImage logo = EmbeddedPicture(QStringLiteral("logo_banner.png"));
    ASSERT_EQ(logo.size(), QSize(248, 48));
    ASSERT_FALSE(logo.hasAlphaChannel());
    QRect lettering;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 248; ++x) {
            if (logo.pixel(x, y) != kWhite) {
                lettering |= QRect(x, y, 1, 1);
            }
        }
    }
    // The lettering, shadow included, fills about x 35-211 and y 5-47.
    EXPECT_NEAR(lettering.left(), 35, 2);
    EXPECT_NEAR(lettering.right(), 211, 2);
    EXPECT_NEAR(lettering.top(), 5, 1);
    EXPECT_NEAR(lettering.bottom(), 47, 1);

    // Each letter's own pastel: the mean colour of the letters' lit pixels in
    // a few columns of the first letters is green, towards the right lilac.
    auto meanColour = [&](int x0, int x1) {
        double r = 0, g = 0, b = 0;
        int n = 0;
        for (int y = 5; y < 44; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const QRgb c = logo.pixel(x, y);
                const int spread = std::max({qRed(c), qGreen(c), qBlue(c)}) -
                                   std::min({qRed(c), qGreen(c), qBlue(c)});
                if (spread > 25) {
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                    ++n;
                }
            }
        }
        return std::vector<double>{r / n, g / n, b / n};
    };
    const auto left = meanColour(36, 60);
    EXPECT_GT(left[1], left[0]);
    EXPECT_GT(left[1], left[2]);
    const auto violet = meanColour(150, 170);
    EXPECT_GT(violet[2], violet[1]);
    EXPECT_GT(violet[0], violet[1]);

    // The drop shadow: grey pixels under the letters' baseline; the rows above
    // the letters stay white.
    int shadowBelow = 0;
    for (int x = 35; x < 212; ++x) {
        const QRgb c = logo.pixel(x, 45);
        const int spread =
            std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
        if (c != kWhite && spread <= 12) {
            ++shadowBelow;
        }
    }
    EXPECT_GT(shadowBelow, 40);
    for (int x = 0; x < 248; ++x) {
        for (int y = 0; y < 4; ++y) {
            ASSERT_EQ(logo.pixel(x, y), kWhite) << x << "," << y;
        }
    }
}

TEST(AppIconTest, ThirtyTwoPixelsWith256Colours) {
    const QImage icon = EmbeddedPicture(QStringLiteral("app_icon.png"));
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_EQ(icon.colorCount(), 256);
    std::vector<bool> used(256, false);
    int distinct = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int index = icon.pixelIndex(x, y);
            ASSERT_EQ(qAlpha(icon.color(index)), 255) << "the icon is opaque";
            if (!used[index]) {
                used[index] = true;
                ++distinct;
            }
        }
    }
    // A drawn picture, not a flat square: it uses a good part of its palette.
    EXPECT_GT(distinct, 64);
}

// The icon theme's pictures are the AppIcon at their sizes: each, brought
// to 32 pixels, differs from it by a few levels only, and the 256-pixel
// one shows the pen's pink and the page's white where the AppIcon does.
TEST(AppIconTest, ThemeIconsAreTheAppIconAtEverySize) {
    const QImage icon =
        EmbeddedPicture(QStringLiteral("app_icon.png")).convertToFormat(QImage::Format_RGB32);
    for (const int size : ThemeIconSizes()) {
        SCOPED_TRACE(size);
        const QImage theme = CommittedFile(QStringLiteral("icons/penlark-%1.png").arg(size));
        ASSERT_EQ(theme.size(), QSize(size, size));
        // Compared at the smaller of the two sizes.
        const int common = std::min(size, 32);
        const QImage a =
            icon.scaled(common, common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage b =
            theme.convertToFormat(QImage::Format_RGB32)
                .scaled(common, common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double difference = 0;
        for (int y = 0; y < common; ++y) {
            for (int x = 0; x < common; ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                difference += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                              std::abs(qBlue(p) - qBlue(q));
            }
        }
        difference /= common * common * 3;
        EXPECT_LT(difference, 6);
    }
    const QImage large = CommittedFile(QStringLiteral("icons/penlark-256.png"));
    for (const QPoint at : {QPoint(20, 12), QPoint(8, 20), QPoint(2, 2)}) {
        EXPECT_TRUE(Near(large.pixel(at * 8 + QPoint(4, 4)), icon.pixel(at), 24))
            << at.x() << "," << at.y() << ": " << Describe(large.pixel(at * 8 + QPoint(4, 4)))
            << " against " << Describe(icon.pixel(at));
    }
}

}  // namespace
