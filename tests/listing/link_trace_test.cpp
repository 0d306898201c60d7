// TraceLink on its own: every folder looked into on the way to a link's
// target, with the name looked up there, in the order the system looks; the
// walk ends where the system's would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <climits>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "diary/listing/link_trace.h"
#include "tests/listing/listing_test_support.h"
#include "tests/support/diary_test_support.h"

// Shown by name when a check fails.
void PrintTo(const PathLookup& lookup, std::ostream* out) {
    *out << "[" << lookup.folder.toStdString() << " : " << lookup.name.toStdString() << "]";
}

namespace {

using diary_test::TempFolder;
using diary_test::WriteRaw;
using listing_test::Canonical;

// The lookups of an absolute path from the root, one per part.
std::vector<PathLookup> FromRoot(const QByteArray& path) {
    std::vector<PathLookup> lookups;
    QByteArray at = "/";
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty()) {
            continue;
        }
        lookups.push_back(PathLookup{at, part});
        at = at == "/" ? "/" + part : at + '/' + part;
    }
    return lookups;
}

std::string Show(const std::vector<PathLookup>& lookups) {
    std::string text;
    for (const PathLookup& lookup : lookups) {
        text += "[" + lookup.folder.toStdString() + " : " + lookup.name.toStdString() + "] ";
    }
    return text;
}

// A diary folder "diary" beside a folder "other", both in one temporary
// folder whose path has no links.
class TraceLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.Valid());
        top_ = Canonical(QFile::encodeName(temp_.Path()));
        ASSERT_FALSE(top_.isEmpty());
        diary_ = top_ + "/diary";
        other_ = top_ + "/other";
        ASSERT_EQ(mkdir(diary_.constData(), 0755), 0);
        ASSERT_EQ(mkdir(other_.constData(), 0755), 0);
        ASSERT_TRUE(WriteRaw(diary_ + "/t.drf", "t\r\n"));
        ASSERT_TRUE(WriteRaw(other_ + "/t.drf", "o\r\n"));
        ASSERT_TRUE(WriteRaw(top_ + "/t.drf", "p\r\n"));
    }
    void Link(const QByteArray& target, const QByteArray& at) const {
        ASSERT_EQ(symlink(target.constData(), at.constData()), 0) << at.toStdString();
    }

    TempFolder temp_;
    QByteArray top_, diary_, other_;
};

TEST_F(TraceLinkTest, EveryFolderLookedIntoInTheSystemsOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<QByteArray, QByteArray>> links;  // target, where (under top)
        std::vector<PathLookup> expected;                      // after the link itself
    };
    // Filled in below: the paths depend on the temporary folder.
    const QByteArray d = diary_;
    const QByteArray o = other_;
    const QByteArray t = top_;
    std::vector<PathLookup> absolute = FromRoot(o + "/t.drf");
    const Case cases[] = {
        {"a name in the same folder", {{"t.drf", "diary/l.drf"}}, {{d, "t.drf"}}},
        {"a name that is missing", {{"gone.drf", "diary/l.drf"}}, {{d, "gone.drf"}}},
        {"up and into another folder",
         {{"../other/t.drf", "diary/l.drf"}},
         {{t, "other"}, {o, "t.drf"}}},
        {"an absolute path, from the root", {{o + "/t.drf", "diary/l.drf"}}, absolute},
        {"empty parts and dots", {{".//./t.drf", "diary/l.drf"}}, {{d, "t.drf"}}},
        {"a chain of links",
         {{"m.drf", "diary/l.drf"}, {"../other/t.drf", "diary/m.drf"}},
         {{d, "m.drf"}, {t, "other"}, {o, "t.drf"}}},
        {"through a link to a folder, \"..\" taken where it leads",
         {{"sub/../t.drf", "diary/l.drf"}, {"../other", "diary/sub"}},
         {{d, "sub"}, {t, "other"}, {t, "t.drf"}}},
        {"a file on the way ends the walk", {{"t.drf/x.drf", "diary/l.drf"}}, {{d, "t.drf"}}},
        {"a folder at the end", {{"../other/", "diary/l.drf"}}, {{t, "other"}}},
        {"\"..\" above the root stays at the root",
         {{"/../.." + o + "/t.drf", "diary/l.drf"}},
         absolute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [target, where] : c.links) {
            Link(target, top_ + '/' + where);
        }
        std::vector<PathLookup> expected = {{d, "l.drf"}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        const std::vector<PathLookup> lookups = TraceLink(d, "l.drf");
        EXPECT_EQ(lookups, expected) << Show(lookups);
        // Where the system opens a file, the last lookup names it.
        const QByteArray opened = Canonical(d + "/l.drf");
        struct stat st {};
        if (!opened.isEmpty() && stat(opened.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            const PathLookup& last = lookups.back();
            EXPECT_EQ(Canonical(last.folder + '/' + last.name), opened);
        }
        for (const auto& [target, where] : c.links) {
            ASSERT_EQ(unlink((top_ + '/' + where).constData()), 0);
        }
    }
}

TEST_F(TraceLinkTest, AFileOrAMissingNameIsItsOnlyLookup) {
    for (const QByteArray& name : {QByteArray("t.drf"), QByteArray("missing.drf")}) {
        EXPECT_EQ(TraceLink(diary_, name), (std::vector<PathLookup>{{diary_, name}}));
    }
    // The root as the folder: no doubled slash.
    const std::vector<PathLookup> root = TraceLink("/", top_.mid(1, top_.indexOf('/', 1) - 1));
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].folder, QByteArray("/"));
}

// A loop ends after as many links as the system follows (40) and one more
// lookup; a link of a long target is read whole.
TEST_F(TraceLinkTest, ALoopEndsAfterFortyLinksAndLongTargetsAreReadWhole) {
    Link("b.drf", diary_ + "/a.drf");
    Link("a.drf", diary_ + "/b.drf");
    const std::vector<PathLookup> loop = TraceLink(diary_, "a.drf");
    ASSERT_EQ(loop.size(), 41u) << Show(loop);
    for (size_t i = 0; i < loop.size(); ++i) {
        EXPECT_EQ(loop[i], (PathLookup{diary_, i % 2 == 0 ? "a.drf" : "b.drf"})) << i;
    }

    // A target longer than any first guess at its size: many "./" parts.
    QByteArray longTarget;
    while (longTarget.size() < 3000) {
        longTarget += "./";
    }
    longTarget += "../other/t.drf";
    Link(longTarget, diary_ + "/long.drf");
    EXPECT_EQ(TraceLink(diary_, "long.drf"),
              (std::vector<PathLookup>{{diary_, "long.drf"}, {top_, "other"}, {other_, "t.drf"}}));
}

}  // namespace
