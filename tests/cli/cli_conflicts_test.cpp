// conflicts: the copies sync tools left, by entry, each copy named by its
// tool, computer and the time its text was written; list and export show
// each entry once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_test_support.h"

namespace {

using cli_test::CliTest;

constexpr const char* kEntry = "20260102030405.drf";
constexpr const char* kCopy = "20260102030405.sync-conflict-20260103-101112-ABCDEFG.drf";
constexpr const char* kOrphan = "20250101000000 (conflicted copy hanako 2026-01-03 101112).drf";

class ConflictsTest : public CliTest {
  protected:
    void PutConflicts() {
        PutEntry(QString::fromLatin1(kEntry), QStringLiteral("私の\r\n本文\r\n"));
        PutEntry(QString::fromLatin1(kCopy), QStringLiteral("向こうの\r\n本文\r\n"));
        PutEntry(QString::fromUtf8(kOrphan), QStringLiteral("残った\r\n"));
        PutEntry(QStringLiteral("20240101000000.drf"), QStringLiteral("ふつう\r\n"));
        SetWritten(kEntry, 1767300000);
        SetWritten(kCopy, 1767200000);
    }
    void SetWritten(const char* name, qint64 seconds) {
        const utimbuf times{time_t(seconds), time_t(seconds)};
        ASSERT_EQ(utime(QFile::encodeName(DiaryFile(QString::fromUtf8(name))).constData(), &times),
                  0);
    }
};

TEST_F(ConflictsTest, ListShowsEachEntryOnceAndConflictsNameEveryCopy) {
    PutConflicts();
    ASSERT_EQ(Run({"list"}), 0) << Err().toStdString();
    EXPECT_EQ(Out(), QStringLiteral("2026/01/02 03:04  私の\n"
                                    "2025/01/01 00:00  残った\n"
                                    "2024/01/01 00:00  ふつう\n"));

    ASSERT_EQ(Run({"conflicts", "--json"}), 0) << Err().toStdString();
    const QJsonArray conflicts = QJsonDocument::fromJson(io_.out).array();
    ASSERT_EQ(conflicts.size(), 2);
    const QJsonObject orphan = conflicts.at(0).toObject();
    EXPECT_EQ(orphan.value(QStringLiteral("name")).toString(),
              QStringLiteral("20250101000000.drf"));
    EXPECT_FALSE(orphan.value(QStringLiteral("exists")).toBool());
    const QJsonObject orphanCopy =
        orphan.value(QStringLiteral("copies")).toArray().at(0).toObject();
    EXPECT_EQ(orphanCopy.value(QStringLiteral("tool")).toString(), QStringLiteral("nextcloud"));
    EXPECT_EQ(orphanCopy.value(QStringLiteral("user")).toString(), QStringLiteral("hanako"));
    EXPECT_TRUE(orphanCopy.value(QStringLiteral("computer")).isNull());

    const QJsonObject entry = conflicts.at(1).toObject();
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QString::fromLatin1(kEntry));
    EXPECT_TRUE(entry.value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(entry.value(QStringLiteral("title")).toString(), QStringLiteral("私の"));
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
    EXPECT_EQ(Out(), QStringLiteral("[\n]\n"));
    EXPECT_EQ(Run({"conflicts", "extra"}), 2);
}

}  // namespace
