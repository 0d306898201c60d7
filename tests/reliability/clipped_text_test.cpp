// Card texts are cut at the first beginning that reaches the width limit.
// The cut is found without measuring every beginning of a long run that
// takes no width; it must still be the one that measuring every beginning
// gives.
#include <gtest/gtest.h>

#include <QTest>
#include <random>

#include "main_window/entry_card.h"
#include "shell/drawing_surface.h"
#include "tests/reliability/rel_support.h"

namespace {

using namespace std::chrono_literals;

// The rule as stated: measure the beginnings one by one.
int EveryBeginning(const DrawingSurface& s, const QString& text, int limit) {
    for (int n = 1; n <= text.size(); ++n) {
        if (s.MeasureWidth(text.left(n)) >= limit) {
            return n - 1;
        }
    }
    return int(text.size());
}

class ClippedTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        surface_.resize(205, 90);
        surface_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface_));
    }
    DrawingSurface surface_;
};

TEST_F(ClippedTextTest, GivesTheCutOfMeasuringEveryBeginning) {
    // Wide and narrow characters, kerning pairs, and characters that take
    // no width, in random runs.
    const QStringList pieces = {QStringLiteral("日"),
                                QStringLiteral("記"),
                                QStringLiteral("あ"),
                                QStringLiteral("ｱ"),
                                QStringLiteral("i"),
                                QStringLiteral("W"),
                                QStringLiteral("AV"),
                                QStringLiteral("To"),
                                QStringLiteral(" "),
                                QStringLiteral("\x0C"),
                                QStringLiteral("\x0C\x0C\x0C\x0C\x0C\x0C\x0C\x0C"),
                                QStringLiteral("."),
                                QStringLiteral("■"),
                                QStringLiteral("\uFFFD")};
    std::mt19937 random(7);
    struct Font {
        QString name;
        int size;
        bool bold;
        int limit;
    };
    const Font fonts[] = {
        {kGothicFont, 12, false, 188}, {kGothicFont, 10, false, 178}, {kArialFont, 9, true, 60}};
    int cases = 0;
    for (const Font& f : fonts) {
        surface_.SetFontName(f.name);
        surface_.SetFontSize(f.size);
        surface_.SetFontBold(f.bold);
        for (int round = 0; round < 300; ++round) {
            QString text;
            const int length = int(random() % 120);
            while (text.size() < length) {
                text += pieces[int(random() % pieces.size())];
            }
            ASSERT_EQ(ClippedLength(surface_, text, f.limit),
                      EveryBeginning(surface_, text, f.limit))
                << text.toStdString() << " in " << f.name.toStdString() << " " << f.size;
            ++cases;
        }
        // Texts exactly as wide as the limit lose their last character.
        QString exact;
        while (surface_.MeasureWidth(exact) < f.limit) {
            exact += QStringLiteral("i");
        }
        if (surface_.MeasureWidth(exact) == f.limit) {
            EXPECT_EQ(ClippedLength(surface_, exact, f.limit), exact.size() - 1);
        }
        EXPECT_EQ(ClippedLength(surface_, QString(), f.limit), 0);
    }
    EXPECT_EQ(cases, 900);
}

TEST_F(ClippedTextTest, TitlesOfCharactersThatTakeNoWidthAreCutQuickly) {
    surface_.SetFontName(kGothicFont);
    surface_.SetFontSize(12);
    rel::Watchdog watchdog(20s, QStringLiteral("cutting titles of zero-width characters"));
    for (const QChar c : {QChar(0x0C), QChar(0x200B), QChar(0x0301)}) {
        const QString title = QStringLiteral("題") + QString(65536, c);
        const int n = ClippedLength(surface_, title, 188);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, title.size());
        // Whatever is drawn fits.
        EXPECT_LT(surface_.MeasureWidth(title.left(n)), 188);
        DrawClippedText(surface_, 0, 0, title, 188);
    }
}

}  // namespace
