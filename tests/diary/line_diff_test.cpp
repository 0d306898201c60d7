// Which lines of two texts the conflict window marks: those outside a
// longest run of lines the two share, in order; with texts too long to
// compare line by line, everything between their common ends.
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "diary/text/line_diff.h"

namespace {

struct DiffCase {
    const char* what;
    QStringList a;
    QStringList b;
    std::vector<bool> changedA;
    std::vector<bool> changedB;
};

TEST(DiffLines, MarksTheLinesOutsideTheLongestCommonRun) {
    const QStringList same{"t", "x", "y"};
    const DiffCase cases[] = {
        {"the same text", same, same, {false, false, false}, {false, false, false}},
        {"one line changed",
         {"t", "x", "y"},
         {"t", "z", "y"},
         {false, true, false},
         {false, true, false}},
        {"a line added in the middle",
         {"t", "y"},
         {"t", "x", "y"},
         {false, false},
         {false, true, false}},
        {"lines moved",
         {"a", "b", "c", "d"},
         {"b", "a", "c", "d"},
         {true, false, false, false},
         {false, true, false, false}},
        {"nothing in common", {"a"}, {"b", "c"}, {true}, {true, true}},
        {"one text empty", {}, {"a"}, {}, {true}},
        {"common lines inside",
         {"p", "a", "q", "b", "r"},
         {"s", "a", "t", "b", "u"},
         {true, false, true, false, true},
         {true, false, true, false, true}},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LineDiff diff = DiffLines(c.a, c.b);
        EXPECT_EQ(diff.changedA, c.changedA);
        EXPECT_EQ(diff.changedB, c.changedB);
    }
}

TEST(DiffLines, TextsTooLongToCompareKeepTheirCommonEnds) {
    QStringList a{"head"};
    QStringList b{"head"};
    for (int i = 0; i < 3000; ++i) {
        a.append(QStringLiteral("a%1").arg(i));
        b.append(QStringLiteral("b%1").arg(i));
    }
    a.append(QStringLiteral("shared"));
    b.insert(1, QStringLiteral("shared"));
    a.append(QStringLiteral("tail"));
    b.append(QStringLiteral("tail"));
    const LineDiff diff = DiffLines(a, b);
    EXPECT_FALSE(diff.changedA.front());
    EXPECT_FALSE(diff.changedA.back());
    EXPECT_FALSE(diff.changedB.front());
    EXPECT_FALSE(diff.changedB.back());
    // The middle is marked whole, the line both share inside it too.
    EXPECT_TRUE(diff.changedA[a.size() - 2]);
    EXPECT_TRUE(diff.changedB[1]);
}

}  // namespace
