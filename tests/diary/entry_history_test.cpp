// The history: what edits, deletes and restores keep, how versions are named
// and listed, and what the retention lets go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>

#include "diary/files/clock.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/history/entry_history.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_edit.h"
#include "diary/store/entry_store.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::TempFolder;
using diary_test::WriteRaw;

constexpr qint64 kDayMs = qint64(24) * 3600 * 1000;

// An entry's bytes: the text in CP932.
QByteArray S(const char* text) {
    return diary_test::Sjis(QString::fromUtf8(text));
}

struct stat StatOf(const QString& path) {
    struct stat st {};
    stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Fixture with a diary folder and a separate home for XDG_DATA_HOME, so what is stored under that
// variable stays out of the user's own data. Versions lie under HistoryFolder() in a subfolder
// named after the entry's file, which some tests fill by hand.
class EntryHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(diary_.Valid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
        store_.History().SetComputerId("pc1");
    }
    // The tests move the shared clock forward; without the reset the shift would carry over into
    // the next test.
    void TearDown() override { DiaryClock::ResetForTesting(); }

    void Put(const QString& name, const QByteArray& content) {
        ASSERT_TRUE(WriteRaw(diary_.File(name), content)) << name.toStdString();
    }
    // Replaces the entry's bytes as an edit does.
    void Edit(const QString& name, const QByteArray& bytes) {
        // Reading first supplies the stamp that ReplaceEntry compares with the file, so this
        // helper needs an entry nobody changes in between.
        const EditableEntry entry = ReadEntryForEdit(store_, name);
        ASSERT_TRUE(entry.ok) << entry.error.toStdString();
        bool changed = false;
        const WriteResult written = store_.ReplaceEntry(name, bytes, entry.stamp, &changed);
        ASSERT_TRUE(written.ok) << written.error.toStdString();
        ASSERT_FALSE(changed);
    }
    // DeleteEntry takes a place in a scanned list, not a name, so the folder is scanned afresh
    // each time. A name not found gives a default result.
    DeleteResult Delete(const QString& name) {
        EntryList list;
        store_.ScanEntries(list);
        for (int i = 0; i < list.Count(); ++i) {
            if (list.NameAt(i) == name) {
                return store_.DeleteEntry(list, i);
            }
        }
        return {};
    }
    // Keeps the order in which the history lists the versions, so comparing with a list also
    // checks that the newest comes first.
    QList<QByteArray> VersionTexts(const QString& name) {
        QList<QByteArray> texts;
        for (const HistoryVersion& v : store_.History().Versions(QFile::encodeName(name))) {
            texts.append(store_.History().ReadVersion(v));
        }
        return texts;
    }
    QString HistoryFolder() const { return diary_.Path() + QStringLiteral("/.penlark-history"); }

    static inline const QString kName = QStringLiteral("20030514210709.drf");
    QTemporaryDir home_;
    TempFolder diary_;
    EntryStore store_{diary_.Path()};
};

TEST_F(EntryHistoryTest, EachEditKeepsTheBytesBeforeItAsAVersionNewestFirst) {
    Put(kName, S("一\r\n"));
    const ino_t firstFile = StatOf(diary_.File(kName)).st_ino;
    Edit(kName, S("二\r\n"));
    // Without this step both versions could fall into one millisecond, and the strict comparison
    // of replacedMs below would not hold.
    DiaryClock::AdvanceForTesting(qint64(1000) * 1000000);
    Edit(kName, S("三\r\n"));

    EXPECT_EQ(ReadAll(diary_.File(kName)), S("三\r\n"));
    EXPECT_EQ(VersionTexts(kName), (QList<QByteArray>{S("二\r\n"), S("一\r\n")}));
    const QList<HistoryVersion> versions = store_.History().Versions(kName.toLatin1());
    ASSERT_EQ(versions.size(), 2);
    EXPECT_GT(versions[0].replacedMs, versions[1].replacedMs);
    EXPECT_EQ(versions[1].computer, QStringLiteral("pc1"));
    // 一 is two bytes in CP932 and CRLF two more.
    EXPECT_EQ(versions[1].stamp.size, 4);
    // The first text is the very file the entry had: linked, not copied.
    EXPECT_EQ(versions[1].stamp.inode, std::uint64_t(firstFile));
    EXPECT_EQ(store_.History().VersionTitle(versions[1]), QStringLiteral("一"));
    // Versions never show as entries.
    EntryList list;
    EXPECT_EQ(store_.ScanEntries(list), 1);
    EXPECT_EQ(RawNames(diary_.Path()), std::vector<std::string>{kName.toStdString()});
}

TEST_F(EntryHistoryTest, AnEditThatIsRefusedKeepsNoVersion) {
    Put(kName, S("一\r\n"));
    // This stamp belongs to the first text, so it no longer fits after the next Put. ReplaceEntry
    // must then set changed and keep no version, leaving the other program's text in place.
    const EditableEntry entry = ReadEntryForEdit(store_, kName);
    Put(kName, S("ほかのプログラム\r\n"));  // changed meanwhile
    bool changed = false;
    store_.ReplaceEntry(kName, S("二\r\n"), entry.stamp, &changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(store_.History().Versions(kName.toLatin1()).isEmpty());
    EXPECT_EQ(ReadAll(diary_.File(kName)), S("ほかのプログラム\r\n"));
}

TEST_F(EntryHistoryTest, ADeletedEntryIsListedAndComesBackFromItsVersion) {
    Put(kName, S("消す\r\n本文\r\n"));
    Put(QStringLiteral("20030515090000.drf"), S("残る\r\n"));
    ASSERT_TRUE(Delete(kName).ok);

    const QList<DeletedHistoryEntry> deleted = store_.History().DeletedEntries();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].entry, kName.toLatin1());
    EXPECT_EQ(store_.History().ReadVersion(deleted[0].newest), S("消す\r\n本文\r\n"));

    // Its name taken meanwhile: the next free second.
    Put(kName, S("あとから\r\n"));
    // An entry stops counting as deleted once a file has its name again. The version is still
    // there, which is why its id, fetched earlier, can be restored below.
    EXPECT_TRUE(store_.History().DeletedEntries().isEmpty());
    const RestoreResult taken = store_.RestoreVersion(kName, deleted[0].newest.id);
    ASSERT_TRUE(taken.ok) << taken.error.toStdString();
    // An entry there now is replaced, its text kept first.
    EXPECT_EQ(ReadAll(diary_.File(kName)), S("消す\r\n本文\r\n"));
    EXPECT_EQ(VersionTexts(kName).first(), S("あとから\r\n"));

    ASSERT_TRUE(Delete(kName).ok);
    const QString id = store_.History().DeletedEntries().at(0).newest.id;
    const RestoreResult back = store_.RestoreVersion(kName, id);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(back.fileName, kName);
    EXPECT_EQ(ReadAll(diary_.File(kName)), S("消す\r\n本文\r\n"));
    EXPECT_EQ(StatOf(diary_.File(kName)).st_mode & 0777, 0600u);
    EXPECT_TRUE(store_.History().DeletedEntries().isEmpty());

    // Ids that lead to no version are refused: the first has the right shape but was not kept, the
    // second would step out of the history folder if it were joined into a path.
    EXPECT_FALSE(store_.RestoreVersion(kName, QStringLiteral("20030514210709000-zz")).ok);
    EXPECT_FALSE(store_.RestoreVersion(kName, QStringLiteral("../../x")).ok);
}

TEST_F(EntryHistoryTest, UndoOfADeleteLeavesNoVersionBehindAndTheTrashStillWorks) {
    Put(kName, S("一\r\n"));
    const DeleteResult deleted = Delete(kName);
    ASSERT_TRUE(deleted.ok);
    // Makes sure the undo takes the file from the trash, which brings back the same inode. A
    // version linked to that file is then the entry itself and drops out of both lists.
    ASSERT_TRUE(deleted.deleted.Trashed());
    EXPECT_EQ(store_.History().DeletedEntries().size(), 1);
    ASSERT_TRUE(store_.RestoreEntry(deleted.deleted).ok);
    // The entry is the very file again: no past text to show.
    EXPECT_TRUE(store_.History().Versions(kName.toLatin1()).isEmpty());
    EXPECT_TRUE(store_.History().DeletedEntries().isEmpty());
    Edit(kName, S("二\r\n"));
    EXPECT_EQ(VersionTexts(kName), (QList<QByteArray>{S("一\r\n")}));
}

// A version that is still the entry's own file (a change killed after its
// version was kept) is not listed, and the retention takes such a name away
// only once it is old.
TEST_F(EntryHistoryTest, AVersionThatIsStillTheEntryIsNoVersion) {
    Put(kName, S("一\r\n"));
    const QByteArray folder = QFile::encodeName(HistoryFolder() + QLatin1Char('/') + kName);
    ASSERT_EQ(MakePrivateFolders(folder), 0);
    const QByteArray leftover =
        EntryHistory::VersionFileName(DiaryClock::WallNs() / 1000000, "pc1");
    // The hard link gives one file two names, the state after a kill between keeping the version
    // and replacing the entry.
    ASSERT_EQ(link(QFile::encodeName(diary_.File(kName)).constData(),
                   (folder + '/' + leftover).constData()),
              0);
    EXPECT_TRUE(store_.History().Versions(kName.toLatin1()).isEmpty());
    EXPECT_EQ(store_.History().Prune(kName.toLatin1()), 0);
    // With now a day later the leftover is taken away. That removes a name, not the file, so the
    // entry keeps its text.
    EXPECT_EQ(store_.History().Prune(kName.toLatin1(), DiaryClock::WallNs() / 1000000 + kDayMs), 1);
    EXPECT_TRUE(RawNames(QFile::decodeName(folder)).empty());
    EXPECT_EQ(ReadAll(diary_.File(kName)), S("一\r\n"));
}

TEST_F(EntryHistoryTest, AnEntryThatIsALinkKeepsACopyOfWhatItLedTo) {
    Put(QStringLiteral("target.txt"), S("先\r\n"));
    ASSERT_EQ(symlink("target.txt", QFile::encodeName(diary_.File(kName)).constData()), 0);
    const UniqueFd dir = OpenFolder(QFile::encodeName(diary_.Path()));
    // KeepFile is called directly because ReadEntryForEdit refuses a link. A hard link could keep
    // the symbolic link instead of the text, so a copy is expected and linked is false.
    const KeepResult kept =
        store_.History().KeepFile(dir.Get(), kName.toLatin1(), kName.toLatin1());
    ASSERT_TRUE(kept.Ok());
    EXPECT_FALSE(kept.linked);
    EXPECT_EQ(store_.History().ReadVersion(kept.version), S("先\r\n"));
}

TEST_F(EntryHistoryTest, TextsKeptForAnotherReasonAreVersionsToo) {
    Put(kName, S("今\r\n"));
    Put(QStringLiteral("copy.drf"), S("写し\r\n"));
    ASSERT_TRUE(store_.KeepFileAsVersion(kName, QStringLiteral("copy.drf")).Ok());
    DiaryClock::AdvanceForTesting(qint64(5) * 1000000);
    ASSERT_TRUE(store_.KeepBytesAsVersion(kName, S("言葉\r\n")).Ok());
    // Both calls leave the entry alone: its present text 今 is not among the versions.
    EXPECT_EQ(VersionTexts(kName), (QList<QByteArray>{S("言葉\r\n"), S("写し\r\n")}));
}

TEST_F(EntryHistoryTest, VersionNamesSayWhenAndWhereAndParseBack) {
    // Read in UTC, 1767225600123 gives seventeen digits from the year down to the milliseconds,
    // 20260101000000123; the computer's id follows after a dash.
    const qint64 when = qint64(1767225600123);  // 2026-01-01 00:00:00.123 UTC
    const QByteArray name = EntryHistory::VersionFileName(when, "k3f9a2qx");
    EXPECT_EQ(name, QByteArray("20260101000000123-k3f9a2qx.drf"));
    qint64 back = 0;
    QString computer;
    ASSERT_TRUE(EntryHistory::ParseVersionFileName(name, &back, &computer));
    EXPECT_EQ(back, when);
    EXPECT_EQ(computer, QStringLiteral("k3f9a2qx"));
    // What keeps these from parsing, in order: a suffix after .drf, sixteen digits, month 13,
    // capitals in the id, an empty id, an id of seventeen letters, a temporary file's name and a
    // plain entry name.
    for (const char* other :
         {"20260101000000123-k3f9a2qx.drf.sync-conflict", "2026010100000012-k3f9a2qx.drf",
          "20261301000000123-k3f9a2qx.drf", "20260101000000123-K3F.drf", "20260101000000123-.drf",
          "20260101000000123-abcdefghijklmnopq.drf", ".penlark-1-2-3.tmp", "20260101000000.drf"}) {
        EXPECT_FALSE(EntryHistory::ParseVersionFileName(QByteArrayView(other), nullptr, nullptr))
            << other;
    }
    // Two computers replacing one entry in one millisecond never meet.
    EXPECT_NE(EntryHistory::VersionFileName(when, "aaaa"),
              EntryHistory::VersionFileName(when, "bbbb"));
}

// The retention keeps every version of the last days and the newest atLeast,
// never the newest of all, and a second name of one file once.
TEST_F(EntryHistoryTest, RetentionKeepsTheRecentTheLastFewAndAlwaysTheNewest) {
    struct Case {
        HistoryRetention retention;
        std::vector<int> ageDays;  // newest first
        std::vector<int> kept;     // their indexes
    };
    // A version stays if it is within days or among the newest atLeast. With 90 and 2, ages 1, 50,
    // 100, 200 keep the first two by age; ages 100, 150, 200 are all too old, so the two newest
    // stay by count. With 30 and 1, ages 10 and 20 both stay although the count asks for one.
    const Case cases[] = {
        {{90, 20}, {1, 50, 100, 200}, {0, 1, 2, 3}},
        {{90, 2}, {1, 50, 100, 200}, {0, 1}},
        {{90, 2}, {100, 150, 200}, {0, 1}},
        {{0, 1}, {100, 150, 200}, {0}},
        {{30, 1}, {10, 20, 40}, {0, 1}},
    };
    const qint64 now = qint64(1767225600000);
    for (const Case& c : cases) {
        const QByteArray entry = "20030514210709.drf";
        const QByteArray folder = QFile::encodeName(HistoryFolder()) + '/' + entry;
        // Clears what the case before kept, or its survivors would count towards this one. In the
        // first round there is no folder yet and nothing to remove.
        for (const std::string& n : RawNames(QFile::decodeName(folder))) {
            unlink((folder + '/' + QByteArray(n.c_str())).constData());
        }
        ASSERT_EQ(MakePrivateFolders(folder), 0);
        std::vector<QByteArray> names;
        for (size_t i = 0; i < c.ageDays.size(); ++i) {
            names.push_back(EntryHistory::VersionFileName(now - c.ageDays[i] * kDayMs, "pc1"));
            ASSERT_TRUE(WriteRaw(folder + '/' + names.back(), QByteArray::number(int(i))));
        }
        store_.History().SetRetention(c.retention);
        // The ages were counted back from this same fixed now, so the result does not depend on
        // the clock.
        store_.History().Prune(entry, now);
        std::vector<int> kept;
        for (size_t i = 0; i < names.size(); ++i) {
            if (QFile::exists(QFile::decodeName(folder + '/' + names[i]))) {
                kept.push_back(int(i));
            }
        }
        EXPECT_EQ(kept, c.kept) << c.retention.days << " days, " << c.retention.atLeast;
    }
}

TEST_F(EntryHistoryTest, TheInstallationIdAndRetentionLiveInTheSettings) {
    SettingsStore settings(QString::fromUtf8(home_.path().toUtf8()) + QStringLiteral("/at.ini"));
    const QByteArray id = HistoryComputerId(settings);
    EXPECT_EQ(id.size(), 8);
    // The second call must give the id of the first, or one installation would name its versions
    // as two computers.
    EXPECT_EQ(HistoryComputerId(settings), id);
    EXPECT_EQ(ReadHistoryRetention(settings), HistoryRetention{});
    ASSERT_TRUE(settings.WriteSetting(kSettingHistoryDays, QStringLiteral("7")));
    ASSERT_TRUE(settings.WriteSetting(kSettingHistoryKeep, QStringLiteral("0")));
    // A stored 0 for the number to keep is raised to 1, so the newest version stays whatever the
    // settings say.
    EXPECT_EQ(ReadHistoryRetention(settings), (HistoryRetention{7, 1}));
}

TEST_F(EntryHistoryTest, TheSizeCountsEachFileOnce) {
    Put(kName, S("一二三\r\n"));
    Edit(kName, S("二\r\n"));
    Put(QStringLiteral("20030515090000.drf"), S("あ\r\n"));
    ASSERT_TRUE(Delete(QStringLiteral("20030515090000.drf")).ok);
    // The kept texts are 一二三 with CRLF, 6 + 2 bytes, and あ with CRLF, 2 + 2. The present text 二
    // belongs to the entry and is not counted.
    const HistorySize size = store_.History().Size();
    EXPECT_EQ(size.versions, 2);
    EXPECT_EQ(size.entries, 2);
    EXPECT_EQ(size.bytes, 8 + 4);
}

}  // namespace

namespace {

// A history folder that is a file or a link is never written into or
// through; the change that needs it is refused, and the entry stays.
TEST_F(EntryHistoryTest, AHistoryThatIsNoFolderOfItsOwnRefusesTheChange) {
    // The folder the link leads to. It must stay empty, which shows that nothing was written
    // through the link.
    const QString elsewhere = diary_.MakeFolder(QStringLiteral("elsewhere"));
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        QFile::remove(HistoryFolder());
        if (link) {
            ASSERT_TRUE(QFile::link(elsewhere, HistoryFolder()));
        } else {
            ASSERT_TRUE(WriteRaw(HistoryFolder(), "x"));
        }
        Put(kName, S("一\r\n"));
        const EditableEntry entry = ReadEntryForEdit(store_, kName);
        bool changed = false;
        const WriteResult written = store_.ReplaceEntry(kName, S("二\r\n"), entry.stamp, &changed);
        EXPECT_FALSE(written.ok);
        EXPECT_TRUE(written.error.contains(QStringLiteral("履歴に残せません")))
            << written.error.toStdString();
        // A delete has to keep a version first as well, so it fails too and the entry stays.
        EXPECT_FALSE(Delete(kName).ok);
        EXPECT_EQ(ReadAll(diary_.File(kName)), S("一\r\n"));
        EXPECT_TRUE(RawNames(elsewhere).empty());
    }
}

}  // namespace
