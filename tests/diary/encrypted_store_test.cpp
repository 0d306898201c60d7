// The entry store on an encrypted diary: NAME.drf.gpg files listed as
// NAME.drf, read through the key the store is given, written sealed.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "diary/crypto/crypto_error.h"
#include "diary/crypto/diary_key.h"
#include "diary/crypto/key_share.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/clock.h"
#include "diary/files/folder_stream.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/entry_list.h"
#include "diary/listing/listing_index.h"
#include "diary/store/entry_pictures.h"
#include "diary/store/entry_store.h"
#include "diary/store/picture_seal.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::Sjis;
using diary_test::TempFolder;
using diary_test::WriteRaw;

// Text outside ASCII with a space in it, so the passphrase is also tried as multibyte input.
// Generating and unlocking must use the same bytes.
const QByteArray kPassphrase = "川沿いの道 2026";

// Each key pair costs two derivations at the full count: the suite makes
// its two once, and unlocks the diary's once.
class EncryptedStoreTest : public ::testing::Test {
  protected:
    // Googletest runs this once before the suite's first test. If loading or unlocking fails,
    // unlocked_ stays null, and SetUp then stops each test before its body can dereference it.
    static void SetUpTestSuite() {
        keyFile_ = new QByteArray(OpenPgpContext::GenerateKeyFile(kPassphrase));
        otherKeyFile_ = new QByteArray(OpenPgpContext::GenerateKeyFile("another diary"));
        auto key = std::make_shared<OpenPgpContext>();
        // The key has to be loaded before there is anything to unlock, and the && keeps that
        // order.
        if (key->LoadKeyFile(*keyFile_) == CryptoError::None &&
            key->Unlock(kPassphrase) == CryptoError::None) {
            unlocked_ = new std::shared_ptr<const OpenPgpContext>(std::move(key));
        }
    }
    // Deleting unlocked_ drops the suite's own reference to the key. It may still be null after a
    // failed set-up, which delete accepts.
    static void TearDownTestSuite() {
        delete keyFile_;
        delete otherKeyFile_;
        delete unlocked_;
    }

    // The key file is in the folder before a test body makes its EntryStore, so the store meets an
    // encrypted diary from the start.
    void SetUp() override {
        ASSERT_TRUE(unlocked_);
        ASSERT_TRUE(WriteRaw(folder_.File(kDiaryKeyFileName), *keyFile_));
    }

    QString Path(const QString& name) const { return folder_.File(name); }

    // A message to the diary's key, as another program would write it.
    static QByteArray Sealed(const QString& text) {
        // A failed EXPECT marks the test as failed but does not stop it, so the caller goes on
        // with whatever message holds.
        QByteArray message;
        EXPECT_EQ((*unlocked_)->Encrypt(Sjis(text), &message), CryptoError::None);
        return message;
    }
    // Decrypts with the suite's key directly, past the store, so what a store wrote is judged
    // without relying on the store's own reading.
    static QByteArray Opened(const QByteArray& message) {
        QByteArray plain;
        EXPECT_EQ((*unlocked_)->Decrypt(message, &plain), CryptoError::None);
        return plain;
    }

    // Static because googletest builds a new fixture object for each test, while the keys must
    // outlast them all. folder_ is an ordinary member for the opposite reason: each test gets a
    // folder of its own.
    static QByteArray* keyFile_;
    static QByteArray* otherKeyFile_;
    static std::shared_ptr<const OpenPgpContext>* unlocked_;
    TempFolder folder_;
};

QByteArray* EncryptedStoreTest::keyFile_ = nullptr;
QByteArray* EncryptedStoreTest::otherKeyFile_ = nullptr;
std::shared_ptr<const OpenPgpContext>* EncryptedStoreTest::unlocked_ = nullptr;

TEST_F(EncryptedStoreTest, NewEntriesAreMessagesListedUnderTheirPlainNames) {
    EntryStore store(folder_.Path());
    EXPECT_TRUE(store.Encrypted());
    // No passphrase is needed to write.
    const WriteResult written =
        store.WriteEntryAt(QDateTime({2026, 3, 1}, {7, 30}), QStringLiteral("朝の散歩"),
                           QStringLiteral("桜が咲いていた。"));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(written.fileName, QStringLiteral("20260301073000.drf"));
    // One entry has two names: callers and the listing use 20260301073000.drf, and the disk has
    // the same name with .gpg added. DiskName leads from the first to the second.
    const QByteArray file = ReadAll(Path("20260301073000.drf.gpg"));
    EXPECT_FALSE(QFile::exists(Path("20260301073000.drf")));
    // The character is looked for in the encoding that the decrypted file is compared in below. A
    // search for its UTF-8 bytes could pass even on a plain file.
    EXPECT_FALSE(file.contains(Sjis(QStringLiteral("桜"))));
    // The title is the first line and the body follows. Neither was given with a line end, so both
    // CR LF pairs come from the write.
    EXPECT_EQ(Opened(file), Sjis(QStringLiteral("朝の散歩\r\n桜が咲いていた。\r\n")));
    EXPECT_EQ(store.DiskName(written.fileName), QByteArray("20260301073000.drf.gpg"));
    EXPECT_EQ(store.ReadListing(), QStringList{QStringLiteral("20260301073000.drf")});

    // Locked: the date shows, the title and the text cannot be read, and
    // say so rather than read as an empty entry.
    EntryList list;
    ASSERT_EQ(store.ScanEntries(list), 1);
    EXPECT_EQ(list.DateAt(0), QStringLiteral("2026/03/01 07:30"));
    EXPECT_TRUE(list.TitleAt(0).isEmpty());
    EXPECT_EQ(list.TitleErrorAt(0), CryptoError::Locked);
    const OpenedEntry locked = store.OpenEntry(written.fileName);
    EXPECT_EQ(locked.error, CryptoError::Locked);
    EXPECT_TRUE(store.OpenFailure(written.fileName, locked).contains("20260301073000.drf.gpg"));

    // Giving the key is followed by another scan, because the titles in the list are those its
    // last scan read. ReadEntryTitle and ReadEntryBody are asked of the store itself.
    store.UseDiaryKey(*unlocked_);
    ASSERT_EQ(store.ScanEntries(list), 1);
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("朝の散歩"));
    EXPECT_EQ(list.TitleErrorAt(0), CryptoError::None);
    EXPECT_EQ(store.ReadEntryTitle(written.fileName), QStringLiteral("朝の散歩"));
    EXPECT_EQ(store.ReadEntryBody(written.fileName), QStringLiteral("桜が咲いていた。\r\n"));

    // Forgotten again: back to dates only.
    store.UseDiaryKey(nullptr);
    ASSERT_EQ(store.ScanEntries(list), 1);
    EXPECT_EQ(list.TitleErrorAt(0), CryptoError::Locked);
    // This call returns bytes only, so a locked entry looks the same as an empty one. OpenEntry is
    // the call that carries the reason.
    EXPECT_TRUE(store.ReadEntryBytes(written.fileName).isEmpty());
}

TEST_F(EncryptedStoreTest, PicturesAreSealedAsTheyAreAttachedAndReadInMemory) {
    EntryStore store(folder_.Path());
    ASSERT_TRUE(store
                    .WriteEntryAt(QDateTime({2026, 3, 1}, {7, 30}), QStringLiteral("写真"),
                                  QStringLiteral("本文"))
                    .ok);
    // What the check is given must hold the picture itself; a PNG's
    // signature stands for Qt's image plugins here.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p');
    QStringList checked;
    // Compares the complete content, so a check that was handed the sealed bytes would refuse the
    // picture. The paths are recorded to see afterwards where the content was offered from.
    const PictureCheck check = [&](const QString& path) {
        checked.append(path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll() == png;
    };
    // The sources lie outside the diary, so whatever turns up in the entry's picture folder was
    // put there by Attach.
    TempFolder outside;
    ASSERT_TRUE(WriteRaw(outside.File(QStringLiteral("a.png")), png));
    ASSERT_TRUE(WriteRaw(outside.File(QStringLiteral("b.png")), "not a picture"));

    // Takes the name on disk, with .gpg, yet the picture folder checked below is
    // 20260301073000.files, with neither extension left in it.
    EntryPictures pictures(folder_.Path(), store.DiskName(QStringLiteral("20260301073000.drf")));
    // Must come before the first Attach, as it supplies what the pictures are sealed with. The
    // store has no key in use at this point.
    pictures.SealWith(StorePictureSeal(store));
    // No passphrase is needed to attach.
    for (const char* want : {"a.png.gpg", "a-2.png.gpg"}) {
        // The same source is attached twice. The second copy gets -2 before its extension instead
        // of replacing the first, so a.png.gpg is followed by a-2.png.gpg.
        const PictureAttach added = pictures.Attach(outside.File(QStringLiteral("a.png")), check);
        ASSERT_TRUE(added.ok) << added.error.toStdString();
        EXPECT_EQ(added.fileName, QByteArray(want));
    }
    // The check refuses this content, and the folder listing below shows that the refused file
    // left nothing behind.
    EXPECT_FALSE(pictures.Attach(outside.File(QStringLiteral("b.png")), check).ok);
    // The check read the picture from memory, never from the diary.
    for (const QString& path : checked) {
        // On Linux, paths under /proc/self/fd lead to the process's own open descriptors. A path
        // inside the diary here would mean that the plain picture had been written there.
        EXPECT_TRUE(path.startsWith(QStringLiteral("/proc/self/fd/"))) << path.toStdString();
    }
    const QString folder = Path(QStringLiteral("20260301073000.files"));
    // The hyphen sorts before the full stop, which puts a-2.png.gpg first. The list below has the
    // same order, so its index 1 is a.png.
    EXPECT_EQ(RawNames(folder), (std::vector<std::string>{"a-2.png.gpg", "a.png.gpg"}));
    const QByteArray file = ReadAll(folder + QStringLiteral("/a.png.gpg"));
    // Skips the 8 bytes of the signature and looks for 64 bytes of the filling, which would show
    // up if the picture had been stored plain.
    EXPECT_FALSE(file.contains(png.mid(8, 64)));
    EXPECT_EQ(Opened(file), png);

    const QList<EntryPicture> listed = pictures.List();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed[1].sealed);
    EXPECT_EQ(listed[1].ShownName(), QByteArray("a.png"));
    // Locked, a picture cannot be read; unlocked, it is read in memory.
    CryptoError error = CryptoError::None;
    // The bytes come back empty and the reason goes to error. It starts as None, so Locked can
    // only have been set by this call.
    EXPECT_TRUE(ReadPicture(listed[1], store.Sealing(), &error).isEmpty());
    EXPECT_EQ(error, CryptoError::Locked);
    store.UseDiaryKey(*unlocked_);
    EXPECT_EQ(ReadPicture(listed[1], store.Sealing(), &error), png);
    // The variable still held Locked from the call before, so this also shows that a successful
    // read resets it.
    EXPECT_EQ(error, CryptoError::None);
}

TEST_F(EncryptedStoreTest, ReplaceKeepsAnEncryptedVersionAndRestoresIt) {
    ASSERT_TRUE(WriteRaw(Path("20260102030405.drf.gpg"), Sealed(QStringLiteral("前\r\n一\r\n"))));
    EntryStore store(folder_.Path());
    store.UseDiaryKey(*unlocked_);
    EntryList list;
    ASSERT_EQ(store.ScanEntries(list), 1);
    bool changed = false;
    // The scan above has to come first: both the name and the stamp handed over are those the list
    // recorded for the entry.
    const WriteResult replaced = store.ReplaceEntry(
        list.NameAt(0), Sjis(QStringLiteral("後\r\n二\r\n")), list.StampAt(0), &changed);
    ASSERT_TRUE(replaced.ok) << replaced.error.toStdString();
    EXPECT_EQ(Opened(ReadAll(Path("20260102030405.drf.gpg"))),
              Sjis(QStringLiteral("後\r\n二\r\n")));

    // The history is asked by the name on disk, so the listed name goes through DiskName first.
    const QList<HistoryVersion> versions = store.History().Versions(store.DiskName(list.NameAt(0)));
    ASSERT_EQ(versions.size(), 1);
    // The version is the replaced file itself: a message, never plain.
    const QByteArray kept = store.History().ReadVersion(versions.front());
    EXPECT_FALSE(kept.contains(Sjis(QStringLiteral("前"))));
    EXPECT_EQ(Opened(kept), Sjis(QStringLiteral("前\r\n一\r\n")));
    EXPECT_EQ(store.History().VersionTitle(versions.front()), QStringLiteral("前"));
    EXPECT_EQ(store.History().OpenVersion(versions.front()).bytes,
              Sjis(QStringLiteral("前\r\n一\r\n")));

    // Restored as it was, not sealed a second time.
    const RestoreResult restored =
        store.RestoreVersion(QStringLiteral("20260102030405.drf"), versions.front().id);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(restored.fileName, QStringLiteral("20260102030405.drf"));
    // Opened decrypts once. Had the restore sealed the kept message again, the result would be
    // another message and not the old text.
    EXPECT_EQ(Opened(ReadAll(Path("20260102030405.drf.gpg"))),
              Sjis(QStringLiteral("前\r\n一\r\n")));

    // Bytes kept as a version (a conflict copy's text) are sealed too.
    const KeepResult keptBytes =
        store.KeepBytesAsVersion(QStringLiteral("20260102030405.drf"), Sjis(QStringLiteral("写")));
    ASSERT_TRUE(keptBytes.Ok());
    // Here plain bytes go in and come back equal through OpenVersion, while the check after it
    // shows that the stored form does not contain them.
    EXPECT_EQ(store.History().OpenVersion(keptBytes.version).bytes, Sjis(QStringLiteral("写")));
    EXPECT_FALSE(
        store.History().ReadVersion(keptBytes.version).contains(Sjis(QStringLiteral("写"))));
}

TEST_F(EncryptedStoreTest, DeleteAndRestoreKeepTheFileEncrypted) {
    ASSERT_TRUE(WriteRaw(Path("20260102030405.drf.gpg"), Sealed(QStringLiteral("消す\r\n"))));
    EntryStore store(folder_.Path());
    store.UseDiaryKey(*unlocked_);
    EntryList list;
    ASSERT_EQ(store.ScanEntries(list), 1);
    const DeleteResult deleted = store.DeleteEntry(list, 0);
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    // The record of the deletion carries the name on disk, and RestoreEntry is given only that
    // record. The entry therefore returns under its .gpg name, though the result reports the
    // listed one.
    EXPECT_EQ(deleted.deleted.diskName, QByteArray("20260102030405.drf.gpg"));
    EXPECT_FALSE(QFile::exists(Path("20260102030405.drf.gpg")));
    const RestoreResult restored = store.RestoreEntry(deleted.deleted);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(restored.fileName, QStringLiteral("20260102030405.drf"));
    EXPECT_EQ(Opened(ReadAll(Path("20260102030405.drf.gpg"))), Sjis(QStringLiteral("消す\r\n")));
}

// Each bad file is named, the others still read, nothing is rewritten.
TEST_F(EncryptedStoreTest, BadFilesAreToldApartAndLeftAlone) {
    const QByteArray good = Sealed(QStringLiteral("よい\r\n"));
    QByteArray altered = good;
    // Flips a single bit ten bytes before the end and keeps the length, so this case differs from
    // the one cut in half: the file is complete but its content no longer holds together.
    altered[altered.size() - 10] = char(altered[altered.size() - 10] ^ 0x40);
    QByteArray toOther;
    OpenPgpContext other;
    // The other key is loaded and not unlocked, which is enough to encrypt to it.
    ASSERT_EQ(other.LoadKeyFile(*otherKeyFile_), CryptoError::None);
    ASSERT_EQ(other.Encrypt(Sjis(QStringLiteral("他人\r\n")), &toOther), CryptoError::None);
    struct Case {
        const char* name;
        QByteArray bytes;
        CryptoError error;
    };
    // The names rise by one second from row to row. The loop over the list relies on that order to
    // find the row of each entry.
    const std::vector<Case> cases = {
        {"20260101000001.drf.gpg", good.left(good.size() / 2), CryptoError::DamagedEntry},
        {"20260101000002.drf.gpg", altered, CryptoError::DamagedEntry},
        {"20260101000003.drf.gpg", toOther, CryptoError::OtherKey},
        {"20260101000004.drf.gpg", Sjis(QStringLiteral("平文\r\n")), CryptoError::DamagedEntry},
        {"20260101000005.drf.gpg", good, CryptoError::None},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteRaw(Path(c.name), c.bytes));
    }
    // A plain entry in an encrypted diary is not listed as one of its entries.
    ASSERT_TRUE(WriteRaw(Path("20260101000006.drf"), Sjis(QStringLiteral("平文\r\n"))));

    EntryStore store(folder_.Path());
    store.UseDiaryKey(*unlocked_);
    EntryList list;
    // All five sealed names are listed, the unreadable ones included. The sixth file is plain and
    // shows up among the strays only.
    ASSERT_EQ(store.ScanEntries(list), int(cases.size()));
    EXPECT_EQ(store.StrayEntries(), QStringList{QStringLiteral("20260101000006.drf")});
    EXPECT_TRUE(
        store.StrayEntryNotice(store.StrayEntries().front()).contains("20260101000006.drf"));
    for (int i = 0; i < list.Count(); ++i) {
        const QString name = list.NameAt(i);
        // The list runs newest first and the rows oldest first, so index 0 belongs to cases[4],
        // the name ending in 05, and index 4 to cases[0].
        const Case& c = cases[cases.size() - 1 - size_t(i)];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.TitleErrorAt(i), c.error);
        const OpenedEntry opened = store.OpenEntry(name);
        EXPECT_EQ(opened.error, c.error);
        if (c.error != CryptoError::None) {
            EXPECT_TRUE(opened.bytes.isEmpty());
            EXPECT_TRUE(store.OpenFailure(name, opened).contains(QString::fromLatin1(c.name)));
        } else {
            EXPECT_EQ(list.TitleAt(i), QStringLiteral("よい"));
        }
        // Compared after the scan and the opening, so a read that repaired, moved or resealed a
        // bad file would show here.
        EXPECT_EQ(ReadAll(Path(c.name)), c.bytes);
    }
}

TEST_F(EncryptedStoreTest, WritesRefuseWithoutAUsableKeyFile) {
    // A damaged key file, one gone after the store was made, and one gone
    // before it (the encryption's mark alone tells the diary's form).
    enum class Key { Damaged, GoneAfter, GoneBefore };
    // Each round has a folder of its own, because the fixture's folder_ already holds a good key
    // file.
    for (const Key key : {Key::Damaged, Key::GoneAfter, Key::GoneBefore}) {
        SCOPED_TRACE(int(key));
        TempFolder folder;
        if (key == Key::GoneBefore) {
            const UniqueFd dir = OpenFolder(QFile::encodeName(folder.Path()));
            // The result is an error number, and 0 means the mark was written. No key file is put
            // in this folder at all.
            ASSERT_EQ(WriteEncryptionMark(dir.Get()), 0);
        } else {
            ASSERT_TRUE(WriteRaw(folder.File(kDiaryKeyFileName),
                                 key == Key::Damaged ? QByteArray("not a key") : *keyFile_));
        }
        // For GoneAfter the store must be made while the key file is still there, which is why the
        // removal comes after this line.
        EntryStore store(folder.Path());
        EXPECT_TRUE(store.Encrypted());
        if (key == Key::GoneAfter) {
            ASSERT_TRUE(QFile::remove(folder.File(kDiaryKeyFileName)));
        }
        const WriteResult written = store.WriteEntry(QStringLiteral("題"), QStringLiteral("本文"));
        EXPECT_FALSE(written.ok);
        EXPECT_TRUE(written.error.contains(QString::fromLatin1(kDiaryKeyFileName)))
            << written.error.toStdString();
        // Anything beyond the key file and the mark would be a trace of the refused write, such as
        // the text saved plain. Erasing a name that is not in the list does nothing, so the same
        // two lines serve all three rounds.
        std::vector<std::string> names = RawNames(folder.Path());
        std::erase(names, std::string(kDiaryKeyFileName));
        std::erase(names, std::string(kEncryptionMarkName));
        EXPECT_TRUE(names.empty());
    }
}

// Reads from other threads each go through a context of their own.
TEST_F(EncryptedStoreTest, KeyShareDecryptsOnEveryThread) {
    const KeyShare share(*unlocked_);
    const QByteArray message = Sealed(QStringLiteral("並行\r\n"));
    // One slot for each thread, sized before any of them starts. The vector does not grow
    // afterwards, so the pointers to its elements stay valid and no two threads write to the same
    // one.
    std::vector<QByteArray> plain(4);
    {
        // The inner block ends the threads' lives: a jthread joins when destroyed, so every slot
        // is complete before the loop below reads it.
        std::vector<std::jthread> threads;
        for (size_t t = 0; t < plain.size(); ++t) {
            // The index is captured by value, since the loop changes it while the threads run. The
            // rest is captured by reference and outlives them.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 3; ++round) {
                    EXPECT_EQ(share.Decrypt(message, &plain[t]), CryptoError::None);
                }
            });
        }
    }
    for (const QByteArray& bytes : plain) {
        EXPECT_EQ(bytes, Sjis(QStringLiteral("並行\r\n")));
    }
}

// The titles a list shows, newest first; empty where one cannot be read.
QStringList Titles(const EntryList& list) {
    QStringList titles;
    for (int i = 0; i < list.Count(); ++i) {
        titles.append(list.TitleAt(i));
    }
    return titles;
}

// An encrypted diary is followed through the change watch as a plain one
// is: each change from outside shows at the next scan, which looks at the
// changed names only, and a plain stray file is told apart as it comes and
// goes.
TEST_F(EncryptedStoreTest, WatchedScansFollowChangesUnderTheListedNames) {
    ASSERT_TRUE(WriteRaw(Path("20260101000001.drf.gpg"), Sealed(QStringLiteral("一\r\n"))));
    ASSERT_TRUE(WriteRaw(Path("20260101000002.drf.gpg"), Sealed(QStringLiteral("二\r\n"))));
    EntryStore store(folder_.Path());
    store.UseDiaryKey(*unlocked_);
    // Called before the first ScanEntries. The scan that follows is expected to be a watched one
    // already.
    store.BeginFirstScan();
    EntryList list;
    ASSERT_EQ(store.ScanEntries(list), 2);
    ASSERT_TRUE(store.LastScanWatched());
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("二"), QStringLiteral("一")}));
    EXPECT_GE(store.ChangeDescriptor(), 0);

    // The names are given oldest first, as Listing returns them, and the titles newest first, as
    // Titles reads them from the list, so the two columns run in opposite directions.
    struct Step {
        const char* what;
        // Kept as a function so that the change happens inside the loop, after the scan of the
        // step before, and not while the table is built.
        std::function<bool()> change;
        QStringList names;
        QStringList titles;
        QStringList strays;
    };
    // The steps build on one another: each expects the folder as the one before left it, so moving
    // or removing a step changes the expected values of those after it. The second step keeps the
    // names as they are and changes one title from 二 to 弐, which shows only if the file is read
    // again.
    const std::vector<Step> steps = {
        {"an entry arrives",
         [this] {
             return WriteRaw(Path("20260101000003.drf.gpg"), Sealed(QStringLiteral("三\r\n")));
         },
         {"20260101000001.drf", "20260101000002.drf", "20260101000003.drf"},
         {QStringLiteral("三"), QStringLiteral("二"), QStringLiteral("一")},
         {}},
        {"an entry is written again in place",
         [this] {
             return WriteRaw(Path("20260101000002.drf.gpg"), Sealed(QStringLiteral("弐\r\n")));
         },
         {"20260101000001.drf", "20260101000002.drf", "20260101000003.drf"},
         {QStringLiteral("三"), QStringLiteral("弐"), QStringLiteral("一")},
         {}},
        {"an entry is deleted",
         [this] { return QFile::remove(Path("20260101000001.drf.gpg")); },
         {"20260101000002.drf", "20260101000003.drf"},
         {QStringLiteral("三"), QStringLiteral("弐")},
         {}},
        {"a plain entry arrives: a stray, not an entry",
         [this] { return WriteRaw(Path("20260101000004.drf"), Sjis(QStringLiteral("平文\r\n"))); },
         {"20260101000002.drf", "20260101000003.drf"},
         {QStringLiteral("三"), QStringLiteral("弐")},
         {"20260101000004.drf"}},
        {"the stray goes",
         [this] { return QFile::remove(Path("20260101000004.drf")); },
         {"20260101000002.drf", "20260101000003.drf"},
         {QStringLiteral("三"), QStringLiteral("弐")},
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Stops the test if the change itself fails, as the later steps would then compare against
        // a folder that never came about.
        ASSERT_TRUE(step.change());
        store.ScanEntries(list);
        EXPECT_TRUE(store.LastScanWatched());
        EXPECT_EQ(list.Listing(), step.names);
        EXPECT_EQ(Titles(list), step.titles);
        EXPECT_EQ(store.StrayEntries(), step.strays);
        EXPECT_EQ(store.ReadListing(), step.names);
    }

    // Forgetting the key drops the titles read through it at the next scan,
    // though the folder is unchanged; the key given again reads them anew.
    store.UseDiaryKey(nullptr);
    // Both entries stay listed, each with an empty title.
    store.ScanEntries(list);
    EXPECT_TRUE(store.LastScanWatched());
    EXPECT_EQ(Titles(list), (QStringList{QString(), QString()}));
    EXPECT_EQ(list.TitleErrorAt(0), CryptoError::Locked);
    // The date comes from the name, so it needs no key. 20260101000003 shows as 00:00 because the
    // seconds are left out.
    EXPECT_EQ(list.DateAt(0), QStringLiteral("2026/01/01 00:00"));
    store.UseDiaryKey(*unlocked_);
    store.ScanEntries(list);
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("三"), QStringLiteral("弐")}));
}

// The listing index of an encrypted diary keeps the listed names and
// nothing of what the entries say; a store opened later takes its names
// from it and reads the titles through the key.
TEST_F(EncryptedStoreTest, TheListingIndexKeepsNamesOnly) {
    const TempFolder cache;
    const QString secret = QStringLiteral("秘密の題");
    ASSERT_TRUE(WriteRaw(Path("20260101000001.drf.gpg"), Sealed(secret + "\r\n本文\r\n")));
    ASSERT_TRUE(WriteRaw(Path("20260101000002.drf.gpg"), Sealed(QStringLiteral("二\r\n"))));
    const QByteArray diary = QFile::encodeName(folder_.Path());
    // The index of an encrypted diary has .sealed added to the usual file name. The usual name
    // without it is checked below to be absent.
    const QByteArray index = ListingIndexFile(QFile::encodeName(cache.Path()), diary) + ".sealed";
    {
        EntryStore store(folder_.Path());
        store.UseListingIndex(cache.Path());
        store.UseDiaryKey(*unlocked_);
        EntryList list;
        ASSERT_EQ(store.ScanEntries(list), 2);
        ASSERT_EQ(list.TitleAt(1), secret);
        // The product, 3,300,000,000, does not fit in 32 bits, hence the 64-bit factor. The index
        // is read only after the block has ended and the store is gone.
        DiaryClock::AdvanceForTesting(std::int64_t(3300) * 1000000);
    }
    // The clock is shared by the whole process, so without the reset the second store and later
    // tests would run with the advanced time.
    DiaryClock::ResetForTesting();
    const QByteArray saved = ReadAll(QFile::decodeName(index));
    // Needed before the searches below, since a missing or empty file would contain no secret
    // either and pass them for nothing.
    ASSERT_FALSE(saved.isEmpty());
    // Looked for in both encodings, that of the entry files and UTF-8, as the index could have
    // held the title in either.
    EXPECT_FALSE(saved.contains(Sjis(secret)));
    EXPECT_FALSE(saved.contains(secret.toUtf8()));
    EXPECT_FALSE(
        QFile::exists(QFile::decodeName(ListingIndexFile(QFile::encodeName(cache.Path()), diary))));
    const std::optional<ListingIndex> loaded = LoadListingIndex(index, diary);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->names.Names(), (QStringList{"20260101000001.drf", "20260101000002.drf"}));

    EntryStore again(folder_.Path());
    again.UseListingIndex(cache.Path());
    again.BeginFirstScan();
    EntryList list;
    ASSERT_EQ(again.ScanEntries(list), 2);
    // This store was given the cache but no key yet, so the names come from the index while the
    // titles report Locked. The key and another scan then bring them in.
    EXPECT_TRUE(again.ListedFromIndex());
    EXPECT_EQ(list.TitleErrorAt(0), CryptoError::Locked);
    again.UseDiaryKey(*unlocked_);
    again.ScanEntries(list);
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("二"), secret}));
    // A change after the index's names were shown still shows.
    ASSERT_TRUE(WriteRaw(Path("20260101000003.drf.gpg"), Sealed(QStringLiteral("三\r\n"))));
    again.ScanEntries(list);
    EXPECT_EQ(Titles(list), (QStringList{QStringLiteral("三"), QStringLiteral("二"), secret}));
}

}  // namespace
