// Deleting into the desktop's trash, and putting the last deleted entry back.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QUrl>

#include "diary/store/entry_store.h"
#include "diary/store/entry_trash.h"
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

class EntryUndoTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(diary_.Valid()); }

    void Put(const QString& name, const QByteArray& content) {
        ASSERT_TRUE(WriteRaw(diary_.File(name), content)) << name.toStdString();
    }
    // Deletes the entry at index of a fresh scan.
    DeleteResult Delete(int index) {
        EntryList list;
        store_.ScanEntries(list);
        return store_.DeleteEntry(list, index);
    }
    static struct stat Stat(const QString& path) {
        struct stat st {};
        stat(QFile::encodeName(path).constData(), &st);
        return st;
    }

    ScopedHome home_;
    TempFolder diary_;
    EntryStore store_{diary_.Path()};
};

TEST_F(EntryUndoTest, DeleteMovesTheFileToTheTrashAndUndoPutsTheSameFileBack) {
    const QByteArray content = "題名\r\n本文\r\n";
    Put(QStringLiteral("20030514210709.drf"), content);
    Put(QStringLiteral("20030515090000.drf"), "新しい\r\n");
    const struct stat before = Stat(diary_.File(QStringLiteral("20030514210709.drf")));

    const DeleteResult deleted = Delete(1);
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    ASSERT_TRUE(deleted.deleted.Trashed());
    EXPECT_EQ(RawNames(diary_.Path()), Names{"20030515090000.drf"});

    // The trash holds the very file, and says where it came from, as any
    // file manager reads it.
    const QString inTrash = home_.TrashFiles() + QStringLiteral("/20030514210709.drf");
    EXPECT_EQ(deleted.deleted.trashedPath, inTrash);
    EXPECT_EQ(ReadAll(inTrash), content);
    EXPECT_EQ(Stat(inTrash).st_ino, before.st_ino);
    const QByteArray info =
        ReadAll(home_.TrashInfo() + QStringLiteral("/20030514210709.drf.trashinfo"));
    const QByteArray path = QUrl::toPercentEncoding(
        QFileInfo(diary_.File(QStringLiteral("20030514210709.drf"))).absoluteFilePath(), "/");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    EXPECT_TRUE(info.contains("\nPath=" + path + "\n")) << info.toStdString();
    EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.toStdString();

    const RestoreResult restored = store_.RestoreEntry(deleted.deleted);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(restored.fileName, QStringLiteral("20030514210709.drf"));
    const QString back = diary_.File(QStringLiteral("20030514210709.drf"));
    EXPECT_EQ(ReadAll(back), content);
    EXPECT_EQ(Stat(back).st_ino, before.st_ino);
    EXPECT_EQ(Stat(back).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(Stat(back).st_mtim.tv_sec, before.st_mtim.tv_sec);
    // Nothing of it is left in the trash.
    EXPECT_TRUE(RawNames(home_.TrashFiles()).empty());
    EXPECT_TRUE(RawNames(home_.TrashInfo()).empty());
    EntryList list;
    EXPECT_EQ(store_.ScanEntries(list), 2);
}

// A name taken meanwhile is never replaced: the entry takes the next free
// second, and a name not of the program's form a numbered one.
TEST_F(EntryUndoTest, UndoNeverReplacesATakenName) {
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
        for (const std::string& n : RawNames(diary_.Path())) {
            QFile::remove(diary_.File(QString::fromStdString(n)));
        }
        Put(c.name, "消した\r\n");
        const DeleteResult deleted = Delete(0);
        ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
        for (const QString& taken : c.takenMeanwhile) {
            Put(taken, "あとから\r\n");
        }
        const RestoreResult restored = store_.RestoreEntry(deleted.deleted);
        ASSERT_TRUE(restored.ok) << restored.error.toStdString();
        EXPECT_EQ(restored.fileName, c.restoredAs);
        EXPECT_EQ(ReadAll(diary_.File(c.restoredAs)), QByteArray("消した\r\n"));
        for (const QString& taken : c.takenMeanwhile) {
            EXPECT_EQ(ReadAll(diary_.File(taken)), QByteArray("あとから\r\n"));
        }
    }
}

TEST_F(EntryUndoTest, AnEntryNoLongerInTheTrashIsNotMadeUp) {
    Put(QStringLiteral("20030514210709.drf"), "t\r\n");
    const DeleteResult deleted = Delete(0);
    ASSERT_TRUE(deleted.deleted.Trashed());
    // The user empties the trash, or a file manager restores the file.
    ASSERT_TRUE(QFile::remove(deleted.deleted.trashedPath));
    const RestoreResult restored = store_.RestoreEntry(deleted.deleted);
    EXPECT_FALSE(restored.ok);
    EXPECT_TRUE(restored.error.contains(QStringLiteral("ごみ箱にありません")))
        << restored.error.toStdString();
    EXPECT_TRUE(RawNames(diary_.Path()).empty());
    EXPECT_FALSE(store_.RestoreEntry(DeletedEntry{}).ok);
}

// Where the trash lies on another file system than the diary, nothing goes
// there (and no trash is made at the top of the diary's file system): the
// file is deleted outright, and undo writes back the bytes it had.
TEST_F(EntryUndoTest, WithoutATrashOnTheDiarysFileSystemTheEntryIsRemovedAndStillUndone) {
    enum class Elsewhere { Trash, Diary };
    for (const Elsewhere which : {Elsewhere::Trash, Elsewhere::Diary}) {
        SCOPED_TRACE(which == Elsewhere::Trash ? "trash elsewhere" : "diary elsewhere");
        QDir().mkpath(home_.DataPath());
        const QString mountPoint = which == Elsewhere::Trash ? home_.DataPath() : diary_.Path();
        const int rc = diary_test::RunInChild([&] {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                      "size=1m,mode=0755") != 0) {
                return kCannotRun;
            }
            const QByteArray content("遠い\r\n本文\r\n終わりに改行なし");
            CHILD_CHECK(WriteRaw(diary_.File(QStringLiteral("20030514210709.drf")), content));
            EntryStore local(diary_.Path());
            CHILD_CHECK(HomeTrashFor(diary_.Path()).isEmpty());
            EntryList list;
            CHILD_CHECK(local.ScanEntries(list) == 1);
            const DeleteResult deleted = local.DeleteEntry(list, 0);
            CHILD_CHECK(deleted.ok);
            CHILD_CHECK(!deleted.deleted.Trashed());
            CHILD_CHECK(deleted.deleted.bytesKept);
            CHILD_CHECK(RawNames(diary_.Path()).empty());
            CHILD_CHECK(!QFileInfo::exists(home_.DataPath() + QStringLiteral("/Trash")));
            const RestoreResult restored = local.RestoreEntry(deleted.deleted);
            CHILD_CHECK(restored.ok);
            CHILD_CHECK(restored.fileName == QStringLiteral("20030514210709.drf"));
            CHILD_CHECK(ReadAll(diary_.File(restored.fileName)) == content);
            CHILD_CHECK(RawNames(diary_.Path()) == Names{"20030514210709.drf"});
            return 0;
        });
        if (rc == kCannotRun) {
            GTEST_SKIP() << "no private mounts here";
        }
        EXPECT_EQ(rc, 0);
    }
}

TEST_F(EntryUndoTest, TheHomeTrashIsUsedOnlyOnTheDiarysOwnFileSystem) {
    EXPECT_EQ(HomeTrashFor(diary_.Path()), home_.DataPath() + QStringLiteral("/Trash"));
    qunsetenv("XDG_DATA_HOME");
    // Without XDG_DATA_HOME the data folder is ~/.local/share.
    EXPECT_EQ(HomeTrashFor(diary_.Path()), home_.DataPath() + QStringLiteral("/Trash"));
}

// A linked entry is deleted as a link, never followed into the trash.
TEST_F(EntryUndoTest, ALinkedEntryGoesAsALink) {
    const QString target = diary_.MakeFolder(QStringLiteral("elsewhere")) + QStringLiteral("/x");
    ASSERT_TRUE(WriteRaw(target, "リンク先\r\n"));
    ASSERT_EQ(
        symlink(QFile::encodeName(target).constData(),
                QFile::encodeName(diary_.File(QStringLiteral("20030514210709.drf"))).constData()),
        0);
    const DeleteResult deleted = Delete(0);
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    EXPECT_FALSE(deleted.deleted.Trashed());
    EXPECT_EQ(ReadAll(target), QByteArray("リンク先\r\n"));
    EXPECT_FALSE(QFileInfo::exists(home_.TrashFiles()));
    const RestoreResult restored = store_.RestoreEntry(deleted.deleted);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(ReadAll(diary_.File(QStringLiteral("20030514210709.drf"))),
              QByteArray("リンク先\r\n"));
}

}  // namespace

namespace {

// Gives path and everything under it to uid (links themselves, not what
// they lead to).
void ChownTree(const QString& path, uid_t uid) {
    const QByteArray local = QFile::encodeName(path);
    struct stat st {};
    if (lstat(local.constData(), &st) != 0) {
        return;
    }
    lchown(local.constData(), uid, uid);
    if (S_ISDIR(st.st_mode)) {
        for (const std::string& name : RawNames(path)) {
            ChownTree(path + u'/' + QString::fromStdString(name), uid);
        }
    }
}

// A trash that cannot take the file, as a test sets it up.
struct SpoiltTrash {
    const char* what;
    // Makes the fault in the data folder; elsewhere is a folder of the test
    // on the diary's file system that a link may lead to.
    std::function<void(const QString& data, const QString& elsewhere)> spoil;
    // Permission bits are the fault: run as a user they apply to.
    bool unprivileged = false;
    const char* reason = "";  // what the result's note names
};

}  // namespace

// A trash that cannot take the file never holds the delete up, and nothing
// is moved anywhere but into the trash: the entry is deleted outright, its
// bytes kept for undo, and the result says that and why.
TEST_F(EntryUndoTest, ATrashThatCannotTakeTheFileNeitherHangsNorPutsItElsewhere) {
    auto folders = [](const QString& data, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Trash/") + QLatin1String(name)));
        }
    };
    const SpoiltTrash cases[] = {
        {"info not writable",
         [&](const QString& data, const QString&) {
             folders(data, {"files", "info"});
             chmod(QFile::encodeName(data + QStringLiteral("/Trash/info")).constData(), 0500);
         },
         true, "書き込めません"},
        {"files not writable",
         [&](const QString& data, const QString&) {
             folders(data, {"files", "info"});
             chmod(QFile::encodeName(data + QStringLiteral("/Trash/files")).constData(), 0500);
         },
         true, "書き込めません"},
        {"info a plain file",
         [&](const QString& data, const QString&) {
             folders(data, {"files"});
             ASSERT_TRUE(WriteRaw(data + QStringLiteral("/Trash/info"), "x"));
         },
         false, "フォルダーではありません"},
        {"Trash a plain file",
         [](const QString& data, const QString&) {
             ASSERT_TRUE(QDir().mkpath(data));
             ASSERT_TRUE(WriteRaw(data + QStringLiteral("/Trash"), "x"));
         },
         false, "フォルダーではありません"},
        {"files a link",
         [&](const QString& data, const QString& elsewhere) {
             folders(data, {"info"});
             ASSERT_EQ(
                 symlink(QFile::encodeName(elsewhere).constData(),
                         QFile::encodeName(data + QStringLiteral("/Trash/files")).constData()),
                 0);
         },
         false, "フォルダーではありません"},
        {"Trash a link",
         [](const QString& data, const QString& elsewhere) {
             ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/files")));
             ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/info")));
             ASSERT_TRUE(QDir().mkpath(data));
             ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(),
                               QFile::encodeName(data + QStringLiteral("/Trash")).constData()),
                       0);
         },
         false, "フォルダーではありません"},
    };
    const QByteArray content = "消す\r\n本文\r\n";
    for (const SpoiltTrash& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder root;
        const QString data = root.File(QStringLiteral("data"));
        const QString elsewhere = root.MakeFolder(QStringLiteral("elsewhere"));
        const QString work = root.MakeFolder(QStringLiteral("work"));
        const QString diaryFolder = root.MakeFolder(QStringLiteral("diary"));
        const QString entry = diaryFolder + QStringLiteral("/20030514210709.drf");
        ASSERT_TRUE(WriteRaw(entry, content));
        ASSERT_EQ(chmod(QFile::encodeName(entry).constData(), 0640), 0);
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        c.spoil(data, elsewhere);
        if (c.unprivileged && geteuid() == 0) {
            ChownTree(root.Path(), 65534);
        }
        const int rc = diary_test::RunInChild([&] {
            if (c.unprivileged && !diary_test::DropRoot()) {
                return kCannotRun;
            }
            // A delete that hangs ends the child: the test fails, not the run.
            alarm(20);
            // Qt's own trash moved a file into files/ of the working folder.
            CHILD_CHECK(chdir(QFile::encodeName(work).constData()) == 0);
            EntryStore local(diaryFolder);
            EntryList list;
            CHILD_CHECK(local.ScanEntries(list) == 1);
            const DeleteResult deleted = local.DeleteEntry(list, 0);
            CHILD_CHECK(deleted.ok);
            CHILD_CHECK(!deleted.deleted.Trashed());
            CHILD_CHECK(deleted.deleted.bytesKept);
            CHILD_CHECK(deleted.note.contains(QStringLiteral("ごみ箱に移さずに削除しました")));
            CHILD_CHECK(deleted.note.contains(QString::fromUtf8(c.reason)));
            CHILD_CHECK(RawNames(diaryFolder).empty());
            CHILD_CHECK(RawNames(work).empty());
            CHILD_CHECK(RawNames(elsewhere + QStringLiteral("/files")).empty());
            const RestoreResult restored = local.RestoreEntry(deleted.deleted);
            CHILD_CHECK(restored.ok);
            CHILD_CHECK(ReadAll(entry) == content);
            // With the mode the file had, not the umask's.
            struct stat st {};
            CHILD_CHECK(stat(QFile::encodeName(entry).constData(), &st) == 0);
            CHILD_CHECK((st.st_mode & 07777) == 0640);
            return 0;
        });
        ASSERT_NE(rc, kCannotRun);
        EXPECT_EQ(rc, 0) << "-1: the delete hung, or the child was killed";
        // Nothing went anywhere but back into the diary.
        EXPECT_TRUE(RawNames(work).empty());
        for (const std::string& name : RawNames(elsewhere)) {
            EXPECT_TRUE(RawNames(elsewhere + u'/' + QString::fromStdString(name)).empty()) << name;
        }
        chmod(QFile::encodeName(data + QStringLiteral("/Trash/info")).constData(), 0700);
        chmod(QFile::encodeName(data + QStringLiteral("/Trash/files")).constData(), 0700);
    }
}

// A name the trash holds already, as a file or only as an information file,
// is never reused: the entry takes the next free one, and a trash that has
// every name the delete tries is one that cannot take it.
TEST_F(EntryUndoTest, TheTrashNeverReusesANameItHolds) {
    const QString own = QStringLiteral("20030514210709.drf");
    struct Case {
        const char* what;
        QStringList files;  // already in files/
        QStringList infos;  // already in info/ (without .trashinfo)
        QString trashedAs;  // empty: removed outright
    };
    QStringList every;
    for (int n = 1; n <= 100; ++n) {
        every << (n == 1 ? own : QStringLiteral("20030514210709.%1.drf").arg(n));
    }
    const Case cases[] = {
        {"free", {}, {}, own},
        {"a file of that name", {own}, {own}, QStringLiteral("20030514210709.2.drf")},
        {"a file without information", {own}, {}, QStringLiteral("20030514210709.2.drf")},
        {"information without a file",
         {},
         {own, QStringLiteral("20030514210709.2.drf")},
         QStringLiteral("20030514210709.3.drf")},
        {"every name taken", {}, every, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home_.DataPath() + QStringLiteral("/Trash")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home_.TrashFiles()));
        ASSERT_TRUE(QDir().mkpath(home_.TrashInfo()));
        for (const QString& name : c.files) {
            ASSERT_TRUE(WriteRaw(home_.TrashFiles() + u'/' + name, "前の\r\n"));
        }
        for (const QString& name : c.infos) {
            ASSERT_TRUE(WriteRaw(home_.TrashInfo() + u'/' + name + QStringLiteral(".trashinfo"),
                                 "[Trash Info]\n"));
        }
        const Names filesBefore = RawNames(home_.TrashFiles());
        const Names infosBefore = RawNames(home_.TrashInfo());
        Put(own, "消す\r\n");
        const DeleteResult deleted = Delete(0);
        ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
        EXPECT_TRUE(RawNames(diary_.Path()).empty());
        if (c.trashedAs.isEmpty()) {
            EXPECT_FALSE(deleted.deleted.Trashed());
            EXPECT_TRUE(deleted.note.contains(QStringLiteral("同じ名前のファイルが多すぎます")))
                << deleted.note.toStdString();
            EXPECT_EQ(RawNames(home_.TrashFiles()), filesBefore);
            EXPECT_EQ(RawNames(home_.TrashInfo()), infosBefore);
        } else {
            ASSERT_TRUE(deleted.deleted.Trashed());
            EXPECT_TRUE(deleted.note.isEmpty()) << deleted.note.toStdString();
            EXPECT_EQ(deleted.deleted.trashedPath, home_.TrashFiles() + u'/' + c.trashedAs);
            EXPECT_EQ(deleted.deleted.trashInfoPath,
                      home_.TrashInfo() + u'/' + c.trashedAs + QStringLiteral(".trashinfo"));
            EXPECT_EQ(ReadAll(deleted.deleted.trashedPath), QByteArray("消す\r\n"));
            EXPECT_TRUE(ReadAll(deleted.deleted.trashInfoPath).startsWith("[Trash Info]\nPath="));
            for (const QString& name : c.files) {
                EXPECT_EQ(ReadAll(home_.TrashFiles() + u'/' + name), QByteArray("前の\r\n"));
            }
        }
        const RestoreResult restored = store_.RestoreEntry(deleted.deleted);
        ASSERT_TRUE(restored.ok) << restored.error.toStdString();
        EXPECT_EQ(ReadAll(diary_.File(own)), QByteArray("消す\r\n"));
        EXPECT_EQ(RawNames(home_.TrashFiles()), filesBefore);
        EXPECT_EQ(RawNames(home_.TrashInfo()), infosBefore);
        ASSERT_TRUE(QFile::remove(diary_.File(own)));
    }
}
