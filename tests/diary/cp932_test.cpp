#include <gtest/gtest.h>

#include <QList>

#include "diary/text/cp932.h"

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(char(v));
    }
    return out;
}

TEST(Cp932, EncodesKnownCharactersToTheirCodePageBytes) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("A"), "A"},
        {QStringLiteral("あ"), Bytes({0x82, 0xA0})},
        {QStringLiteral("■"), Bytes({0x81, 0xA1})},
        {QStringLiteral("〜"), Bytes({0x81, 0x60})},  // U+301C WAVE DASH
        {QStringLiteral("～"), Bytes({0x81, 0x60})},  // U+FF5E FULLWIDTH TILDE
        {QStringLiteral("①"), Bytes({0x87, 0x40})},   // NEC extension row
        {QStringLiteral("ｱ"), Bytes({0xB1})},         // half-width katakana
        {QStringLiteral("日記"), Bytes({0x93, 0xFA, 0x8B, 0x4C})},
        {QStringLiteral("\r\n"), "\r\n"},
    };
    for (const Case& c : cases) {
        const Cp932Encoded encoded = EncodeCp932(c.text);
        EXPECT_TRUE(encoded.Ok()) << c.text.toStdString();
        EXPECT_EQ(encoded.bytes.toHex(' '), c.bytes.toHex(' ')) << c.text.toStdString();
    }
}

TEST(Cp932, JapaneseTextRoundTripsWithWaveDashReadBackAsFullwidthTilde) {
    const QString text = QStringLiteral("今日は晴れ〜■散歩した。①ｱｲｳ ABC～\r\n二行目");
    const Cp932Encoded encoded = EncodeCp932(text);
    ASSERT_TRUE(encoded.Ok());
    // iconv writes U+301C 〜 and U+FF5E ～ both as 81 60, which reads back
    // as U+FF5E: the typed wave dash comes back as the fullwidth tilde.
    QString expected = text;
    expected.replace(QChar(0x301C), QChar(0xFF5E));
    EXPECT_EQ(DecodeCp932(encoded.bytes), expected);
    EXPECT_EQ(DecodeCp932(EncodeCp932(expected).bytes), expected);
}

TEST(Cp932, NamesEachUnencodableCharacterOnceInOrderAndLeavesItOut) {
    const Cp932Encoded encoded = EncodeCp932(QStringLiteral("a😀b🎉c😀d"));
    EXPECT_FALSE(encoded.Ok());
    EXPECT_EQ(encoded.unencodable, QStringLiteral("😀🎉"));
    EXPECT_EQ(encoded.bytes, QByteArray("abcd"));

    EXPECT_EQ(EncodeCp932(QStringLiteral("한")).unencodable, QStringLiteral("한"));
    // A lone surrogate is no character at all: it cannot be stored either.
    const Cp932Encoded lone = EncodeCp932(QString(QChar(0xD800)) + QLatin1Char('a'));
    EXPECT_FALSE(lone.Ok());
    EXPECT_EQ(lone.bytes, QByteArray("a"));
    EXPECT_TRUE(EncodeCp932(QString()).Ok());
    EXPECT_TRUE(EncodeCp932(QString()).bytes.isEmpty());
}

// A pasted text of thousands of different characters CP932 lacks, between
// ones it holds: every one named once in order, every storable one kept.
TEST(Cp932, ManyDifferentUnencodableCharactersAmongStorableOnes) {
    QString text;
    QString hangul;
    QByteArray kana;
    for (char16_t syllable = 0xAC00; syllable <= 0xD7A3; ++syllable) {
        text.append(QChar(syllable)).append(QChar(u'あ')).append(QChar(syllable));
        hangul.append(QChar(syllable));
        kana.append("\x82\xA0");
    }
    for (char32_t c = 0x20000; c < 0x20000 + 5000; ++c) {
        text.append(QString::fromUcs4(&c, 1));
    }
    const Cp932Encoded encoded = EncodeCp932(text);
    EXPECT_EQ(encoded.bytes, kana);
    ASSERT_TRUE(encoded.unencodable.startsWith(hangul));
    EXPECT_EQ(encoded.unencodable.toUcs4().size(), 11172 + 5000);
    EXPECT_EQ(encoded.unencodable.toUcs4().last(), 0x20000u + 4999u);

    const QByteArray referenced = EncodeCp932WithReferences(text);
    EXPECT_TRUE(referenced.startsWith("&#44032;\x82\xA0&#44032;&#44033;\x82\xA0"));
    EXPECT_TRUE(referenced.endsWith("&#136071;")) << referenced.right(20).constData();
}

TEST(Cp932, ReferencesStandInForUnencodableCharacters) {
    EXPECT_EQ(EncodeCp932WithReferences(QStringLiteral("日記😀&<B>")),
              Bytes({0x93, 0xFA, 0x8B, 0x4C}) + "&#128512;&<B>");
    EXPECT_EQ(EncodeCp932WithReferences(QStringLiteral("한글")), QByteArray("&#54620;&#44544;"));
    EXPECT_EQ(EncodeCp932WithReferences(QString()), QByteArray());
}

TEST(Cp932, InvalidBytesDecodeAsReplacementAndDecodingGoesOn) {
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {Bytes({'A', 0x80, 'B'}), QStringLiteral("A\uFFFDB")},
        {Bytes({0xFF, 0xFD, 'x'}), QStringLiteral("\uFFFD\uFFFDx")},
        // An unassigned pair with a non-ASCII trail byte is one character.
        {Bytes({0xEB, 0xA0, 'x'}), QStringLiteral("\uFFFDx")},
        // An ASCII byte after a bad lead byte is read on its own.
        {Bytes({0x85, 0x40}), QStringLiteral("\uFFFD@")},
        {Bytes({0x81, '\r', '\n', 0x82, 0xA0}), QStringLiteral("\uFFFD\r\nあ")},
        // A lead byte cut off at the end.
        {Bytes({'a', 0x82}), QStringLiteral("a\uFFFD")},
        {Bytes({0x00, 'z'}), QString(QChar(0)) + QLatin1Char('z')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeCp932(c.bytes), c.text) << c.bytes.toHex(' ').toStdString();
    }
    EXPECT_TRUE(DecodeCp932(QByteArray()).isEmpty());
}

TEST(Cp932, CompletePrefixNeverEndsInsideATwoByteCharacter) {
    struct Case {
        QByteArray bytes;
        qsizetype length;
    };
    const Case cases[] = {
        {QByteArray(), 0},
        {"abc", 3},
        {Bytes({0x82, 0xA0}), 2},
        {Bytes({'a', 0x82}), 1},
        {Bytes({0x82, 0xA0, 0x82}), 2},
        // 0x82 is a trail byte here, not the start of a character.
        {Bytes({0x82, 0x82, 'a'}), 3},
        {Bytes({0x82, 0x82, 0x82}), 2},
        // A lead byte followed by a line end is a broken character, not a cut one.
        {Bytes({0x82, '\n'}), 2},
        {Bytes({0xB1, 0xB2}), 2},  // half-width katakana are single bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp932CompletePrefix(c.bytes), c.length) << c.bytes.toHex(' ').toStdString();
    }
}

TEST(Cp932, LongTextsConvertWhole) {
    QString text;
    for (int i = 0; i < 20000; ++i) {
        text += QStringLiteral("日記a😀");
    }
    const Cp932Encoded encoded = EncodeCp932(text);
    EXPECT_EQ(encoded.unencodable, QStringLiteral("😀"));
    EXPECT_EQ(encoded.bytes.size(), 20000 * 5);
    QString plain = text;
    plain.remove(QStringLiteral("😀"));
    EXPECT_EQ(DecodeCp932(encoded.bytes), plain);
    EXPECT_EQ(EncodeCp932WithReferences(text).size(), 20000 * (5 + 9));
}

}  // namespace
