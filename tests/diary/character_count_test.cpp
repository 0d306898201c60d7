#include "diary/text/character_count.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

struct CountCase {
    const char* text;
    qsizetype count;
};

class CharacterCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(CharacterCountTest, CountsWhatAReaderSees) {
    EXPECT_EQ(CountCharacters(QString::fromUtf8(GetParam().text)), GetParam().count)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, CharacterCountTest,
                         testing::Values(
                             // One each: a kanji, a kana, a Latin letter, a full-width letter.
                             CountCase{"漢", 1}, CountCase{"か", 1}, CountCase{"カ", 1},
                             CountCase{"a", 1}, CountCase{"Ａ", 1}, CountCase{"今日は晴れ。", 6},
                             // A half-width kana with its sound mark is one character.
                             CountCase{"ｶﾞ", 1}, CountCase{"ﾊﾟﾋﾟﾌﾟ", 3}, CountCase{"ｶ", 1},
                             // Combining marks, emoji with modifiers and joiners, flags.
                             CountCase{"e\xCC\x81", 1}, CountCase{"か\xE3\x82\x99", 1},
                             CountCase{"👍🏽", 1}, CountCase{"👨‍👩‍👧", 1},
                             CountCase{"🇯🇵", 1}, CountCase{"𠮷野家", 3},
                             // White space, the full-width space and line ends are not counted.
                             CountCase{"a b", 2}, CountCase{"あ　い", 2},
                             CountCase{"一\r\n二\n三\r四", 4}, CountCase{"\t \r\n　", 0},
                             CountCase{"", 0}, CountCase{"word word", 8},
                             CountCase{"ascii only\r\nline", 13}));

}  // namespace
