#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QIcon>

#include "shell/drawing_surface.h"
#include "shell/skin.h"

namespace {

// The test main ran SetupApplication, as the program does at start.
TEST(AppSetup, FontsTranslationsNameAndIcon) {
    EXPECT_EQ(QFontInfo(QFont(kGothicFont)).family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(QFontInfo(QFont(kArialFont)).family(), QStringLiteral("Liberation Sans"));
    // Qt's own texts come in Japanese whatever the locale.
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("penlark"));

    const QImage& icon = Skin::Get().appIcon;
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(
        QApplication::windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32),
        icon.convertToFormat(QImage::Format_RGB32));
}

TEST(AppSetup, PicturesDecodedOnceAtTheirSizes) {
    const Skin& skin = Skin::Get();
    EXPECT_EQ(&skin, &Skin::Get());
    EXPECT_EQ(skin.capsuleSheet.size(), QSize(128, 64));
    EXPECT_EQ(skin.frameSheet.size(), QSize(151, 138));
    EXPECT_EQ(skin.logoBanner.size(), QSize(248, 48));
    EXPECT_EQ(skin.introButton.size(), QSize(62, 22));
    for (const QImage* sheet :
         {&skin.capsuleSheet, &skin.frameSheet, &skin.logoBanner, &skin.introButton}) {
        EXPECT_EQ(sheet->format(), QImage::Format_RGB32);
    }
    // The copies blits read from are the same pixels each time: no decoding.
    EXPECT_EQ(skin.capsuleSheet.constBits(), Skin::Get().capsuleSheet.constBits());
}

}  // namespace
