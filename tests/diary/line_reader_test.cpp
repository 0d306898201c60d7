#include <gtest/gtest.h>

#include "diary/text/line_reader.h"

namespace {

// Latin-1 turns each byte into one character, so no byte is lost or merged before the comparison.
QStringList AsStrings(const QList<QByteArrayView>& lines) {
    QStringList out;
    for (QByteArrayView line : lines) {
        out.append(QString::fromLatin1(line));
    }
    return out;
}

TEST(LineReader, SplitsAtCrLfLoneLfAndLoneCr) {
    struct Case {
        QByteArray data;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
        {"a\r\r\nb", {"a", "", "b"}},
        {"t\nb1\rb2\r\nb3", {"t", "b1", "b2", "b3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsStrings(SplitLines(c.data)), c.lines) << c.data.toHex(' ').toStdString();
    }
}

TEST(LineReader, FirstLineAndWhatFollowsIt) {
    struct Case {
        QByteArray data;
        QByteArray first;
        QByteArray rest;
        // The rest with each line end made CR LF, the last line included: "b1\rb2" becomes
        // "b1\r\nb2\r\n".
        QByteArray restLines;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"title", "title", "", ""},
        {"title\r\n", "title", "", ""},
        {"title\r\nbody\r\n", "title", "body\r\n", "body\r\n"},
        {"title\r\n\r\n", "title", "\r\n", "\r\n"},
        {"title\r\nbody\r\n\r\n", "title", "body\r\n\r\n", "body\r\n\r\n"},
        {"title\nb1\rb2", "title", "b1\rb2", "b1\r\nb2\r\n"},
        {"title\r", "title", "", ""},
        {"\r\nbody", "", "body", "body\r\n"},
    };
    for (const Case& c : cases) {
        const std::string label = c.data.toHex(' ').toStdString();
        EXPECT_EQ(FirstLine(c.data).toByteArray(), c.first) << label;
        EXPECT_EQ(AfterFirstLine(c.data).toByteArray(), c.rest) << label;
        EXPECT_EQ(LinesWithCrLf(AfterFirstLine(c.data)), c.restLines) << label;
    }
}

TEST(LineReader, Cp932TrailBytesAreNotLineEnds) {
    // 日記 = 93 FA 8B 4C: no byte of a two-byte character is CR or LF.
    const QByteArray data = "\x93\xFA\x8B\x4C\r\n\x82\xA0";
    ASSERT_EQ(SplitLines(data).size(), 2);
    EXPECT_EQ(FirstLine(data).toByteArray(), QByteArray("\x93\xFA\x8B\x4C"));
}

}  // namespace
