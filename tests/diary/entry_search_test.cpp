#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include "diary/files/entry_file.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::Sjis;
using diary_test::TempFolder;
using diary_test::WriteRaw;

struct TextCase {
    const char* name;
    const char16_t* needle;
    const char16_t* text;
    bool matches;
};

// GoogleTest finds this by the argument's type and shows the case's name in failures instead of
// the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class MatcherTextTest : public ::testing::TestWithParam<TextCase> {};

// The file's bytes and its decoded text give the same answer: the byte
// sifting before decoding never turns a match away.
TEST_P(MatcherTextTest, FileAndTextAgree) {
    const TextCase& c = GetParam();
    const EntryMatcher matcher(QString::fromUtf16(c.needle));
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(matcher.MatchesText(text), c.matches);
    const QByteArray file = Sjis(QStringLiteral("題\r\n") + text + QStringLiteral("\r\n"));
    EXPECT_EQ(matcher.MatchesFile(file), c.matches);
    EXPECT_EQ(matcher.MatchesDecoded(file), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatcherTextTest,
    ::testing::Values(TextCase{"Plain", u"散歩", u"公園を散歩した", true},
                      TextCase{"Absent", u"散歩", u"公園を歩いた", false},
                      TextCase{"LatinCase", u"walk", u"A long WALK home", true},
                      TextCase{"LatinCaseInAsciiFile", u"WALK", u"a long walk", true},
                      TextCase{"FullWidthLatin", u"walk", u"ＷＡＬＫした", true},
                      TextCase{"FullWidthNeedle", u"ＷａＬｋ", u"walk", true},
                      TextCase{"FullWidthDigits", u"2003", u"２００３年", true},
                      TextCase{"HalfWidthKatakanaText", u"カフェ", u"ｶﾌｪに行った", true},
                      TextCase{"HalfWidthKatakanaNeedle", u"ｶﾌｪ", u"カフェに行った", true},
                      // Half-width ｶ and ﾞ compose to ガ: no byte of ガ is in the file.
                      TextCase{"HalfWidthVoicedComposes", u"ガム", u"ｶﾞﾑを買った", true},
                      TextCase{"VoicedIsNotUnvoiced", u"カム", u"ｶﾞﾑを買った", false},
                      TextCase{"SquareEraName", u"平成", u"㍻十五年", true},
                      TextCase{"ParenthesisedIdeograph", u"(株)", u"㈱ペンラーク", true},
                      TextCase{"CircledDigit", u"1", u"①番目", true},
                      TextCase{"RomanNumeral", u"iii", u"第Ⅲ章", true},
                      TextCase{"GreekCase", u"σ", u"ΣΑΣ", true},
                      TextCase{"CyrillicCase", u"ЖУК", u"жук", true},
                      TextCase{"IdeographicSpacesTrimmed", u"　散歩　", u"公園を散歩した", true},
                      // 0x5C is the second byte of ソ: a byte found is not a match yet.
                      TextCase{"AsciiByteInsideKanji", u"\\", u"ソフト", false},
                      TextCase{"AsciiByteOnItsOwn", u"\\", u"C:\\", true},
                      TextCase{"NotInCp932", u"😀", u"笑った", false},
                      // Characters only their own code gives are looked for as one
                      // run of bytes; the run is no match by itself.
                      TextCase{"RunOfCodes", u"旅行の準備", u"夏の旅行の準備をした", true},
                      TextCase{"RunBrokenBySpace", u"旅行", u"旅 行", false},
                      TextCase{"RunInsideWord", u"行の準", u"旅行の準備", true},
                      // 82 97 B7 8D 73 (ｗｷ行) holds 97 B7 8D 73, the bytes of 旅行.
                      TextCase{"RunBytesAcrossCharacters", u"旅行", u"ｗｷ行", false},
                      // ﾞ after か makes が: the run's bytes are apart, and no match.
                      TextCase{"RunBeforeVoicedMark", u"かな", u"かﾞな", false},
                      TextCase{"VoicedMarkComposesInRun", u"がな", u"かﾞな", true},
                      TextCase{"RunWithFullWidthLatin", u"旅行ｗａｌｋ", u"旅行WALK", true},
                      TextCase{"RunWithHalfWidthKana", u"旅行カフェ", u"旅行ｶﾌｪ", true},
                      TextCase{"RunAfterKanjiWithAsciiTrail", u"ソフト", u"表ソフト", true},
                      // Only the lines that hold the run are decoded: a run's
                      // bytes across two characters on one line, the word on the next.
                      TextCase{"RunOnALaterLine", u"旅行", u"ｗｷ行\r\n旅\r\n旅行", true},
                      TextCase{"RunSplitByLineEnd", u"旅行", u"旅\r\n行", false},
                      TextCase{"RunAtLineStartAndEnd", u"旅行", u"旅行\n", true},
                      TextCase{"VoicedMarkOnTheLineOfTheRun", u"がな", u"x\rかﾞな\r", true},
                      TextCase{"NeedleAcrossLines", u"旅行\r\n準備", u"旅行\r\n準備", true},
                      TextCase{"NeedleAcrossLinesAfterRun", u"旅行a\rb", u"旅行Ａ\rＢ", true}));

TEST(EntryMatcher, CharactersWithSeveralCp932FormsMatchEveryForm) {
    // ∵ is 81 E6, 87 9A (NEC row 13) and FA 5B (IBM); 纊 is ED 40 and FA 5C.
    const EntryMatcher because(QStringLiteral("∵"));
    for (const char* code : {"\x81\xE6", "\x87\x9A", "\xFA\x5B"}) {
        // Makes sure the decoder knows the code, so that a miss below can only be the matcher's.
        // Encoding ∵ yields just one of the three codes; looking for those bytes alone would miss
        // the others.
        ASSERT_EQ(DecodeCp932(QByteArray(code)), QStringLiteral("∵"));
        EXPECT_TRUE(because.MatchesFile(QByteArray("a\r\nx") + code + "y")) << code;
    }
    const EntryMatcher kou(QStringLiteral("纊"));
    for (const char* code : {"\xED\x40", "\xFA\x5C"}) {
        EXPECT_TRUE(kou.MatchesFile(QByteArray("a\r\n") + code)) << code;
    }
}

// Random texts over characters whose normal forms interact; every answer
// from the bytes must equal the plain comparison of the normal forms.
TEST(EntryMatcher, FileMatchingAgreesWithTheNormalFormsOnRandomTexts) {
    const QString alphabet = QStringLiteral("ｶﾞﾟカガハパはば平成㍻㈱株①1ＡaAΣσ∵ー－ 　\\ソ");
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    QRandomGenerator random(1729);
    auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text.append(alphabet.at(random.bounded(int(alphabet.size()))));
        }
        return text;
    };
    int matched = 0;
    for (int round = 0; round < 30000; ++round) {
        // Needles have 1 to 3 characters and texts 0 to 11, so empty texts and needles longer than
        // the text occur too.
        const QString needle = randomText(1 + random.bounded(3));
        const QString text = randomText(random.bounded(12));
        const Cp932Encoded bytes = EncodeCp932(text);
        ASSERT_TRUE(bytes.Ok());
        const QString needleForm = SearchForm(needle).trimmed();
        // The expected answer starts from the decoded bytes, as the matcher must, because encoding
        // can change a character. A needle of nothing but spaces trims to empty, which every text
        // contains, in line with the rule that an empty matcher accepts everything.
        const bool expected = SearchForm(DecodeCp932(bytes.bytes)).contains(needleForm);
        const EntryMatcher matcher(needle);
        ASSERT_EQ(matcher.MatchesFile(bytes.bytes), expected)
            << "needle " << needle.toStdString() << " text " << text.toStdString();
        matched += expected ? 1 : 0;
    }
    // Guards against a run in which nearly every answer is "no" and the comparison proves little.
    EXPECT_GT(matched, 1000);  // the alphabet is small enough to give matches
}

// The same over characters that only their own code gives (whose codes the
// sieve looks for side by side) and the ones that break or make them: half-
// width voiced marks, kana they compose with, bytes that straddle them.
TEST(EntryMatcher, RunsOfCodesAgreeWithTheNormalFormsOnRandomTexts) {
    const QString alphabet = QStringLiteral("旅行のかがはなｶﾞﾟﾊﾅｷｗ表ソ\\ 　a\r\n");
    QRandomGenerator random(4099);
    auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text.append(alphabet.at(random.bounded(int(alphabet.size()))));
        }
        return text;
    };
    int matched = 0;
    for (int round = 0; round < 30000; ++round) {
        const QString needle = randomText(2 + random.bounded(3));
        const QString text = randomText(random.bounded(16));
        const Cp932Encoded bytes = EncodeCp932(text);
        ASSERT_TRUE(bytes.Ok());
        const bool expected =
            SearchForm(DecodeCp932(bytes.bytes)).contains(SearchForm(needle).trimmed());
        const EntryMatcher matcher(needle);
        ASSERT_EQ(matcher.MatchesFile(bytes.bytes), expected)
            << "needle " << needle.toStdString() << " text " << text.toStdString();
        ASSERT_EQ(matcher.MatchesDecoded(bytes.bytes), expected)
            << "needle " << needle.toStdString() << " text " << text.toStdString();
        matched += expected ? 1 : 0;
    }
    EXPECT_GT(matched, 300);
}

// Every CP932 character, decoded, normalised and folded in each of the four
// orders, and the characters each form holds: the table the search's
// quick test of a file's bytes must match exactly.
TEST(EntryMatcher, TheCodesOfEachCharacterAreThoseOfEveryFormThatHoldsIt) {
    std::map<char32_t, std::vector<QByteArray>> expected;
    auto add = [&expected](const QByteArray& code) {
        const QString x = DecodeCp932(code);
        if (x.size() != 1 || x.at(0) == QChar::ReplacementCharacter) {
            return;
        }
        const QString folded = x.toCaseFolded();
        std::set<char32_t> seen;
        for (const QString& form : {x.normalized(QString::NormalizationForm_KD).toCaseFolded(),
                                    x.normalized(QString::NormalizationForm_KC).toCaseFolded(),
                                    folded.normalized(QString::NormalizationForm_KD),
                                    folded.normalized(QString::NormalizationForm_KC)}) {
            for (const char32_t c : form.toUcs4()) {
                if (seen.insert(c).second) {
                    expected[c].push_back(code);
                }
            }
        }
    };
    for (int b = 0; b < 0x100; ++b) {
        add(QByteArray(1, char(b)));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if ((lead <= 0x9F || lead >= 0xE0) && trail != 0x7F) {
                const char code[] = {char(lead), char(trail)};
                add(QByteArray(code, 2));
            }
        }
    }
    ASSERT_GT(expected.size(), 7000u);
    for (const auto& [c, codes] : expected) {
        ASSERT_EQ(Cp932CodesHolding(c), codes) << "U+" << std::hex << unsigned(c);
    }
    // Characters no CP932 text can give.
    for (const char32_t c : {U'\u00DF', U'\u0100', U'\uAC00', U'\U0001F600'}) {
        EXPECT_TRUE(Cp932CodesHolding(c).empty()) << "U+" << std::hex << unsigned(c);
    }
}

TEST(EntryMatcher, EmptyTextMatchesEverything) {
    for (const QString& text : {QString(), QStringLiteral("  "), QStringLiteral("　")}) {
        const EntryMatcher matcher(text);
        EXPECT_TRUE(matcher.IsEmpty());
        EXPECT_TRUE(matcher.MatchesFile("x"));
        EXPECT_TRUE(matcher.MatchesFile({}));
    }
}

// An empty prefix means that the text is not taken as a date.
struct DateCase {
    const char* name;
    const char16_t* text;
    const char* prefix;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}

class MatcherDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(MatcherDateTest, NamesTheMonthOrDay) {
    const DateCase& c = GetParam();
    const EntryMatcher matcher(QString::fromUtf16(c.text));
    EXPECT_EQ(matcher.NamePrefix(), QString::fromLatin1(c.prefix));
}

// Months and days of one digit are padded, so "2003-5-4" gives 20030504. The whole text has to be
// a date that exists: a thirteenth month, 30 February, a ninth digit or a word after the month
// leaves the prefix empty. The names become part of the test names, so a new row needs a unique
// one made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatcherDateTest,
    ::testing::Values(
        DateCase{"SlashMonth", u"2003/05", "200305"}, DateCase{"DashMonth", u"2003-5", "200305"},
        DateCase{"DigitsMonth", u"200305", "200305"},
        DateCase{"KanjiMonth", u"2003年5月", "200305"},
        DateCase{"SlashDay", u"2003/05/14", "20030514"},
        DateCase{"DashDay", u"2003-5-4", "20030504"}, DateCase{"DotDay", u"2003.05.14", "20030514"},
        DateCase{"DigitsDay", u"20030514", "20030514"},
        DateCase{"KanjiDay", u"2003年5月14日", "20030514"},
        DateCase{"FullWidth", u"２００３／０５／１４", "20030514"},
        DateCase{"Spaces", u" 2003/05 ", "200305"}, DateCase{"NoMonth13", u"2003/13", ""},
        DateCase{"NoFeb30", u"2003/02/30", ""}, DateCase{"YearAlone", u"2003", ""},
        DateCase{"Words", u"2003/05 散歩", ""}, DateCase{"TooManyDigits", u"200305141", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryMatcher, MatchesNamesOfTheDayOrMonthOnly) {
    const EntryMatcher day(QStringLiteral("2003-05-14"));
    EXPECT_TRUE(day.MatchesName(u"20030514210709.drf"));
    EXPECT_FALSE(day.MatchesName(u"20030515000000.drf"));
    EXPECT_FALSE(day.MatchesName(u"abc.drf"));
    const EntryMatcher word(QStringLiteral("散歩"));
    // This matcher has no date prefix. Every name starts with an empty string, so a bare prefix
    // comparison would wrongly accept them all.
    EXPECT_FALSE(word.MatchesName(u"20030514210709.drf"));
}

class EntrySearchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.Valid()); }

    void Put(const QString& name, const QString& text) {
        ASSERT_TRUE(WriteRaw(folder_.File(name), Sjis(text)));
    }

    // A diary of n entries, one a day from 2003/01/01; entry k (0 oldest)
    // holds the word 散歩 when k % 7 == 3.
    QStringList PutDiary(int n) {
        QStringList walked;
        for (int k = 0; k < n; ++k) {
            const QString name = QDate(2003, 1, 1).addDays(k).toString(QStringLiteral("yyyyMMdd")) +
                                 QStringLiteral("080000.drf");
            Put(name, QStringLiteral("その%1\r\n").arg(k) +
                          (k % 7 == 3 ? QStringLiteral("公園を散歩した。\r\n")
                                      : QStringLiteral("家にいた。\r\n")));
            if (k % 7 == 3) {
                // Days are written oldest first, so putting each name at the front yields the
                // newest-first order the search must deliver.
                walked.prepend(name);
            }
        }
        return walked;
    }

    struct Found {
        QList<QStringList> batches;
        QStringList names;
    };
    Found Run(const QString& text, int threads, std::stop_token stop = {}) {
        Found found;
        const SearchSource source = SearchSourceOf(store_, store_.ReadListing());
        outcome_ = SearchEntries(
            source, EntryMatcher(text), stop,
            [&found](const QStringList& names) {
                found.batches.append(names);
                found.names += names;
            },
            threads);
        return found;
    }

    TempFolder folder_;
    EntryStore store_{folder_.Path()};
    SearchOutcome outcome_;
};

TEST_F(EntrySearchTest, DeliversEveryMatchNewestFirstWithAnyNumberOfThreads) {
    const QStringList walked = PutDiary(700);
    for (const int threads : {1, 2, 8}) {
        const Found found = Run(QStringLiteral("散歩"), threads);
        EXPECT_EQ(found.names, walked) << threads << " threads";
        EXPECT_FALSE(outcome_.cancelled);
        EXPECT_EQ(outcome_.matches, walked.size());
        // Matches come in several runs as the blocks are looked at, not all
        // at the end.
        EXPECT_GT(found.batches.size(), 3) << threads << " threads";
    }
}

TEST_F(EntrySearchTest, MatchesByTheDateInTheNameAndByText) {
    Put(QStringLiteral("20030514210709.drf"), QStringLiteral("晴れ\r\n本文\r\n"));
    // Written in June but naming 14 May in its title, so only its text can match the first search.
    // The second asks for the month in another spelling, which this text does not hold, so it
    // drops out.
    Put(QStringLiteral("20030601080000.drf"), QStringLiteral("2003/05/14 の続き\r\n本文\r\n"));
    Put(QStringLiteral("20030515080000.drf"), QStringLiteral("雨\r\n本文\r\n"));
    EXPECT_EQ(
        Run(QStringLiteral("2003/05/14"), 2).names,
        QStringList({QStringLiteral("20030601080000.drf"), QStringLiteral("20030514210709.drf")}));
    EXPECT_EQ(
        Run(QStringLiteral("２００３年５月"), 1).names,
        QStringList({QStringLiteral("20030515080000.drf"), QStringLiteral("20030514210709.drf")}));
}

TEST_F(EntrySearchTest, ReadsNamesThatAreNotUtf8AndPassesOverWhatCannotBeRead) {
    const QByteArray raw = QFile::encodeName(folder_.Path()) + "/2003\xff.drf";
    ASSERT_TRUE(WriteRaw(raw, Sjis(QStringLiteral("散歩\r\n"))));
    // The temporary folder cannot remove a name that is not UTF-8 itself.
    const std::unique_ptr<const char, void (*)(const char*)> removeRaw(
        raw.constData(), [](const char* path) { unlink(path); });
    Put(QStringLiteral("20030101080000.drf"), QStringLiteral("散歩\r\n"));
    Put(QStringLiteral("20030102080000.drf"), QStringLiteral("散歩\r\n"));
    Put(QStringLiteral("20030103080000.drf"), QStringLiteral("散歩\r\n"));
    const SearchSource source = SearchSourceOf(store_, store_.ReadListing());
    // After the listing one entry vanished and another became a FIFO: neither
    // holds the word, and the FIFO does not hold the search up.
    ASSERT_TRUE(QFile::remove(folder_.File(QStringLiteral("20030102080000.drf"))));
    const QString fifo = folder_.File(QStringLiteral("20030103080000.drf"));
    ASSERT_TRUE(QFile::remove(fifo));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QStringList names;
    SearchEntries(source, EntryMatcher(QStringLiteral("散歩")), {},
                  [&names](const QStringList& found) { names += found; });
    EXPECT_EQ(names, QStringList(
                         {QStringLiteral("2003\uFFFD.drf"), QStringLiteral("20030101080000.drf")}));
}

TEST_F(EntrySearchTest, StopsBetweenEntriesOnceCancelled) {
    PutDiary(2000);
    for (const int threads : {1, 4}) {
        std::stop_source stop;
        int calls = 0;
        const SearchSource source = SearchSourceOf(store_, store_.ReadListing());
        outcome_ = SearchEntries(
            source, EntryMatcher(QStringLiteral("散歩")), stop.get_token(),
            [&](const QStringList&) {
                ++calls;
                stop.request_stop();
            },
            threads);
        EXPECT_TRUE(outcome_.cancelled);
        EXPECT_EQ(calls, 1) << threads << " threads";
        EXPECT_LT(outcome_.matches, 2000 / 7);
    }
    std::stop_source before;
    before.request_stop();
    const Found none = Run(QStringLiteral("散歩"), 4, before.get_token());
    EXPECT_TRUE(none.names.isEmpty());
    EXPECT_TRUE(outcome_.cancelled);
}

TEST_F(EntrySearchTest, RunsOnAThreadOfItsOwnWhileAnotherIsCancelledByTheNextKeystroke) {
    const QStringList walked = PutDiary(500);
    const SearchSource source = SearchSourceOf(store_, store_.ReadListing());
    std::stop_source first;
    QStringList second;
    std::jthread old([&] {
        SearchEntries(source, EntryMatcher(QStringLiteral("家")), first.get_token(),
                      [](const QStringList&) {});
    });
    first.request_stop();
    std::jthread now([&] {
        SearchEntries(source, EntryMatcher(QStringLiteral("散歩")), {},
                      [&second](const QStringList& names) { second += names; });
    });
    old.join();
    now.join();
    EXPECT_EQ(second, walked);
}

// A diary of a few entries is searched without the bytes' sieve, a large
// one with it: the entries found are the same.
TEST_F(EntrySearchTest, FindsTheSameWithAndWithoutTheSieve) {
    const QStringList texts = {
        QStringLiteral("旅行の準備\r\n"), QStringLiteral("ｗｷ行\r\n"), QStringLiteral("かﾞな\r\n"),
        QStringLiteral("ＷＡＬＫ\r\n"),   QStringLiteral("㍻\r\n"),    QStringLiteral("ｶﾞﾑ\r\n"),
        QStringLiteral("ソフト\r\n"),     QStringLiteral("C:\\\r\n"),
    };
    TempFolder small;
    ASSERT_TRUE(small.Valid());
    for (qsizetype k = 0; k < texts.size(); ++k) {
        const QString name = QStringLiteral("2003010%1080000.drf").arg(k + 1);
        ASSERT_TRUE(WriteRaw(small.File(name), Sjis(texts[k])));
        Put(name, texts[k]);
    }
    // The large diary: the same entries, and many more from 2004 on that
    // hold none of the words.
    for (int k = 0; k < 200; ++k) {
        Put(QDate(2004, 1, 1).addDays(k).toString(QStringLiteral("yyyyMMdd")) +
                QStringLiteral("080000.drf"),
            QStringLiteral("家にいた。\r\n"));
    }
    const EntryStore smallStore(small.Path());
    qsizetype found = 0;
    for (const char16_t* word : {u"旅行", u"かな", u"がな", u"walk", u"平成", u"ガム", u"\\", u"ソ",
                                 u"😀", u"2003/01/02"}) {
        const QString text = QString::fromUtf16(word);
        QStringList inSmall;
        SearchEntries(SearchSourceOf(smallStore, smallStore.ReadListing()), EntryMatcher(text), {},
                      [&inSmall](const QStringList& names) { inSmall += names; });
        QStringList inLarge;
        SearchEntries(SearchSourceOf(store_, store_.ReadListing()), EntryMatcher(text), {},
                      [&inLarge](const QStringList& names) { inLarge += names; });
        EXPECT_EQ(inLarge, inSmall) << text.toStdString();
        found += inSmall.size();
    }
    EXPECT_GE(found, 8);  // most words are in an entry
}

// Runs a search with titles and the entries it could not look through
// whole, as the command line asks for them.
struct FullRun {
    QStringList names;
    QStringList titles;
    SearchOutcome outcome;
};
FullRun RunWithTitles(const EntryStore& store, const QString& text, int threads) {
    FullRun run;
    const SearchSource source = SearchSourceOf(store, store.ReadListing());
    run.outcome = SearchEntries(
        source, EntryMatcher(text), {},
        [&run](const SearchRun& found) {
            EXPECT_EQ(found.titles.size(), found.names.size());
            run.names += found.names;
            run.titles += found.titles;
        },
        SearchOptions{.threads = threads, .titles = true, .notePartlySearched = true});
    return run;
}

// Each match's title, taken from the bytes the search read, is the one the
// store reads from the file: whatever ends line 1, however long it is, and
// for files larger than a reader's buffer too.
TEST_F(EntrySearchTest, GivesEachMatchTheTitleTheStoreReads) {
    const QByteArray word = Sjis(QStringLiteral("散歩"));
    // A first line longer than a title is read, cut inside a two-byte
    // character: 0x82 0xA0 (あ) laid from an odd offset.
    QByteArray longLine = "x";
    while (longLine.size() < kTitleReadLimit + 10) {
        longLine += Sjis(QStringLiteral("あ"));
    }
    QByteArray large = Sjis(QStringLiteral("大きい\r\n"));
    while (large.size() < 300 * 1024) {
        large += "padding line\r\n";
    }
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"20030101000000.drf", Sjis(QStringLiteral("晴れ\r\n")) + word + "\r\n"},
        {"20030102000000.drf", Sjis(QStringLiteral("LF だけ\n")) + word + "\n"},
        {"20030103000000.drf", Sjis(QStringLiteral("CR だけ\r")) + word + "\r"},
        {"20030104000000.drf", word + Sjis(QStringLiteral("で終わらない"))},
        {"20030105000000.drf", Sjis(QStringLiteral("\r\n本文だけ")) + word},
        {"20030106000000.drf", longLine + word},
        {"20030107000000.drf", large + word + "\r\n"},
        {"20030108000000.drf", "x" + longLine.first(kTitleReadLimit - 1) + word},
    };
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(WriteRaw(folder_.File(QString::fromLatin1(name)), bytes));
    }
    // Found by its date alone: its title is read from the file.
    Put(QStringLiteral("20030514210709.drf"), QStringLiteral("日付で見つかる\r\n本文\r\n"));
    Put(QStringLiteral("20030515000000.drf"), QStringLiteral("当たらない\r\n本文\r\n"));

    for (const int threads : {1, 4}) {
        const FullRun byWord = RunWithTitles(store_, QStringLiteral("散歩"), threads);
        ASSERT_EQ(byWord.names.size(), qsizetype(files.size())) << threads << " threads";
        const FullRun byDate = RunWithTitles(store_, QStringLiteral("2003/05/14"), threads);
        ASSERT_EQ(byDate.names, QStringList{QStringLiteral("20030514210709.drf")});
        for (const FullRun* run : {&byWord, &byDate}) {
            for (qsizetype i = 0; i < run->names.size(); ++i) {
                EXPECT_EQ(run->titles[i], store_.ReadEntryTitle(run->names[i]))
                    << run->names[i].toStdString() << ", " << threads << " threads";
            }
            EXPECT_TRUE(run->outcome.partlySearched.empty());
        }
    }
    // The long line is cut on a whole character, not halfway through one.
    EXPECT_FALSE(store_.ReadEntryTitle(QStringLiteral("20030106000000.drf"))
                     .contains(QChar::ReplacementCharacter));
}

// Bytes that only look like an entry's do not match: a FIFO holding data
// from a writer, and a device that reads on and on. Neither holds the
// search up.
TEST_F(EntrySearchTest, MatchesRegularFilesOnly) {
    Put(QStringLiteral("20030101000000.drf"), QStringLiteral("散歩\r\n"));
    const QString fifo = folder_.File(QStringLiteral("20030102000000.drf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const int writer = open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::unique_ptr<void, std::function<void(void*)>> closeWriter(
        reinterpret_cast<void*>(1), [writer](void*) { close(writer); });
    const QByteArray walked = Sjis(QStringLiteral("散歩\r\n"));
    ASSERT_EQ(write(writer, walked.constData(), size_t(walked.size())), walked.size());
    ASSERT_EQ(
        symlink("/dev/zero",
                QFile::encodeName(folder_.File(QStringLiteral("20030103000000.drf"))).constData()),
        0);
    const FullRun run = RunWithTitles(store_, QStringLiteral("散歩"), 1);
    EXPECT_EQ(run.names, QStringList{QStringLiteral("20030101000000.drf")});
    EXPECT_TRUE(run.outcome.partlySearched.empty());
}

// Files larger than the store reads: named when the part read holds no
// match and the text could be in a file at all; not when they match, by
// their text or their date, or when they are just within the limit.
TEST_F(EntrySearchTest, NamesTheEntriesTooLargeToBeLookedThroughWhole) {
    auto putSized = [this](const QString& name, const QString& title, qint64 size) {
        QFile file(folder_.File(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(Sjis(title + QStringLiteral("\r\n"))), 0);
        ASSERT_TRUE(file.resize(size));
    };
    putSized(QStringLiteral("20030101000000.drf"), QStringLiteral("大きい"), kEntryReadLimit + 1);
    putSized(QStringLiteral("20030102000000.drf"), QStringLiteral("ちょうど"), kEntryReadLimit);
    Put(QStringLiteral("20030103000000.drf"), QStringLiteral("小さい\r\n"));
    struct Case {
        const char16_t* text;
        qsizetype matches;
        bool named;
    };
    for (const Case& c :
         {Case{u"散歩", 0, true}, Case{u"大きい", 1, false}, Case{u"2003/01/01", 1, false},
          Case{u"😀", 0, true}, Case{u"小さい", 1, true}}) {
        const FullRun run = RunWithTitles(store_, QString::fromUtf16(c.text), 2);
        EXPECT_EQ(run.outcome.matches, c.matches) << QString::fromUtf16(c.text).toStdString();
        ASSERT_EQ(run.outcome.partlySearched.size(), c.named ? 1u : 0u)
            << QString::fromUtf16(c.text).toStdString();
        if (c.named) {
            EXPECT_EQ(run.outcome.partlySearched[0].name, QStringLiteral("20030101000000.drf"));
            EXPECT_EQ(run.outcome.partlySearched[0].size, kEntryReadLimit + 1);
        }
    }
}

}  // namespace
