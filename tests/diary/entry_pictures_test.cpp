// An entry's pictures: copied in whole or not at all, refused with a reason,
// staged before the first save, kept in the history when removed, and taken
// to the trash and back with their entry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "diary/files/safe_write.h"
#include "diary/store/entry_pictures.h"
#include "diary/store/entry_store.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::kCannotRun;
using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::TempFolder;
using diary_test::WriteRaw;

using Names = std::vector<std::string>;

// The windows' check: Qt's image plugins read it.
bool Readable(const QString& path) {
    // canRead only asks whether a Qt image handler takes the data, without decoding the picture. A
    // PNG with other bytes after its end therefore passes, which the large files in the tests
    // below rely on.
    QImageReader reader(path);
    return reader.canRead();
}

// Encodes a 4 by 3 image of one colour in memory. Another colour gives other bytes, so a test can
// tell by comparing contents which of two pictures ended up under a name.
QByteArray SmallPng(QRgb colour = qRgb(200, 40, 40)) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A home of the test's own, so that deletes land in a trash of its own.
class ScopedHome {
  public:
    // The old values are read in the initialiser list, before the body overwrites them. dir_ is
    // declared first, so its path already exists when the two variables are pointed into it.
    ScopedHome() : home_(qgetenv("HOME")), data_(qgetenv("XDG_DATA_HOME")) {
        qputenv("HOME", QFile::encodeName(dir_.Path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(DataPath()));
    }
    // The destructor's body runs before the members are destroyed, so the environment stops
    // pointing into dir_ before that folder goes.
    ~ScopedHome() {
        qputenv("HOME", home_);
        qputenv("XDG_DATA_HOME", data_);
    }
    QString DataPath() const { return dir_.Path() + QStringLiteral("/.local/share"); }
    QString TrashFiles() const { return DataPath() + QStringLiteral("/Trash/files"); }

  private:
    TempFolder dir_;
    QByteArray home_;
    QByteArray data_;
};

// gtest builds a new fixture for each test, so no test sees another's diary, trash or history.
// Members are built in the order they are declared: the home is switched first, and pictures_
// comes last because it needs diary_'s path.
class EntryPicturesTest : public ::testing::Test {
  protected:
    // Leaves exactly one entry on disk and no picture folder. The tests that scan the diary count
    // on that single entry, at index 0 of the list.
    void SetUp() override {
        ASSERT_TRUE(diary_.Valid() && outside_.Valid());
        ASSERT_TRUE(WriteRaw(diary_.File(kEntry), "題\r\n本文\r\n"));
    }
    // Writes a source file outside the diary and returns its path. The check is an EXPECT because
    // gtest's ASSERT macros return without a value and cannot be used in a function that returns
    // one.
    QString Outside(const QString& name, const QByteArray& bytes) const {
        const QString path = outside_.File(name);
        EXPECT_TRUE(WriteRaw(path, bytes));
        return path;
    }
    // The folder's name is written out, not asked of PictureFolderName, so a change to the naming
    // rule makes these tests fail instead of moving along with it.
    QString Pictures() const { return diary_.File(QStringLiteral("20260102030405.files")); }

    static inline const QString kEntry = QStringLiteral("20260102030405.drf");
    ScopedHome home_;
    TempFolder diary_;
    TempFolder outside_;
    // The same name as kEntry, given as bytes. The two must stay equal, or the pictures would
    // belong to another entry than the one SetUp writes.
    EntryPictures pictures_{diary_.Path(), "20260102030405.drf"};
};

TEST(PictureNames, FolderKeyAndAllowedNames) {
    EXPECT_EQ(PictureFolderName("20260102030405.drf"), "20260102030405.files");
    // Both endings are dropped whole, so an entry has the same picture folder whether its name
    // ends in .drf or .drf.gpg.
    EXPECT_EQ(PictureFolderName("20260102030405.drf.gpg"), "20260102030405.files");
    // The key joins the folder's name and the picture's with an @. Pictures of the same name in
    // two entries thus have separate versions in the history.
    EXPECT_EQ(PictureHistoryKey("a.drf", "b.jpg"), "a.files@b.jpg");
    EXPECT_TRUE(IsPictureHistoryKey("a.files@b.jpg"));
    EXPECT_FALSE(IsPictureHistoryKey("20260102030405.drf"));
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"photo.jpg", true}, {"写真 1.png", true}, {"a..b.png", false},  {"..", false},
        {".hidden", false},  {"a/b.png", false},   {"a\nb.png", false},  {"a\rb.png", false},
        {"", false},         {"tab\t.png", false}, {"x.sync.png", true},
    };
    // Spaces, kanji and single dots inside a name pass. A leading dot, two dots in a row, a slash,
    // a control character or an empty name is refused.
    for (const auto& c : cases) {
        EXPECT_EQ(PictureNameAllowed(QByteArray(c.name)), c.allowed) << c.name;
    }
}

TEST_F(EntryPicturesTest, AttachCopiesTheFileWholeUnderItsOwnNameThenAFreeOne) {
    const QByteArray red = SmallPng();
    const QByteArray blue = SmallPng(qRgb(0, 0, 200));
    const QString source = Outside(QStringLiteral("旅.png"), red);
    const PictureAttach first = pictures_.Attach(source, Readable);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(QFile::decodeName(first.fileName), QStringLiteral("旅.png"));
    // Another folder's picture of the same name.
    outside_.MakeFolder(QStringLiteral("other"));
    // The name is taken in the picture folder, so a number goes in before the extension: 旅.png
    // becomes 旅-2.png, and the first picture is not overwritten.
    const PictureAttach second =
        pictures_.Attach(Outside(QStringLiteral("other/旅.png"), blue), Readable);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(QFile::decodeName(second.fileName), QStringLiteral("旅-2.png"));

    // Copies, never links: the source is untouched and another file.
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(stat(QFile::encodeName(source).constData(), &a), 0);
    ASSERT_EQ(stat(QFile::encodeName(Pictures() + QStringLiteral("/旅.png")).constData(), &b), 0);
    // stat follows symbolic links and a hard link shares its inode, so either kind of link would
    // show the source's own inode number here.
    EXPECT_NE(a.st_ino, b.st_ino);
    // The mask drops the file type bits from st_mode; what is left says that only the owner may
    // read and write the copy.
    EXPECT_EQ(b.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadAll(Pictures() + QStringLiteral("/旅-2.png")), blue);
    EXPECT_EQ(ReadAll(source), red);
    // Nothing hidden is left, and the listing of the diary is as it was.
    EXPECT_EQ(RawNames(Pictures()), (Names{"旅-2.png", "旅.png"}));
    const QList<EntryPicture> listed = pictures_.List();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].size, red.size());
    EntryStore store(diary_.Path());
    EXPECT_EQ(store.ReadListing(), QStringList{kEntry});
}

TEST_F(EntryPicturesTest, RefusedFilesAddNothingAndSayWhy) {
    const QString fifo = outside_.File(QStringLiteral("pipe.png"));
    // Nothing ever writes to this pipe. An ordinary blocking open for reading would wait for a
    // writer without end, so a refusal must come without such a wait.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = Outside(QStringLiteral("huge.png"), SmallPng());
    // Lengthens the file to one byte past the limit. It still begins with a whole PNG, so the size
    // is the only ground for refusing it, and the added part is a hole that need not take up disk
    // space.
    ASSERT_EQ(truncate(QFile::encodeName(huge).constData(), kPictureSizeLimit + 1), 0);
    const struct {
        QString source;
        QString says;
    } cases[] = {
        {Outside(QStringLiteral("notes.png"), "not an image at all"),
         QStringLiteral("読める画像ではありません")},
        {fifo, QStringLiteral("ふつうのファイルではありません")},
        {QStringLiteral("/dev/null"), QStringLiteral("ふつうのファイルではありません")},
        {huge, QStringLiteral("大きすぎます")},
        {Outside(QStringLiteral("a\nb.png"), SmallPng()), QStringLiteral("は使えません")},
        {Outside(QStringLiteral(".hidden.png"), SmallPng()), QStringLiteral("は使えません")},
        {Outside(QStringLiteral("a..b.png"), SmallPng()), QStringLiteral("は使えません")},
        {outside_.File(QStringLiteral("missing.png")), QStringLiteral("を開けません")},
    };
    // Each message must carry both the common opening sentence and the reason for this file, so a
    // refusal for the wrong reason fails too.
    for (const auto& c : cases) {
        const PictureAttach result = pictures_.Attach(c.source, Readable);
        EXPECT_FALSE(result.ok) << c.source.toStdString();
        EXPECT_TRUE(result.error.contains(c.says)) << result.error.toStdString();
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("写真を添えられませんでした。")));
    }
    // Count passes over hidden temporaries, so it alone could miss a half-made copy. The raw
    // listing would show one.
    EXPECT_TRUE(RawNames(Pictures()).empty());
    EXPECT_EQ(pictures_.Count(), 0);
}

TEST_F(EntryPicturesTest, APictureFolderThatIsALinkIsNeverWrittenThrough) {
    const QString elsewhere = outside_.MakeFolder(QStringLiteral("elsewhere"));
    // The link takes the folder's name before anything is attached, so Attach finds it where it
    // would otherwise make a folder.
    ASSERT_EQ(symlink(QFile::encodeName(elsewhere).constData(),
                      QFile::encodeName(Pictures()).constData()),
              0);
    const PictureAttach result =
        pictures_.Attach(Outside(QStringLiteral("a.png"), SmallPng()), Readable);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("リンク"))) << result.error.toStdString();
    EXPECT_TRUE(RawNames(elsewhere).empty());
    EXPECT_TRUE(pictures_.List().isEmpty());
}

TEST_F(EntryPicturesTest, AFullDiskLeavesNothingHalfWritten) {
    const QByteArray big(256 * 1024, 'x');
    const QByteArray png = SmallPng() + big;  // readable: PNG ignores what follows
    // Written before the full disk is set up and outside the diary, so that only the copy into the
    // diary can run out of space.
    const QString source = Outside(QStringLiteral("big.png"), png);
    // The checks inside run in a child, where a failed EXPECT would not reach this process.
    // CHILD_CHECK and the returned number carry the outcome back: 0 when all went well, kCannotRun
    // when the disk could not be set up.
    const int rc = diary_test::RunOnFullDisk(diary_.Path(), [&] {
        const EntryPictures onFull(diary_.Path(), "20260102030405.drf");
        const PictureAttach result = onFull.Attach(source, Readable);
        CHILD_CHECK(!result.ok);
        CHILD_CHECK(result.error.contains(QStringLiteral("ディスクの空き容量が足りません")));
        const QString folder = diary_.File(QStringLiteral("20260102030405.files"));
        CHILD_CHECK(RawNames(folder).empty());
        return 0;
    });
    if (rc == kCannotRun) {
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(rc, 0);
}

TEST_F(EntryPicturesTest, PastedBytesAreCheckedAndKept) {
    const QByteArray png = SmallPng();
    const PictureAttach pasted = pictures_.AttachBytes("貼り付け.png", png, Readable);
    ASSERT_TRUE(pasted.ok) << pasted.error.toStdString();
    EXPECT_EQ(ReadAll(Pictures() + QStringLiteral("/貼り付け.png")), png);
    // Pasted bytes go through the same readability check as files. The count of 1 after it shows
    // that the refused paste added no picture.
    EXPECT_FALSE(pictures_.AttachBytes("x.png", "garbage", Readable).ok);
    EXPECT_EQ(pictures_.Count(), 1);
}

TEST_F(EntryPicturesTest, StagedPicturesMoveInWithTheSaveAndLeftOnesAreSwept) {
    // A staging folder needs only the diary's path, as an unsaved entry has no file name yet. The
    // name is given later, to MoveInto.
    const EntryPictures staged = EntryPictures::Staging(diary_.Path());
    ASSERT_TRUE(staged.IsStaging());
    ASSERT_TRUE(staged.Attach(Outside(QStringLiteral("a.png"), SmallPng()), Readable).ok);
    ASSERT_TRUE(staged.FolderPath().contains(QStringLiteral("/.penlark-staging/")));
    EXPECT_EQ(staged.Count(), 1);
    // A staging picture taken off is only hidden, so that it can come back,
    // and goes nowhere with the save.
    EntryStore store(diary_.Path());
    ASSERT_TRUE(staged.Attach(Outside(QStringLiteral("b.png"), SmallPng()), Readable).ok);
    const PictureRemove off = staged.Remove("b.png", store.History());
    ASSERT_TRUE(off.ok) << off.error.toStdString();
    EXPECT_EQ(staged.Count(), 1);
    ASSERT_TRUE(staged.Restore(off.removed, store.History()).ok);
    EXPECT_EQ(staged.Count(), 2);
    // Taken off a second time, so that a hidden b.png is in the staging folder when the save
    // comes. Only a.png may arrive in the entry's folder.
    ASSERT_TRUE(staged.Remove("b.png", store.History()).ok);
    // Its own running writer's folder is never swept, however old.
    EXPECT_EQ(RemoveStaleStaging(diary_.Path(), 0, time(nullptr) + 10), 0);
    // MoveInto returns the error's text, so an empty string means success. The staging folder is
    // gone afterwards.
    EXPECT_EQ(staged.MoveInto("20260102030405.drf"), QString());
    EXPECT_EQ(RawNames(Pictures()), Names{"a.png"});
    EXPECT_FALSE(QFileInfo::exists(staged.FolderPath()));

    // One a killed writer left (a process id that no longer runs), and one
    // of another computer, old.
    const QString top = diary_.File(QStringLiteral(".penlark-staging"));
    // The name holds the computer's tag, a process id and a random part. 999999999 is above the
    // highest process id Linux gives out, so no running process can have it.
    const QByteArray gone = ".penlark-staging-" + ThisComputerTag() + "-999999999-0123456789abcdef";
    // Process 1 runs on this computer too, but the tag is another's, so the id says nothing here
    // and age alone decides.
    const QByteArray other = ".penlark-staging-000000000000-1-0123456789abcdef";
    for (const QByteArray& name : {gone, other}) {
        const QString folder = top + u'/' + QFile::decodeName(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(WriteRaw(folder + QStringLiteral("/p.png"), SmallPng()));
    }
    const qint64 now = time(nullptr);
    // Both folders were made a moment ago, far under the 3600 second limit. Only the dead writer's
    // goes, as its process is known to be gone; the other computer's waits until the clock is
    // moved on by 7200 seconds.
    EXPECT_EQ(RemoveStaleStaging(diary_.Path(), 3600, now), 1);
    EXPECT_EQ(RawNames(top), Names{other.toStdString()});
    EXPECT_EQ(RemoveStaleStaging(diary_.Path(), 3600, now + 7200), 1);
    EXPECT_TRUE(RawNames(top).empty());
}

// A start looks into no entry's picture folder: what a killed attach left
// goes when its folder is next read (the card's count, the preview).
TEST_F(EntryPicturesTest, AKilledAttachsTemporaryIsSweptWhenItsFolderIsRead) {
    ASSERT_TRUE(pictures_.Attach(Outside(QStringLiteral("a.png"), SmallPng()), Readable).ok);
    // A killed attach's hidden copy (its process no longer runs), and a
    // running one's, which stays.
    const QByteArray gone = ".penlark-" + ThisComputerTag() + "-999999999-0123456789abcdef.tmp";
    // Made by this very process, so the process id in the name is a running one and reading the
    // folder must leave the file alone.
    const QByteArray running = TemporaryName(".penlark-");
    for (const QByteArray& name : {gone, running}) {
        ASSERT_TRUE(WriteRaw(Pictures() + u'/' + QFile::decodeName(name), "half a picture"));
    }
    {
        // The block ends the store's life before the folder is looked at. Otherwise the scan's
        // thread might still be at work, and the three names found would prove nothing.
        EntryStore store(diary_.Path());
        store.BeginFirstScan();
        EntryList list;
        EXPECT_EQ(store.ScanEntries(list), 1);
    }  // the start-up scan's thread is joined with the store
    EXPECT_EQ(RawNames(Pictures()).size(), 3u);
    // Count does the sweeping as it reads: the dead process's file is deleted, the running one's
    // is passed over, and neither is counted as a picture.
    EXPECT_EQ(pictures_.Count(), 1);
    EXPECT_EQ(RawNames(Pictures()), (Names{running.toStdString(), "a.png"}));
    // The running writer's goes only by age; the picture never does.
    EntryStore store(diary_.Path());
    // Unlike a staging folder, a running writer's temporary does go by age. The limit of 0 and the
    // clock set ahead make it old enough.
    EXPECT_EQ(store.RemoveStaleTemporaries(0, time(nullptr) + 10), 1);
    EXPECT_EQ(RawNames(Pictures()), Names{"a.png"});
}

TEST_F(EntryPicturesTest, RemovalIsKeptInTheHistoryAndUndone) {
    EntryStore store(diary_.Path());
    const QByteArray png = SmallPng();
    ASSERT_TRUE(pictures_.Attach(Outside(QStringLiteral("a.png"), png), Readable).ok);
    // Remove puts the picture's bytes into the history and hands back what Restore needs to undo
    // it. Keep removed.removed until then.
    const PictureRemove removed = pictures_.Remove("a.png", store.History());
    ASSERT_TRUE(removed.ok) << removed.error.toStdString();
    EXPECT_TRUE(pictures_.List().isEmpty());
    const QList<HistoryVersion> versions = store.History().Versions("20260102030405.files@a.png");
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(store.History().ReadVersion(versions.first()), png);
    // A picture's versions are no deleted entry.
    EXPECT_TRUE(store.History().DeletedEntries().isEmpty());

    const PictureAttach back = pictures_.Restore(removed.removed, store.History());
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(ReadAll(Pictures() + QStringLiteral("/a.png")), png);
    // A name that is not in the folder is reported as a failure, not passed over as already
    // removed.
    EXPECT_FALSE(pictures_.Remove("missing.png", store.History()).ok);
}

TEST_F(EntryPicturesTest, ADeletedEntryTakesItsPicturesAlongAndUndoBringsThemBack) {
    const QByteArray png = SmallPng();
    ASSERT_TRUE(pictures_.Attach(Outside(QStringLiteral("a.png"), png), Readable).ok);
    EntryStore store(diary_.Path());
    EntryList list;
    ASSERT_EQ(store.ScanEntries(list), 1);
    // DeleteEntry takes an index into the scanned list, so the list must be fresh. That is why it
    // is scanned again before the second delete.
    const DeleteResult deleted = store.DeleteEntry(list, 0);
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    EXPECT_TRUE(RawNames(diary_.Path()).empty());
    const DeletedPictures& taken = deleted.deleted.pictures;
    // The pictures are kept twice: as versions in the history, and as a whole folder in the trash.
    // Undo can work from either.
    ASSERT_EQ(taken.kept.size(), 1);
    ASSERT_FALSE(taken.trashedPath.isEmpty());
    EXPECT_EQ(ReadAll(taken.trashedPath + QStringLiteral("/a.png")), png);
    EXPECT_EQ(store.History().Versions("20260102030405.files@a.png").size(), 1);

    const RestoreResult restored = store.RestoreEntry(deleted.deleted);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(ReadAll(Pictures() + QStringLiteral("/a.png")), png);
    // The folder left the trash, so this undo moved it back and did not rebuild it from the
    // history.
    EXPECT_FALSE(QFileInfo::exists(taken.trashedPath));

    // Emptied from the trash meanwhile: the history brings them back.
    ASSERT_EQ(store.ScanEntries(list), 1);
    const DeleteResult again = store.DeleteEntry(list, 0);
    ASSERT_TRUE(again.ok);
    // With the trashed folder gone, the kept versions are the only source left for the undo.
    ASSERT_TRUE(QDir(again.deleted.pictures.trashedPath).removeRecursively());
    ASSERT_TRUE(store.RestoreEntry(again.deleted).ok);
    EXPECT_EQ(ReadAll(Pictures() + QStringLiteral("/a.png")), png);
}

TEST_F(EntryPicturesTest, AnEntryRestoredFromItsHistoryGetsItsPicturesBack) {
    const QByteArray png = SmallPng();
    ASSERT_TRUE(pictures_.Attach(Outside(QStringLiteral("a.png"), png), Readable).ok);
    ASSERT_TRUE(
        pictures_.Attach(Outside(QStringLiteral("b.png"), SmallPng(qRgb(9, 9, 9))), Readable).ok);
    EntryStore store(diary_.Path());
    EntryList list;
    ASSERT_EQ(store.ScanEntries(list), 1);
    const DeleteResult deleted = store.DeleteEntry(list, 0);
    ASSERT_TRUE(deleted.ok);
    // Emptied from the trash: only the history holds them now.
    ASSERT_TRUE(QDir(deleted.deleted.pictures.trashedPath).removeRecursively());
    const QList<HistoryVersion> versions = store.History().Versions("20260102030405.drf");
    ASSERT_EQ(versions.size(), 1);
    // Only the entry's name and a version id are passed, not the result of the delete. The
    // pictures have to be found in the history through the entry's name.
    const RestoreResult restored = store.RestoreVersion(kEntry, versions.first().id);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(restored.fileName, kEntry);
    EXPECT_EQ(RawNames(Pictures()), (Names{"a.png", "b.png"}));
    EXPECT_EQ(ReadAll(Pictures() + QStringLiteral("/a.png")), png);
}

TEST_F(EntryPicturesTest, ASyncToolsConflictCopyIsRecognised) {
    // No picture is attached in this test, so the folder has to be made by hand.
    ASSERT_TRUE(QDir().mkpath(Pictures()));
    ASSERT_TRUE(WriteRaw(Pictures() + QStringLiteral("/a.png"), SmallPng()));
    // Taking out the part from .sync-conflict- up to the extension leaves a.png, the picture this
    // is a copy of.
    ASSERT_TRUE(
        WriteRaw(Pictures() + QStringLiteral("/a.sync-conflict-20260103-101112-ABCDEFG.png"),
                 SmallPng(qRgb(1, 2, 3))));
    // A hidden file is not listed as a picture, so the list has two items although the folder was
    // given three files.
    ASSERT_TRUE(WriteRaw(Pictures() + QStringLiteral("/.penlark-x.tmp"), "left"));
    const QList<EntryPicture> listed = pictures_.List();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_FALSE(listed[0].IsConflictCopy());
    EXPECT_EQ(listed[1].conflictOf, "a.png");
}

// Each way of resolving a picture's conflict copy, as an entry's: what stays
// at the picture's name, and what the picture's history then holds.
TEST_F(EntryPicturesTest, APicturesConflictCopyIsResolvedAsAnEntrysIs) {
    const QByteArray picture = SmallPng();
    const QByteArray copy = SmallPng(qRgb(1, 2, 3));
    const QByteArray copyName = "a.sync-conflict-20260103-101112-ABCDEFG.png";
    // Whichever picture loses its place goes to the history: the copy when the picture is kept,
    // the picture when the copy is. Keeping both replaces nothing, so the copy becomes a-2.png and
    // the history stays empty.
    const struct {
        EntryPictures::Keep keep;
        Names names;
        QByteArray atName;
        QByteArray kept;  // the version the history holds, empty for none
    } cases[] = {
        {EntryPictures::Keep::Picture, {"a.png"}, picture, copy},
        {EntryPictures::Keep::Copy, {"a.png"}, copy, picture},
        {EntryPictures::Keep::Both, {"a-2.png", "a.png"}, picture, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.keep));
        // All three rounds share one diary, so the folder and the history are cleared first. A
        // version left by the round before would spoil the count below.
        QDir(Pictures()).removeRecursively();
        QDir(diary_.File(QStringLiteral(".penlark-history"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Pictures()));
        ASSERT_TRUE(WriteRaw(Pictures() + QStringLiteral("/a.png"), picture));
        ASSERT_TRUE(WriteRaw(Pictures() + u'/' + QString::fromLatin1(copyName), copy));
        EntryStore store(diary_.Path());
        const PictureAttach resolved = pictures_.ResolveCopy(copyName, c.keep, store.History());
        ASSERT_TRUE(resolved.ok) << resolved.error.toStdString();
        EXPECT_EQ(RawNames(Pictures()), c.names);
        EXPECT_EQ(ReadAll(Pictures() + QStringLiteral("/a.png")), c.atName);
        const QList<HistoryVersion> versions =
            store.History().Versions("20260102030405.files@a.png");
        ASSERT_EQ(versions.size(), c.kept.isEmpty() ? 0 : 1);
        if (!c.kept.isEmpty()) {
            EXPECT_EQ(store.History().ReadVersion(versions.first()), c.kept);
        }
    }
    EntryStore store(diary_.Path());
    // a.png is a plain picture and no conflict copy, so there is nothing to resolve and the call
    // must fail.
    EXPECT_FALSE(pictures_.ResolveCopy("a.png", EntryPictures::Keep::Copy, store.History()).ok);
}

}  // namespace
