// conflicts: the copies sync tools left, by entry, each copy named by its
// tool, computer and the time its text was written; list and export show
// each entry once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace {

using cli_test::CliTest;
using cli_test::Sjis;

// The stamp in an entry's file name is its date and time to the second: 20260102030405 is listed
// as 2026/01/02 03:04. The two names below carry such a stamp plus a sync tool's own marking.
constexpr const char* kEntry = "20260102030405.drf";
constexpr const char* kCopy = "20260102030405.sync-conflict-20260103-101112-ABCDEFG.drf";
// No test creates 20250101000000.drf itself beforehand, so this copy stands for an entry whose
// file is gone.
constexpr const char* kOrphan = "20250101000000 (conflicted copy hanako 2026-01-03 101112).drf";

// Tests put files straight into the diary folder, run a command through the base class, then check
// its exit status, its output and the files left behind.
class ConflictsTest : public CliTest {
  protected:
    // Sets up one entry with a copy, one copy without its entry and one entry without copies. The
    // times are set last because writing a file renews its modification time. The copy is made
    // 100000 seconds older than the entry, so the two written values cannot be confused.
    void PutConflicts() {
        PutEntry(QString::fromLatin1(kEntry), QStringLiteral("私の\r\n本文\r\n"));
        PutEntry(QString::fromLatin1(kCopy), QStringLiteral("向こうの\r\n本文\r\n"));
        PutEntry(QString::fromUtf8(kOrphan), QStringLiteral("残った\r\n"));
        PutEntry(QStringLiteral("20240101000000.drf"), QStringLiteral("ふつう\r\n"));
        SetWritten(kEntry, 1767300000);
        SetWritten(kCopy, 1767200000);
    }
    // Sets both the access and the modification time, in whole seconds since the epoch. A failed
    // ASSERT here returns from this helper only; the calling test carries on.
    void SetWritten(const char* name, qint64 seconds) {
        const utimbuf times{time_t(seconds), time_t(seconds)};
        ASSERT_EQ(utime(QFile::encodeName(DiaryFile(QString::fromUtf8(name))).constData(), &times),
                  0);
    }
};

TEST_F(ConflictsTest, ListShowsEachEntryOnceAndConflictsNameEveryCopy) {
    PutConflicts();
    ASSERT_EQ(Run({"list"}), 0) << Err().toStdString();
    // Newest first. The entry with a copy appears under its own title, while the one whose file is
    // gone borrows date and title from its copy.
    EXPECT_EQ(Out(), QStringLiteral("2026/01/02 03:04  私の\n"
                                    "2025/01/01 00:00  残った\n"
                                    "2024/01/01 00:00  ふつう\n"));

    ASSERT_EQ(Run({"conflicts", "--json"}), 0) << Err().toStdString();
    const QJsonArray conflicts = QJsonDocument::fromJson(io_.out).array();
    // The entry of 2024 has no copy and is not counted. Unlike list, the order here is oldest
    // first, so the 2025 entry is at 0 and the 2026 one at 1.
    ASSERT_EQ(conflicts.size(), 2);
    const QJsonObject orphan = conflicts.at(0).toObject();
    EXPECT_EQ(orphan.value(QStringLiteral("name")).toString(),
              QStringLiteral("20250101000000.drf"));
    EXPECT_FALSE(orphan.value(QStringLiteral("exists")).toBool());
    const QJsonObject orphanCopy =
        orphan.value(QStringLiteral("copies")).toArray().at(0).toObject();
    EXPECT_EQ(orphanCopy.value(QStringLiteral("tool")).toString(), QStringLiteral("nextcloud"));
    EXPECT_EQ(orphanCopy.value(QStringLiteral("user")).toString(), QStringLiteral("hanako"));
    // The key must be present with a JSON null: a missing key gives an undefined value, for which
    // isNull() is false.
    EXPECT_TRUE(orphanCopy.value(QStringLiteral("computer")).isNull());

    const QJsonObject entry = conflicts.at(1).toObject();
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QString::fromLatin1(kEntry));
    EXPECT_TRUE(entry.value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(entry.value(QStringLiteral("title")).toString(), QStringLiteral("私の"));
    // Comparing epoch seconds keeps the check independent of the time zone the text is written in.
    EXPECT_EQ(QDateTime::fromString(entry.value(QStringLiteral("written")).toString(), Qt::ISODate)
                  .toSecsSinceEpoch(),
              1767300000);
    const QJsonArray copies = entry.value(QStringLiteral("copies")).toArray();
    ASSERT_EQ(copies.size(), 1);
    const QJsonObject copy = copies.at(0).toObject();
    EXPECT_EQ(copy.value(QStringLiteral("name")).toString(), QString::fromLatin1(kCopy));
    EXPECT_EQ(copy.value(QStringLiteral("tool")).toString(), QStringLiteral("syncthing"));
    EXPECT_EQ(copy.value(QStringLiteral("computer")).toString(), QStringLiteral("ABCDEFG"));
    EXPECT_EQ(copy.value(QStringLiteral("title")).toString(), QStringLiteral("向こうの"));
    // This is the file's modification time, not the 20260103-101112 in the copy's name.
    EXPECT_EQ(QDateTime::fromString(copy.value(QStringLiteral("written")).toString(), Qt::ISODate)
                  .toSecsSinceEpoch(),
              1767200000);

    ASSERT_EQ(Run({"conflicts"}), 0) << Err().toStdString();
    EXPECT_TRUE(Out().contains(QString::fromLatin1(kCopy) + QStringLiteral("  Syncthing、")));
    EXPECT_TRUE(Out().contains(QStringLiteral("（端末 ABCDEFG の版と競合）  向こうの")));
    EXPECT_TRUE(
        Out().contains(QStringLiteral("20250101000000.drf  （この名前の日記はありません）")));
}

TEST_F(ConflictsTest, AFolderWithoutCopiesSaysSo) {
    PutEntry(QStringLiteral("20240101000000.drf"), QStringLiteral("ふつう\r\n"));
    ASSERT_EQ(Run({"conflicts"}), 0);
    EXPECT_EQ(Out(), QStringLiteral("競合している日記はありません。\n"));
    ASSERT_EQ(Run({"conflicts", "--json"}), 0);
    // With no conflicts the JSON form is still a valid, empty array, without the sentence meant
    // for people.
    EXPECT_EQ(Out(), QStringLiteral("[\n]\n"));
    EXPECT_EQ(Run({"conflicts", "extra"}), 2);
}

struct ResolveCase {
    const char* keep;
    // The entries afterwards, by name, with their titles; and the title of
    // the entry's one version.
    std::vector<std::pair<const char*, const char*>> entries;
    // Null when the choice displaces no text, so that no version is expected.
    const char* version;
};

// Each choice keeps the text it names; the text not kept is the entry's
// version, and the copy is gone. Both keeps every text as an entry, the
// copy's at the next free second after the entry (one is taken).
TEST_F(ConflictsTest, ResolveKeepsTheChosenTextAndTheOtherInTheHistory) {
    // For "both", the copy would go to 20260102030406, one second after the entry; that name is
    // taken, so it lands on 20260102030407.
    const ResolveCase cases[] = {
        {"entry", {{kEntry, "私の"}, {"20260102030406.drf", "次の秒"}}, "向こうの"},
        {"copy", {{kEntry, "向こうの"}, {"20260102030406.drf", "次の秒"}}, "私の"},
        {"both",
         {{kEntry, "私の"}, {"20260102030406.drf", "次の秒"}, {"20260102030407.drf", "向こうの"}},
         nullptr},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.keep);
        // Every case starts from an empty folder. The history is a directory, which QDir::Files
        // leaves out, so it is removed separately; otherwise the "copy" case would also find the
        // version kept by "entry".
        for (const QString& name : QDir(Diary()).entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::remove(DiaryFile(name)));
        }
        QDir(DiaryFile(QStringLiteral(".penlark-history"))).removeRecursively();
        PutEntry(QString::fromLatin1(kEntry), QStringLiteral("私の\r\n本文\r\n"));
        PutEntry(QString::fromLatin1(kCopy), QStringLiteral("向こうの\r\n本文\r\n"));
        PutEntry(QStringLiteral("20260102030406.drf"), QStringLiteral("次の秒\r\n"));
        ASSERT_EQ(Run({"resolve", "20260102030405", "--keep", c.keep}), 0) << Err().toStdString();
        QStringList expected;
        // The names are compared as an ordered list, so each row of the table must list its
        // entries in ascending order.
        for (const auto& [name, title] : c.entries) {
            expected.append(QString::fromLatin1(name));
            // The title is the first line, up to the CR of its CRLF. Splitting the raw bytes
            // cannot cut a character, since 0x0D is never a trail byte in Shift_JIS.
            EXPECT_EQ(cli_test::ReadAll(DiaryFile(QString::fromLatin1(name))).split('\r').first(),
                      Sjis(QString::fromUtf8(title)));
        }
        EXPECT_EQ(EntryNames(), expected);
        ASSERT_EQ(Run({"history", kEntry, "--json"}), 0) << Err().toStdString();
        const QJsonArray versions = QJsonDocument::fromJson(io_.out).array();
        if (c.version == nullptr) {
            EXPECT_TRUE(versions.isEmpty());
        } else {
            ASSERT_EQ(versions.size(), 1);
            EXPECT_EQ(versions.at(0).toObject().value(QStringLiteral("title")).toString(),
                      QString::fromUtf8(c.version));
        }
        ASSERT_EQ(Run({"conflicts", "--json"}), 0);
        EXPECT_EQ(Out(), QStringLiteral("[\n]\n"));
    }
}

TEST_F(ConflictsTest, ResolveAsksWhichCopyWhenThereAreSeveralAndTakesAGoneEntrysName) {
    PutConflicts();
    const char* second = "20260102030405 (taro-pc's conflicted copy 2026-01-04).drf";
    PutEntry(QString::fromLatin1(second), QStringLiteral("三つ目\r\n"));
    // With two copies the command cannot choose by itself, so it fails with 1 even though the
    // entry's text is the one to keep.
    EXPECT_EQ(Run({"resolve", "20260102030405", "--keep", "entry"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("--copy で1つ選んでください")))
        << Err().toStdString();
    // An unknown --keep value is a usage error, status 2; a well-formed request that cannot be
    // carried out gives 1.
    EXPECT_EQ(Run({"resolve", "20260102030405", "--keep", "keep"}), 2);
    EXPECT_EQ(Run({"resolve", "20260102030405", "--keep", "entry", "--copy", "nothing.drf"}), 1);
    ASSERT_EQ(Run({"resolve", "20260102030405", "--keep", "entry", "--copy", second}), 0)
        << Err().toStdString();
    // Only the copy named by --copy is settled; the other stays as a conflict of the same entry.
    EXPECT_FALSE(QFile::exists(DiaryFile(QString::fromLatin1(second))));
    EXPECT_TRUE(QFile::exists(DiaryFile(QString::fromLatin1(kCopy))));
    // The copy of an entry whose file is gone takes the entry's name.
    ASSERT_EQ(Run({"resolve", "20250101000000.drf", "--keep", "copy"}), 0) << Err().toStdString();
    // The whole file is compared, so the text must arrive under the entry's name byte for byte.
    EXPECT_EQ(cli_test::ReadAll(DiaryFile(QStringLiteral("20250101000000.drf"))),
              Sjis(QStringLiteral("残った\r\n")));
    EXPECT_FALSE(QFile::exists(DiaryFile(QString::fromUtf8(kOrphan))));
    // An existing entry without copies is an error too, not a silent success.
    EXPECT_EQ(Run({"resolve", "20240101000000", "--keep", "entry"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("競合はありません"))) << Err().toStdString();
}

}  // namespace
