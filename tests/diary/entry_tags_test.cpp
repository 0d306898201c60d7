/*
 * Pins down how tags in a diary entry are found, folded and searched for. The tables go from the
 * raw grammar to the folded form, then to splitting a typed search into tags and remaining text,
 * and at last to a matcher that applies both to an entry. The stages lean on each other: a tag
 * taken from a search is folded the same way as one found in an entry, so the two can be compared
 * as plain strings. The cases share no state and can run in any order.
 */
#include "diary/text/entry_tags.h"

#include <gtest/gtest.h>

#include "diary/search/entry_search.h"
#include "tests/support/diary_test_support.h"

namespace {

// The input is UTF-8, decoded in the test body. The expected words leave out the mark but keep
// case and width, so half-width "#ｶﾞｷﾞ" gives half-width "ｶﾞｷﾞ"; folding is tested apart from
// this.
struct TagCase {
    const char* text;
    QStringList words;  // as written
};

class TagGrammarTest : public testing::TestWithParam<TagCase> {};

TEST_P(TagGrammarTest, FindsTheTagWordsAsWritten) {
    EXPECT_EQ(TagWords(QString::fromUtf8(GetParam().text)), GetParam().words);
}

// In "#a#b" the second mark ends the word "a" and, coming right after a letter, starts none of its
// own. In "##x" the first mark has no word, but it is punctuation, so the second one counts and
// gives "x". An underscore stays inside a word while a hyphen ends it: "#like_this" is whole,
// "#c-d" is only "c".
INSTANTIATE_TEST_SUITE_P(
    Marks, TagGrammarTest,
    testing::Values(
        TagCase{"#walk", {"walk"}}, TagCase{"＃散歩", {"散歩"}}, TagCase{"@home", {"home"}},
        TagCase{"＠家", {"家"}}, TagCase{"#like_this", {"like_this"}},
        // The word runs up to white space or punctuation.
        TagCase{"＃散歩今日は晴れ。", {"散歩今日は晴れ"}}, TagCase{"#朝、#夜", {"朝", "夜"}},
        TagCase{"#a b #c\r\n#d", {"a", "c", "d"}}, TagCase{"#東京　#大阪", {"東京", "大阪"}},
        TagCase{"#c-d", {"c"}}, TagCase{"#ｶﾞｷﾞ", {"ｶﾞｷﾞ"}}, TagCase{"#😀x", {"😀x"}},
        // The mark counts only at the start or after space or punctuation.
        TagCase{"a@b.com", {}}, TagCase{"mail user@example.com now", {}},
        TagCase{"今日は＃散歩", {}}, TagCase{"x#y", {}}, TagCase{"「#引用」", {"引用"}},
        TagCase{"(#x)", {"x"}}, TagCase{"。＃句点の後", {"句点の後"}},
        // A mark with no word, a mark after a word, marks in a row.
        TagCase{"#", {}}, TagCase{"# alone", {}}, TagCase{"#。", {}}, TagCase{"#a#b", {"a"}},
        TagCase{"##x", {"x"}}, TagCase{"", {}}, TagCase{"no tags here", {}}));

// The list is compared in order, so tags are expected where they first appear. The kind of mark is
// not part of a tag: "@東京 ＃東京 #大阪" gives "東京" once, then "大阪".
struct FoldCase {
    const char* text;
    QStringList tags;  // folded, each once
};

class TagFoldTest : public testing::TestWithParam<FoldCase> {};

TEST_P(TagFoldTest, FoldsCaseAndWidthAsTheSearchDoes) {
    const QString text = QString::fromUtf8(GetParam().text);
    const QStringList tags = EntryTags(text);
    EXPECT_EQ(tags, GetParam().tags);
    // Every tag is in the form the search compares in.
    for (const QString& word : TagWords(text)) {
        // Ties the two foldings together, so a change to one without the other fails here even if
        // the expected lists still hold.
        EXPECT_EQ(FoldTag(word), SearchForm(word)) << word.toStdString();
    }
}

// Folding lowers case but does not expand letters: "STRASSE" becomes "strasse" and "Straße" keeps
// its ß, so they remain two tags.
INSTANTIATE_TEST_SUITE_P(Forms, TagFoldTest,
                         testing::Values(FoldCase{"#Walk #walk #WALK", {"walk"}},
                                         FoldCase{"#ｗａｌｋ ＃Ｗａｌｋ", {"walk"}},
                                         FoldCase{"#ｶﾞｷﾞ #ガギ", {"ガギ"}},
                                         FoldCase{"#STRASSE #Straße", {"strasse", "straße"}},
                                         FoldCase{"@東京 ＃東京 #大阪", {"東京", "大阪"}},
                                         FoldCase{"#１２３", {"123"}}));

TEST(TagSearchTest, TakesTagWordsOutOfASearchText) {
    struct Case {
        QString text;
        // What is left to look for as text once the tags are taken out.
        QString rest;
        QStringList tags;
    };
    const Case cases[] = {
        {QStringLiteral("#散歩"), QString(), {QStringLiteral("散歩")}},
        {QStringLiteral("#散歩 ＃Walk"),
         QString(),
         {QStringLiteral("散歩"), QStringLiteral("walk")}},
        {QStringLiteral("公園 #散歩"), QStringLiteral("公園"), {QStringLiteral("散歩")}},
        {QStringLiteral("公園　#散歩 雨"), QStringLiteral("公園 雨"), {QStringLiteral("散歩")}},
        // In double quotes a tag is text to look for.
        {QStringLiteral("\"#散歩\""), QStringLiteral("#散歩"), {}},
        {QStringLiteral("“#散歩” #雨"), QStringLiteral("#散歩"), {QStringLiteral("雨")}},
        // Anything else stays exactly as typed.
        {QStringLiteral("  a  b  "), QStringLiteral("  a  b  "), {}},
        {QStringLiteral("\"quoted\""), QStringLiteral("\"quoted\""), {}},
        {QStringLiteral("a@b.com"), QStringLiteral("a@b.com"), {}},
        {QStringLiteral("#散歩。"), QStringLiteral("#散歩。"), {}},
        {QStringLiteral("#"), QStringLiteral("#"), {}},
        {QStringLiteral("#a #a"), QString(), {QStringLiteral("a")}},
    };
    for (const Case& c : cases) {
        const TagSearch split = SplitTagSearch(c.text);
        EXPECT_EQ(split.text, c.rest) << c.text.toStdString();
        EXPECT_EQ(split.tags, c.tags) << c.text.toStdString();
    }
}

// One leading mark and the spaces around the word are dropped, then the word is folded.
TEST(TagSearchTest, ReadsATagArgumentWithOrWithoutItsMark) {
    for (const QString& given :
         {QStringLiteral("散歩"), QStringLiteral("#散歩"), QStringLiteral("＃散歩"),
          QStringLiteral("@散歩"), QStringLiteral(" 散歩 ")}) {
        EXPECT_EQ(TagArgument(given), QStringLiteral("散歩")) << given.toStdString();
    }
    EXPECT_EQ(TagArgument(QStringLiteral("Walk")), QStringLiteral("walk"));
    // An empty result means the argument is not exactly one tag word: nothing given, a mark alone,
    // two words, trailing punctuation, or a mark inside.
    for (const QString& given : {QString(), QStringLiteral("#"), QStringLiteral("a b"),
                                 QStringLiteral("散歩。"), QStringLiteral("a#b")}) {
        EXPECT_EQ(TagArgument(given), QString()) << given.toStdString();
    }
}

// The tags asked for are given already folded, while the entry's text is given as written: "#Walk"
// in the title line answers to "walk".
TEST(TagSearchTest, CarriesEveryTagAsked) {
    const QString text = QStringLiteral("タイトル #Walk\r\n本文 ＃散歩");
    // With no tags asked for, there is nothing to fail, so the answer is true.
    EXPECT_TRUE(CarriesTags(text, {}));
    EXPECT_TRUE(CarriesTags(text, {QStringLiteral("walk")}));
    EXPECT_TRUE(CarriesTags(text, {QStringLiteral("散歩"), QStringLiteral("walk")}));
    EXPECT_FALSE(CarriesTags(text, {QStringLiteral("散歩"), QStringLiteral("雨")}));
    // A tag is the whole word: a longer or shorter one is another tag.
    EXPECT_FALSE(CarriesTags(text, {QStringLiteral("wal")}));
    EXPECT_FALSE(CarriesTags(QStringLiteral("#walking"), {QStringLiteral("walk")}));
}

}  // namespace

namespace {

using diary_test::Sjis;

// The search bar's and the command line's tag search: a matcher's file and
// text answers agree, with and without other text to look for.
TEST(TagMatcherTest, MatchesEntriesThatCarryEveryTag) {
    struct Case {
        const char16_t* search;
        const char16_t* text;
        bool matches;
    };
    const Case cases[] = {
        {u"#散歩", u"今日 ＃散歩。", true},
        {u"#散歩", u"今日は＃散歩", false},  // no mark after a word
        {u"#散歩", u"散歩した", false},
        {u"#walk", u"A #WALK home", true},
        {u"#ｗａｌｋ", u"#walk", true},
        {u"#walk", u"#walking", false},
        {u"#walk #雨", u"#walk only", false},
        {u"#walk #雨", u"#雨 and #walk", true},
        {u"公園 #walk", u"#walk in the 公園", true},
        {u"公園 #walk", u"#walk in the park", false},
        {u"\"#walk\"", u"a #walking stick", true},  // quoted: the text itself
        {u"@home", u"me@home.com", false},
        {u"@home", u"@home again", true},
    };
    for (const Case& c : cases) {
        const EntryMatcher matcher(QString::fromUtf16(c.search));
        const QString text = QString::fromUtf16(c.text);
        EXPECT_FALSE(matcher.IsEmpty());
        // The title line put in front makes the tested text start after a line break, so a mark at
        // its start still has to count.
        EXPECT_EQ(matcher.MatchesText(QStringLiteral("題\r\n") + text), c.matches)
            << QString::fromUtf16(c.search).toStdString() << " / " << text.toStdString();
        // The same text as file content, with a closing line end, must get the same answer as the
        // decoded text above.
        EXPECT_EQ(
            matcher.MatchesFile(Sjis(QStringLiteral("題\r\n") + text + QStringLiteral("\r\n"))),
            c.matches)
            << QString::fromUtf16(c.search).toStdString() << " / " << text.toStdString();
    }
}

TEST(TagMatcherTest, TagsGivenApartAndNamesAlone) {
    // Tags can also come as a list beside the search text; with that text empty, they alone keep
    // the matcher from being empty.
    const EntryMatcher matcher(QString(), {QStringLiteral("散歩")});
    EXPECT_FALSE(matcher.IsEmpty());
    EXPECT_EQ(matcher.Tags(), QStringList{QStringLiteral("散歩")});
    EXPECT_TRUE(matcher.MatchesFile(Sjis(QStringLiteral("題 #散歩\r\n\r\n"))));
    // The bare word in the body is not enough without a mark.
    EXPECT_FALSE(matcher.MatchesFile(Sjis(QStringLiteral("題\r\n散歩\r\n"))));
    // A name never carries a tag: a day with a tag needs the tag in the text.
    const EntryMatcher dated(QStringLiteral("2003/05 #散歩"));
    // The date alone would match this name, as the next check shows; the added tag is what makes
    // the name insufficient.
    EXPECT_FALSE(dated.MatchesName(QStringLiteral("20030514210709.drf")));
    EXPECT_TRUE(
        EntryMatcher(QStringLiteral("2003/05")).MatchesName(QStringLiteral("20030514210709.drf")));
    EXPECT_TRUE(EntryMatcher(QStringLiteral("  ")).IsEmpty());
}

}  // namespace
