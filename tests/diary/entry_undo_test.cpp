// Deleting into the desktop's trash, and putting the last deleted entry back.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QUrl>

#include "diary/entry_store.h"
#include "diary/entry_trash.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::kCannotRun;
using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::TempFolder;
using diary_test::WriteRaw;

using Names = std::vector<std::string>;

// A home of the test's own: HOME and XDG_DATA_HOME lead into it while the
// test runs.
class ScopedHome {
  public:
    // Members are initialised in declaration order, so dir_ exists and both old values are saved
    // before the body overwrites the variables.
    ScopedHome() : home_(qgetenv("HOME")), data_(qgetenv("XDG_DATA_HOME")) {
        qputenv("HOME", QFile::encodeName(dir_.Path()));
        // This is the same folder that HOME gives by default (~/.local/share), so the expected
        // trash path stays the same whether the variable is set or a test unsets it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(DataPath()));
    }
    // The destructor body runs before dir_ is destroyed, so the environment stops pointing into
    // the folder while the folder still exists.
    ~ScopedHome() {
        qputenv("HOME", home_);
        qputenv("XDG_DATA_HOME", data_);
    }
    QString DataPath() const { return dir_.Path() + QStringLiteral("/.local/share"); }
    QString TrashFiles() const { return DataPath() + QStringLiteral("/Trash/files"); }
    QString TrashInfo() const { return DataPath() + QStringLiteral("/Trash/info"); }

  private:
    TempFolder dir_;
    QByteArray home_;
    QByteArray data_;
};

// Fixture for the delete and undo round trip: Delete gives a DeleteResult whose deleted record is
// what store.RestoreEntry needs to bring the entry back. The record is the only link between the
// two calls, so tests can change the trash or the diary in between.
class EntryUndoTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(diary.Valid()); }

    // The ASSERT leaves only this helper when it fails; the calling test goes on, with the failure
    // recorded.
    void Put(const QString& name, const QByteArray& content) {
        ASSERT_TRUE(WriteRaw(diary.File(name), content)) << name.toStdString();
    }
    // Deletes the entry at index of a fresh scan.
    DeleteResult Delete(int index) {
        // The index counts in the order ScanEntries fills the list, where the later of two dated
        // entries comes first. Scanning anew makes the list match what is on disk at this moment.
        EntryList list;
        store.ScanEntries(list);
        return store.DeleteEntry(list, index);
    }
    static struct stat Stat(const QString& path) {
        // Starts zeroed because the result of stat is not checked: a path that cannot be read then
        // gives zeros instead of leftover stack bytes.
        struct stat st {};
        stat(QFile::encodeName(path).constData(), &st);
        return st;
    }

    // Declared before the store, so HOME and XDG_DATA_HOME already lead into the test's folder
    // when the store is built; the diary must likewise precede it to give its path.
    ScopedHome home;
    TempFolder diary;
    EntryStore store{diary.Path()};
};

TEST_F(EntryUndoTest, DeleteMovesTheFileToTheTrashAndUndoPutsTheSameFileBack) {
    const QByteArray content = "題名\r\n本文\r\n";
    Put(QStringLiteral("20030514210709.drf"), content);
    Put(QStringLiteral("20030515090000.drf"), "新しい\r\n");
    // Taken before the delete, as the inode number and times are compared with those of the file
    // in the trash and of the one put back.
    const struct stat before = Stat(diary.File(QStringLiteral("20030514210709.drf")));

    // Index 1 is the older entry: of the two names, 20030515090000 is listed first and
    // 20030514210709 second.
    const DeleteResult deleted = Delete(1);
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    ASSERT_TRUE(deleted.deleted.Trashed());
    EXPECT_EQ(RawNames(diary.Path()), Names{"20030515090000.drf"});

    // The trash holds the very file, and says where it came from, as any
    // file manager reads it.
    const QString inTrash = home.TrashFiles() + QStringLiteral("/20030514210709.drf");
    EXPECT_EQ(deleted.deleted.trashedPath, inTrash);
    EXPECT_EQ(ReadAll(inTrash), content);
    // The same inode number shows that the file was moved by renaming; a copy made beside the
    // original would have its own.
    EXPECT_EQ(Stat(inTrash).st_ino, before.st_ino);
    const QByteArray info =
        ReadAll(home.TrashInfo() + QStringLiteral("/20030514210709.drf.trashinfo"));
    // Slashes are left out of the encoding, so the expected Path line keeps its separators and
    // only the other special characters turn into percent codes.
    const QByteArray path = QUrl::toPercentEncoding(
        QFileInfo(diary.File(QStringLiteral("20030514210709.drf"))).absoluteFilePath(), "/");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    // The line feeds on both sides tie the match to one whole line, so a longer path that merely
    // starts the same would not pass.
    EXPECT_TRUE(info.contains("\nPath=" + path + "\n")) << info.toStdString();
    EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.toStdString();

    const RestoreResult restored = store.RestoreEntry(deleted.deleted);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(restored.fileName, QStringLiteral("20030514210709.drf"));
    const QString back = diary.File(QStringLiteral("20030514210709.drf"));
    EXPECT_EQ(ReadAll(back), content);
    EXPECT_EQ(Stat(back).st_ino, before.st_ino);
    // The nanoseconds are compared too: an undo that wrote the bytes anew and set the time back in
    // whole seconds would fail here.
    EXPECT_EQ(Stat(back).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(Stat(back).st_mtim.tv_sec, before.st_mtim.tv_sec);
    // Nothing of it is left in the trash.
    EXPECT_TRUE(RawNames(home.TrashFiles()).empty());
    // The info file has to go along with the entry, or the trash would go on listing something it
    // no longer holds.
    EXPECT_TRUE(RawNames(home.TrashInfo()).empty());
    EntryList list;
    EXPECT_EQ(store.ScanEntries(list), 2);
}

// A name taken meanwhile is never replaced: the entry takes the next free
// second, and a name not of the program's form a numbered one.
TEST_F(EntryUndoTest, UndoNeverReplacesATakenName) {
    // The files in takenMeanwhile appear between the delete and the undo. For old.DRF, both
    // old.DRF and old-2.drf are then taken, so the entry returns as old-3.drf: numbering starts at
    // 2 and the new name ends in lower-case .drf.
    struct Case {
        QString name;
        QStringList takenMeanwhile;
        QString restoredAs;
    };
    const Case cases[] = {
        {QStringLiteral("20030514210709.drf"), {}, QStringLiteral("20030514210709.drf")},
        {QStringLiteral("20030514210709.drf"),
         {QStringLiteral("20030514210709.drf")},
         QStringLiteral("20030514210710.drf")},
        // Across a minute, an hour, a day and a year.
        {QStringLiteral("20031231235958.drf"),
         {QStringLiteral("20031231235958.drf"), QStringLiteral("20031231235959.drf")},
         QStringLiteral("20040101000000.drf")},
        {QStringLiteral("日記.drf"), {QStringLiteral("日記.drf")}, QStringLiteral("日記-2.drf")},
        {QStringLiteral("old.DRF"),
         {QStringLiteral("old.DRF"), QStringLiteral("old-2.drf")},
         QStringLiteral("old-3.drf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " -> " + c.restoredAs.toStdString());
        // Empties the diary of the previous case's files, so the entry put next is the only one
        // and index 0 must mean it.
        for (const std::string& n : RawNames(diary.Path())) {
            QFile::remove(diary.File(QString::fromStdString(n)));
        }
        Put(c.name, "消した\r\n");
        const DeleteResult deleted = Delete(0);
        ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
        // Only now, after the delete, are the names taken; before it, the first of them would have
        // been the entry itself.
        for (const QString& taken : c.takenMeanwhile) {
            Put(taken, "あとから\r\n");
        }
        const RestoreResult restored = store.RestoreEntry(deleted.deleted);
        ASSERT_TRUE(restored.ok) << restored.error.toStdString();
        EXPECT_EQ(restored.fileName, c.restoredAs);
        EXPECT_EQ(ReadAll(diary.File(c.restoredAs)), QByteArray("消した\r\n"));
        // The files that came later must keep their own bytes, which differ from the entry's so
        // that a mix-up shows.
        for (const QString& taken : c.takenMeanwhile) {
            EXPECT_EQ(ReadAll(diary.File(taken)), QByteArray("あとから\r\n"));
        }
    }
}

TEST_F(EntryUndoTest, AnEntryNoLongerInTheTrashIsNotMadeUp) {
    Put(QStringLiteral("20030514210709.drf"), "t\r\n");
    const DeleteResult deleted = Delete(0);
    ASSERT_TRUE(deleted.deleted.Trashed());
    // The user empties the trash, or a file manager restores the file.
    ASSERT_TRUE(QFile::remove(deleted.deleted.trashedPath));
    // The record still names the trashed path, but no file is there. The undo has to report that
    // and must not create an empty entry in its place.
    const RestoreResult restored = store.RestoreEntry(deleted.deleted);
    EXPECT_FALSE(restored.ok);
    EXPECT_TRUE(restored.error.contains(QStringLiteral("ごみ箱にありません")))
        << restored.error.toStdString();
    EXPECT_TRUE(RawNames(diary.Path()).empty());
    // A default-made record stands for no deleted entry at all, so there is nothing to restore.
    EXPECT_FALSE(store.RestoreEntry(DeletedEntry{}).ok);
}

// Where the trash lies on another file system than the diary, nothing goes
// there (and no trash is made at the top of the diary's file system): the
// file is deleted outright, and undo writes back the bytes it had.
TEST_F(EntryUndoTest, WithoutATrashOnTheDiarysFileSystemTheEntryIsRemovedAndStillUndone) {
    // Names the side that gets its own file system. Both ways round are tried, since the trash is
    // unusable as soon as the two differ.
    enum class Elsewhere { Trash, Diary };
    for (const Elsewhere which : {Elsewhere::Trash, Elsewhere::Diary}) {
        SCOPED_TRACE(which == Elsewhere::Trash ? "trash elsewhere" : "diary elsewhere");
        // A mount needs an existing folder to cover, and nothing has made the data folder yet.
        QDir().mkpath(home.DataPath());
        const QString mountPoint = which == Elsewhere::Trash ? home.DataPath() : diary.Path();
        // The mounts are made in a child process, so its private mount namespace vanishes with it
        // and this process never sees them.
        const int rc = diary_test::RunInChild([&] {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                      "size=1m,mode=0755") != 0) {
                return kCannotRun;
            }
            // Ends without a line end on purpose: the undo must give back these exact bytes, not
            // lines put together again.
            const QByteArray content("遠い\r\n本文\r\n終わりに改行なし");
            // Written after the mount, since a tmpfs laid over the diary would hide a file put
            // there earlier.
            CHILD_CHECK(WriteRaw(diary.File(QStringLiteral("20030514210709.drf")), content));
            EntryStore local(diary.Path());
            CHILD_CHECK(HomeTrashFor(diary.Path()).isEmpty());
            EntryList list;
            CHILD_CHECK(local.ScanEntries(list) == 1);
            const DeleteResult deleted = local.DeleteEntry(list, 0);
            CHILD_CHECK(deleted.ok);
            CHILD_CHECK(!deleted.deleted.Trashed());
            // With no file in the trash to move back, the record itself has to carry the contents.
            CHILD_CHECK(deleted.deleted.bytesKept);
            CHILD_CHECK(RawNames(diary.Path()).empty());
            CHILD_CHECK(!QFileInfo::exists(home.DataPath() + QStringLiteral("/Trash")));
            const RestoreResult restored = local.RestoreEntry(deleted.deleted);
            CHILD_CHECK(restored.ok);
            CHILD_CHECK(restored.fileName == QStringLiteral("20030514210709.drf"));
            CHILD_CHECK(ReadAll(diary.File(restored.fileName)) == content);
            CHILD_CHECK(RawNames(diary.Path()) == Names{"20030514210709.drf"});
            return 0;
        });
        // Making a mount namespace needs rights that many machines do not give; the skip also
        // leaves the loop, as the second mount would need the same.
        if (rc == kCannotRun) {
            GTEST_SKIP() << "no private mounts here";
        }
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(EntryUndoTest, TheHomeTrashIsUsedOnlyOnTheDiarysOwnFileSystem) {
    EXPECT_EQ(HomeTrashFor(diary.Path()), home.DataPath() + QStringLiteral("/Trash"));
    // ScopedHome puts the variable back when the fixture is destroyed, so the test need not do so
    // itself.
    qunsetenv("XDG_DATA_HOME");
    // Without XDG_DATA_HOME the data folder is ~/.local/share.
    EXPECT_EQ(HomeTrashFor(diary.Path()), home.DataPath() + QStringLiteral("/Trash"));
}

// A linked entry is deleted as a link, never followed into the trash.
TEST_F(EntryUndoTest, ALinkedEntryGoesAsALink) {
    // The target lies in a subfolder of the diary, which the scan does not list as an entry, so
    // the link made below is at index 0.
    const QString target = diary.MakeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/x");
    ASSERT_TRUE(WriteRaw(target, "リンク先\r\n"));
    ASSERT_EQ(
        symlink(QFile::encodeName(target).constData(),
                QFile::encodeName(diary.File(QStringLiteral("20030514210709.drf"))).constData()),
        0);
    const DeleteResult deleted = Delete(0);
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    EXPECT_FALSE(deleted.deleted.Trashed());
    EXPECT_EQ(ReadAll(target), QByteArray("リンク先\r\n"));
    EXPECT_FALSE(QFileInfo::exists(home.TrashFiles()));
    const RestoreResult restored = store.RestoreEntry(deleted.deleted);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    // Reading goes through a link, so this checks the contents the user gets back and not whether
    // a link or a plain file holds them.
    EXPECT_EQ(ReadAll(diary.File(QStringLiteral("20030514210709.drf"))),
              QByteArray("リンク先\r\n"));
}

}  // namespace
