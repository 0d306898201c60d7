/*
 * Checks how EntryStore writes, lists, reads and deletes diary entries, using real files in
 * temporary folders. Most tests get an empty folder and a store opened on it from a shared
 * fixture, put files there through the store or as raw bytes, then compare the store's answers
 * with the names and bytes on disk. A scan fills an EntryList, and later title, date and delete
 * calls use positions in that list, so the scan has to come first. Cases that need lost
 * privileges, a file size limit or a full disk run as callbacks whose return code is checked
 * afterwards. Where the system can't provide a condition, some tests skip themselves.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <limits>

#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::kCannotRun;
using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::Sjis;
using diary_test::TempFolder;
using diary_test::Titles;
using diary_test::WriteRaw;

// The second is 9, so this time gives the name 20030514210709.drf, and names moved on by one or
// two seconds end in 10 and 11.
const QDateTime kMay14 = QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9));

// GoogleTest builds a new fixture object for each test, so no test sees files left by another.
class EntryStoreTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test works on an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(folder_.Valid()); }

    // An entry file with the given raw content, as another program would
    // leave it.
    void PutFile(const QString& name, const QByteArray& content) {
        // A failed ASSERT leaves only this helper, not the calling test. The test goes on with the
        // failure recorded.
        ASSERT_TRUE(WriteRaw(folder_.File(name), content)) << name.toStdString();
    }

    // Reads the folder without the store, so hidden and temporary files show up too and the store
    // isn't checked against itself.
    std::vector<std::string> Names() const { return RawNames(folder_.Path()); }

    // Must be declared before store_, whose initializer reads folder_.Path(). Members are built in
    // declaration order and destroyed in reverse, so the folder also outlives the store.
    TempFolder folder_;
    EntryStore store_{folder_.Path()};
};

TEST(EntryStorePrefix, HasExactlyOneTrailingSeparator) {
    EXPECT_EQ(EntryStore(QStringLiteral("/home/u/Penlark")).FolderPrefix(),
              QStringLiteral("/home/u/Penlark/"));
    // A separator that is already there isn't doubled, and the root folder below stays a single
    // slash.
    EXPECT_EQ(EntryStore(QStringLiteral("/home/u/Penlark/")).FolderPrefix(),
              QStringLiteral("/home/u/Penlark/"));
    EXPECT_EQ(EntryStore(QStringLiteral("/")).FolderPrefix(), QStringLiteral("/"));
}

TEST_F(EntryStoreTest, WrittenEntriesReadBackTitleAndBody) {
    // Expected texts are kept apart from the written ones because reading isn't an exact inverse:
    // the body comes back with the CR LF that the save put after it.
    struct Case {
        QString title;
        QString body;
        QString readTitle;
        QString readBody;
    };
    // The added line end doesn't depend on what the body ends with. An empty body reads back as
    // one CR LF, and a body already ending in CR LF reads back with two. Markup characters pass
    // through unchanged.
    const Case cases[] = {
        {"晴れ", "散歩した。", "晴れ", "散歩した。\r\n"},
        {"題", "一行目\r\n二行目", "題", "一行目\r\n二行目\r\n"},
        {"空の本文", "", "空の本文", "\r\n"},
        {"改行で終わる", "本文\r\n", "改行で終わる", "本文\r\n\r\n"},
        // A line break in the title ends it; the rest opens the body.
        {"上の行\r\n下の行", "本文", "上の行", "下の行\r\n本文\r\n"},
        {"", "", "", "\r\n"},
        {"<B>&amp;", "a & b < c", "<B>&amp;", "a & b < c\r\n"},
    };
    QDateTime when = kMay14;
    for (const Case& c : cases) {
        const WriteResult written = store_.WriteEntryAt(when, c.title, c.body);
        ASSERT_TRUE(written.ok) << written.error.toStdString();
        EXPECT_EQ(store_.ReadEntryTitle(written.fileName), c.readTitle);
        EXPECT_EQ(store_.ReadEntryBody(written.fileName), c.readBody);
        // A minute's step gives each case a free name of its own, so the rule for taken names
        // plays no part here.
        when = when.addSecs(60);
    }
}

TEST_F(EntryStoreTest, FileHoldsTitleCrLfBodyCrLfInCp932UnderTheSaveTimeName) {
    const WriteResult written =
        store_.WriteEntryAt(kMay14, QStringLiteral("晴れ■"), QStringLiteral("散歩した。\r\n夜"));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(written.fileName, QStringLiteral("20030514210709.drf"));
    EXPECT_TRUE(written.error.isEmpty());
    // Compares raw bytes, because a read through the store could hide an encoding mistake made the
    // same way in both directions.
    EXPECT_EQ(ReadAll(folder_.File(written.fileName)),
              Sjis(QStringLiteral("晴れ■")) + "\r\n" + Sjis(QStringLiteral("散歩した。")) + "\r\n" +
                  Sjis(QStringLiteral("夜")) + "\r\n");
    // No temporary file stays behind.
    EXPECT_EQ(Names(), std::vector<std::string>{"20030514210709.drf"});
}

TEST_F(EntryStoreTest, JapaneseTextRoundTripsThroughAnEntryFile) {
    const QString title = QStringLiteral("今日は〜■の日");
    const QString body = QStringLiteral("①ｱ漢字～テスト\r\n■終わり〜");
    const WriteResult written = store_.WriteEntryAt(kMay14, title, body);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    // 〜 (U+301C) is stored as 81 60, which CP932 reads as ～ (U+FF5E).
    auto asRead = [](QString s) { return s.replace(QChar(0x301C), QChar(0xFF5E)); };
    // Only the wave dash changes on the way; the circled digit, the half-width kana and ■ come
    // back as they were written.
    EXPECT_EQ(store_.ReadEntryTitle(written.fileName), asRead(title));
    EXPECT_EQ(store_.ReadEntryBody(written.fileName), asRead(body) + QStringLiteral("\r\n"));
    // 81 A1 is ■ in CP932, so the character is stored as itself and not as a substitute.
    EXPECT_TRUE(ReadAll(folder_.File(written.fileName)).contains("\x81\xA1"));
}

TEST_F(EntryStoreTest, TwoWritesInOneSecondGiveTwoFilesInSaveOrder) {
    const WriteResult first =
        store_.WriteEntryAt(kMay14, QStringLiteral("一"), QStringLiteral("a"));
    // The name for second 09 is taken by now, so the store moves on a second at a time until one
    // is free: 10 here and 11 for the third write.
    const WriteResult second =
        store_.WriteEntryAt(kMay14, QStringLiteral("二"), QStringLiteral("b"));
    const WriteResult third =
        store_.WriteEntryAt(kMay14, QStringLiteral("三"), QStringLiteral("c"));
    ASSERT_TRUE(first.ok && second.ok && third.ok);
    EXPECT_EQ(first.fileName, QStringLiteral("20030514210709.drf"));
    EXPECT_EQ(second.fileName, QStringLiteral("20030514210710.drf"));
    EXPECT_EQ(third.fileName, QStringLiteral("20030514210711.drf"));
    EntryList list;
    ASSERT_EQ(store_.ScanEntries(list), 3);
    // The list runs from the greatest name down, so the last save comes first even though all
    // three were given the same time.
    EXPECT_EQ(Titles(list), (std::vector<QString>{"三", "二", "一"}));
}

TEST_F(EntryStoreTest, WritesWithTheRealClockNeverShareAName) {
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        // Three saves in a row will usually fall within one second, so this relies on the same
        // stepping to a free name, now with the real clock.
        const WriteResult written = store_.WriteEntry(QString::number(i), QStringLiteral("本文"));
        ASSERT_TRUE(written.ok) << written.error.toStdString();
        names.append(written.fileName);
    }
    EXPECT_EQ(names.size(), 3);
    // Plain string comparison gives time order because the names have a fixed width with the
    // largest unit first.
    EXPECT_LT(names[0], names[1]);
    EXPECT_LT(names[1], names[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store_.ReadEntryTitle(names[i]), QString::number(i));
        // Fourteen digits for the date and time plus the four characters of ".drf".
        EXPECT_EQ(names[i].size(), 18);
    }
    EXPECT_EQ(Names().size(), 3u);
}

TEST_F(EntryStoreTest, ATakenNameIsNeverReplacedOrAltered) {
    PutFile(QStringLiteral("20030514210709.drf"), "other program\r\n");
    // A folder can hold a name as well as a file can. With 09 and 10 both taken, the entry has to
    // land on 11.
    ASSERT_EQ(mkdir(QFile::encodeName(folder_.File("20030514210710.drf")).constData(), 0755), 0);
    const WriteResult written = store_.WriteEntryAt(kMay14, QStringLiteral("新"), QString());
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_EQ(written.fileName, QStringLiteral("20030514210711.drf"));
    // The entry of the other program must keep its exact bytes; a save that opened the taken name
    // for writing would have changed them.
    EXPECT_EQ(ReadAll(folder_.File(QStringLiteral("20030514210709.drf"))),
              QByteArray("other program\r\n"));
}

TEST_F(EntryStoreTest, UnencodableCharactersFailListingThemAndWriteNothing) {
    const WriteResult written =
        store_.WriteEntryAt(kMay14, QStringLiteral("絵文字😀"), QStringLiteral("한국어 😀 🎉"));
    EXPECT_FALSE(written.ok);
    // Each character is listed once, in order of first appearance, title before body. 😀 occurs in
    // both texts but shows up only at the front, and the encodable space is left out.
    EXPECT_EQ(written.unencodable, QStringLiteral("😀한국어🎉"));
    // The window alone words this message.
    EXPECT_TRUE(written.error.isEmpty()) << written.error.toStdString();
    // With no file written there is no name to report, so callers must look at ok before using
    // fileName.
    EXPECT_TRUE(written.fileName.isEmpty());
    EXPECT_TRUE(Names().empty());
}

TEST_F(EntryStoreTest, MissingFolderIsReported) {
    // This path is not created anywhere in the test, and the save has to report that instead of
    // creating the folder.
    EntryStore missing(folder_.File(QStringLiteral("gone")));
    const WriteResult written = missing.WriteEntryAt(kMay14, QStringLiteral("t"), QString());
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(written.error.contains(QStringLiteral("日記フォルダーが見つかりません")))
        << written.error.toStdString();
}

TEST_F(EntryStoreTest, WriteIntoReadOnlyFolderFailsAndLeavesNothing) {
    const QString readOnly = folder_.MakeFolder(QStringLiteral("ro"), 0555);
    // Root may write regardless of the permission bits, so the check means something only after
    // privileges are dropped.
    const int rc = diary_test::RunUnprivileged([&] {
        EntryStore roStore(readOnly);
        const WriteResult written = roStore.WriteEntryAt(kMay14, QStringLiteral("t"), QString());
        CHILD_CHECK(!written.ok);
        CHILD_CHECK(written.error.contains(QStringLiteral("書き込む権限がありません")));
        return 0;
    });
    // Keeps a set-up that could not run apart from a failed check, which would show up as some
    // other non-zero code.
    ASSERT_NE(rc, kCannotRun) << "could not drop privileges";
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(RawNames(readOnly).empty());
    chmod(QFile::encodeName(readOnly).constData(), 0755);
}

TEST_F(EntryStoreTest, WriteCutShortLeavesNoPartialEntryOrTemporaryFile) {
    // The file size limit makes write() fail part-way through the body.
    const int rc = diary_test::RunInChild([&] {
        // The default action of SIGXFSZ ends the process. When it is ignored, write() returns an
        // error instead, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // The title alone takes 14 bytes in CP932, so 8 bytes can't hold a complete entry. Soft
        // and hard limit are both lowered, and an unprivileged process can't raise the hard one
        // again, so this must stay inside the child.
        const rlimit limit{8, 8};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return kCannotRun;
        }
        const WriteResult written =
            store_.WriteEntryAt(kMay14, QStringLiteral("長い題名の日記"), QString(4000, 'x'));
        CHILD_CHECK(!written.ok);
        CHILD_CHECK(written.error.contains(QStringLiteral("日記を保存できませんでした")));
        return 0;
    });
    ASSERT_NE(rc, kCannotRun);
    EXPECT_EQ(rc, 0);
    // Looked at from outside the child, so a temporary file that it left behind would be seen
    // here.
    EXPECT_TRUE(Names().empty());
}

TEST_F(EntryStoreTest, FullDiskIsReportedAndLeavesNothing) {
    const QString diary = folder_.MakeFolder(QStringLiteral("small"));
    const int rc = diary_test::RunOnFullDisk(diary, [&] {
        EntryStore small(diary);
        // In CP932 this entry takes 20006 bytes: 2 for the title, 20000 for the body and two line
        // ends.
        const WriteResult written =
            small.WriteEntryAt(kMay14, QStringLiteral("題"), QString(20000, 'x'));
        CHILD_CHECK(!written.ok);
        CHILD_CHECK(written.error.contains(QStringLiteral("ディスクの空き容量が足りません")));
        // The only name left is "filler", which isn't the store's, so neither an entry nor a
        // temporary file remains.
        CHILD_CHECK(RawNames(diary) == std::vector<std::string>{"filler"});
        return 0;
    });
    // Mounting needs rights that many machines don't give a test, so this counts as skipped and
    // not as failed.
    if (rc == kCannotRun) {
        GTEST_SKIP() << "mounting a small file system is not allowed here";
    }
    EXPECT_EQ(rc, 0);
}

TEST(EntryDisplayDate, SlicesOwnAndForeignNames) {
    struct Case {
        QString name;
        QString date;
    };
    // The date is cut purely by position: 4, 2, 2, 2 and 2 characters, joined by "/", "/", a space
    // and ":". Nothing checks for digits or drops the extension, so "abc.drf" gives "abc." + "dr"
    // + "f" and two empty parts. The separators stay even for an empty name.
    const Case cases[] = {
        {"20030514210709.drf", "2003/05/14 21:07"},
        {"19991231235959.DRF", "1999/12/31 23:59"},
        {"abc.drf", "abc./dr/f :"},
        {"", "// :"},
        {"2003.drf", "2003/.d/rf :"},
        {"200305142107", "2003/05/14 21:07"},
        {"日記二〇〇三年五月十四日.drf", "日記二〇/〇三/年五 月十:四日"},
        // Characters count whole, even outside the basic plane.
        {"😀😀😀😀😀😀😀😀😀😀.drf", "😀😀😀😀/😀😀/😀😀 😀😀:.d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryStore::EntryDisplayDate(c.name), c.date) << c.name.toStdString();
    }
    // Twelve digits and four separators; the seconds are not shown.
    EXPECT_EQ(EntryStore::EntryDisplayDate(QStringLiteral("20030514210709.drf")).size(), 16);
}

TEST(EntryDisplayDate, NameSliceIsEmptyPastTheEndAndCutAtIt) {
    const QString name = QStringLiteral("abc.drf");
    // Positions count from 1. The name has 7 characters, so a slice of 2 from position 7 gets just
    // the "f", position 8 is past the end, and position 0 gives nothing.
    EXPECT_EQ(EntryStore::NameSlice(name, 1, 4), QStringLiteral("abc."));
    EXPECT_EQ(EntryStore::NameSlice(name, 7, 2), QStringLiteral("f"));
    EXPECT_EQ(EntryStore::NameSlice(name, 8, 2), QString());
    EXPECT_EQ(EntryStore::NameSlice(name, 30, 2), QString());
    EXPECT_EQ(EntryStore::NameSlice(name, 0, 2), QString());
}

TEST_F(EntryStoreTest, ListingTakesRegularFilesEndingInDrfInAnyCase) {
    PutFile(QStringLiteral("b.drf"), "b\r\n");
    PutFile(QStringLiteral("A.DRF"), "A\r\n");
    PutFile(QStringLiteral("c.Drf"), "c\r\n");
    PutFile(QStringLiteral("x.txt"), "x\r\n");
    // A name has to end in ".drf" with the dot, so neither this one nor "y.drf.bak" is an entry.
    PutFile(QStringLiteral("drf"), "no dot\r\n");
    PutFile(QStringLiteral("y.drf.bak"), "y\r\n");
    folder_.MakeFolder(QStringLiteral("sub.drf"));
    // Opening a FIFO for reading normally waits for a writer, so a careless read of this file
    // would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder_.File("fifo.drf")).constData(), 0644), 0);

    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(folder_.File("sock.drf"));
    // sun_path is a short fixed array. The strict comparison leaves room for a closing zero byte,
    // which the zeroed struct already holds.
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding is what creates the socket file in the folder. The descriptor stays open until the
    // end of the test.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    const TempFolder outside;
    ASSERT_TRUE(WriteRaw(outside.File("target"), "linked\r\nbody\r\n"));
    // The ASSERT returns from the lambda only. The encoded paths passed in are temporaries, which
    // live until the call has finished.
    auto link = [&](const char* target, const char* name) {
        ASSERT_EQ(symlink(target, QFile::encodeName(folder_.File(name)).constData()), 0);
    };
    // Links are judged by what they lead to. Of the four, only this one reaches a regular file;
    // the others lead to nothing, to a device and to a folder, and must not be listed.
    link(QFile::encodeName(outside.File("target")).constData(), "link.drf");
    link("/nonexistent/penlark-target", "dangling.drf");
    link("/dev/zero", "zero.drf");
    link(QFile::encodeName(outside.Path()).constData(), "dirlink.drf");

    EntryList list;
    ASSERT_EQ(store_.ScanEntries(list), 4);
    // The listing rises in byte order, so the capital A comes before the small letters. The titles
    // below run the other way, greatest name first.
    EXPECT_EQ(list.Listing(), (QStringList{"A.DRF", "b.drf", "c.Drf", "link.drf"}));
    EXPECT_EQ(Titles(list), (std::vector<QString>{"linked", "c", "b", "A"}));
    EXPECT_EQ(store_.ReadListing(), list.Listing());
    EXPECT_EQ(store_.ReadEntryBody(QStringLiteral("link.drf")), QStringLiteral("body\r\n"));

    // Reading a non-regular file by name gives nothing and does not block.
    for (const char* name : {"fifo.drf", "sock.drf", "zero.drf", "sub.drf", "dangling.drf"}) {
        EXPECT_TRUE(store_.ReadEntryTitle(QString::fromLatin1(name)).isEmpty()) << name;
        EXPECT_TRUE(store_.ReadEntryBody(QString::fromLatin1(name)).isEmpty()) << name;
        EXPECT_TRUE(store_.ReadEntryBytes(QString::fromLatin1(name)).isEmpty()) << name;
    }
    close(sock);
}

TEST_F(EntryStoreTest, ListingIsInByteOrderOfTheNames) {
    for (const char* name : {"a.drf", "Z.drf", "9.drf", "10.drf", "\xC3\xA9.drf", "_.drf",
                             "20030514210709.drf", "20030101000000.drf"}) {
        PutFile(QString::fromUtf8(name), "t\r\n");
    }
    // Digits come before capitals, then the underscore, then small letters, and é last because its
    // UTF-8 form starts with C3. Digits compare one by one and not as numbers, so 10 comes before
    // 9.
    EXPECT_EQ(store_.ReadListing(),
              (QStringList{"10.drf", "20030101000000.drf", "20030514210709.drf", "9.drf", "Z.drf",
                           "_.drf", "a.drf", QStringLiteral("é.drf")}));
}

TEST_F(EntryStoreTest, NamesThatAreNotUtf8CanBeReadAndDeleted) {
    // The paths are put together as bytes, because these names aren't valid UTF-8 and need to
    // reach the disk exactly as given.
    const QByteArray prefix = QFile::encodeName(folder_.Path()) + '/';
    ASSERT_TRUE(WriteRaw(prefix + "\xFF.drf", Sjis(QStringLiteral("一つ目")) + "\r\n"));
    ASSERT_TRUE(WriteRaw(prefix + "\xFE.drf", Sjis(QStringLiteral("二つ目")) + "\r\n"));
    ASSERT_TRUE(WriteRaw(prefix + "\x82\xA0.drf", Sjis(QStringLiteral("三つ目")) + "\r\nb\r\n"));

    EntryList list;
    ASSERT_EQ(store_.ScanEntries(list), 3);
    // Each listed name is distinct and leads back to its own file.
    const QStringList listed = list.Listing();
    // Decoded plainly, FF and FE would both turn into the same replacement character. The listed
    // names have to keep them apart, or one file could be opened or deleted in place of the other.
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), 3);
    // The raw order is 82 A0, FE, FF, so the list, greatest first, has FF at 0, FE at 1 and 82 A0
    // at 2.
    EXPECT_EQ(Titles(list), (std::vector<QString>{"一つ目", "二つ目", "三つ目"}));
    // The date text is for display and shows the usual replacement character, while the listed
    // name still leads to the raw bytes.
    EXPECT_EQ(list.DateAt(0).left(1), QStringLiteral("\uFFFD"));
    EXPECT_EQ(store_.ReadEntryBody(list.NameAt(2)), QStringLiteral("b\r\n"));
    EXPECT_EQ(store_.LocalPath(list.NameAt(0)), prefix + "\xFF.drf");

    // Deleting doesn't renumber the list, so 1, 0 and 2 still mean the same files as at the scan.
    ASSERT_TRUE(store_.DeleteEntry(list, 1).ok);
    ASSERT_TRUE(store_.DeleteEntry(list, 0).ok);
    EXPECT_EQ(Names(), std::vector<std::string>{"\x82\xA0.drf"});
    ASSERT_TRUE(store_.DeleteEntry(list, 2).ok);
    EXPECT_TRUE(Names().empty());
}

// A fresh listing taken while the change watch holds an older one (the
// export dialog lists the folder on its own) leads each name to the file it
// names now, even when a name that is not UTF-8 changed meanwhile.
TEST_F(EntryStoreTest, AFreshListingLeadsNotUtf8NamesToTheirFilesNow) {
    const QByteArray prefix = QFile::encodeName(folder_.Path()) + '/';
    // The literal is split because a hex escape takes in all hex digits that follow; unsplit, the
    // 1 would become part of the escape.
    ASSERT_TRUE(WriteRaw(prefix + "\xFF"
                                  "1.drf",
                         Sjis(QStringLiteral("一つ目")) + "\r\n"));
    EntryList list;
    ASSERT_EQ(store_.ScanEntries(list), 1);
    // The rest is about a fresh listing next to a watched older one, so without a watch there is
    // nothing to test.
    if (!store_.LastScanWatched()) {
        GTEST_SKIP() << "no change watch on this folder";
    }

    // Another program adds a file whose valid UTF-8 name reads the same as
    // the listed one, then renames the first file.
    ASSERT_TRUE(WriteRaw(prefix + "\xEF\xBF\xBD"
                                  "1.drf",
                         Sjis(QStringLiteral("二つ目")) + "\r\n"));
    QStringList listing = store_.ReadListing();
    ASSERT_EQ(listing.size(), 2);
    QStringList titles;
    for (const QString& name : listing) {
        titles.append(store_.ReadEntryTitle(name));
    }
    // Sorted because only the pairing matters: the two names must lead to two different files,
    // whichever comes first.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"一つ目", "二つ目"}));

    // After the rename the file still reads as a replacement character and "1.drf". A mapping kept
    // from the earlier listing would point to the FF path, which no longer exists.
    ASSERT_EQ(rename(prefix + "\xFF"
                              "1.drf",
                     prefix + "\xFE"
                              "1.drf"),
              0);
    ASSERT_EQ(unlink(prefix + "\xEF\xBF\xBD"
                              "1.drf"),
              0);
    listing = store_.ReadListing();
    ASSERT_EQ(listing.size(), 1);
    EXPECT_EQ(store_.LocalPath(listing.at(0)), prefix +
                                                   "\xFE"
                                                   "1.drf");
    EXPECT_EQ(store_.ReadEntryTitle(listing.at(0)), QStringLiteral("一つ目"));
    // The list filled before these changes must catch up as well, not just the separate listing.
    ASSERT_EQ(store_.ScanEntries(list), 1);
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("一つ目"));
}

TEST_F(EntryStoreTest, ForeignFilesReadWithLoneLineEndsAndInvalidBytes) {
    struct Case {
        QByteArray content;
        QString title;
        QString body;
    };
    // CR LF, a lone LF and a lone CR each end a line, and body lines come back ended by CR LF. In
    // "t\r\rb" the first CR ends the title and the second an empty body line. A file that stops
    // right after its title has an empty body, unlike a saved entry with no text. A bad byte
    // becomes U+FFFD and the text after it is kept.
    const Case cases[] = {
        {"", "", ""},
        {"only title", "only title", ""},
        {"only title\r\n", "only title", ""},
        {"t\nb1\rb2\r\nb3", "t", "b1\r\nb2\r\nb3\r\n"},
        {"t\r\rb", "t", "\r\nb\r\n"},
        {Sjis(QStringLiteral("題")) + "\x80X\r\n" + Sjis(QStringLiteral("本文")) + "\xFF" +
             Sjis(QStringLiteral("続き")) + "\r\n",
         "題\uFFFDX", "本文\uFFFD続き\r\n"},
        // A UTF-8 byte-order mark is no CP932 text: EF BB is one bad pair, BF is ｿ.
        {QByteArray("\xEF\xBB\xBFutf8\r\n", 9), "\uFFFDｿutf8", ""},
        {QByteArray("nul\0byte\r\n\0", 11), QString::fromUtf16(u"nul\0byte", 8),
         QString(QChar(0)) + "\r\n"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("foreign%1.drf").arg(i++);
        PutFile(name, c.content);
        // The content is printed as hex on failure, since several cases hold bytes that can't be
        // shown as text.
        EXPECT_EQ(store_.ReadEntryTitle(name), c.title) << c.content.toHex(' ').toStdString();
        EXPECT_EQ(store_.ReadEntryBody(name), c.body) << c.content.toHex(' ').toStdString();
    }
    EXPECT_TRUE(store_.ReadEntryTitle(QStringLiteral("missing.drf")).isEmpty());
    EXPECT_TRUE(store_.ReadEntryBody(QStringLiteral("missing.drf")).isEmpty());
}

TEST_F(EntryStoreTest, HugeFilesAreReadOnlyUpToTheBounds) {
    // 200 MB without a line end (sparse, so the test is quick).
    const QByteArray huge = QFile::encodeName(folder_.File("huge.drf"));
    const int fd = open(huge.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "title", 5), 5);
    // The hole reads as zero bytes, which are no line end, so the title would run through the
    // whole file if nothing stopped it.
    ASSERT_EQ(ftruncate(fd, 200LL * 1024 * 1024), 0);
    close(fd);

    const QString title = store_.ReadEntryTitle(QStringLiteral("huge.drf"));
    EXPECT_EQ(title.size(), kTitleReadLimit);
    EXPECT_TRUE(title.startsWith(QStringLiteral("title")));
    EXPECT_EQ(store_.ReadEntryBytes(QStringLiteral("huge.drf")).size(), kEntryReadLimit);
    EntryList list;
    EXPECT_EQ(store_.ScanEntries(list), 1);
    // The scan and the direct read have to cut the title at the same place.
    EXPECT_EQ(list.TitleAt(0), title);

    // A body larger than the bound is cut there.
    QByteArray big = "t\r\n";
    big.append(QByteArray(kEntryReadLimit, 'b'));
    PutFile(QStringLiteral("big.drf"), big);
    const QString body = store_.ReadEntryBody(QStringLiteral("big.drf"));
    // The bound counts bytes of the file, not of the body. "t\r\n" uses 3 of them, and the CR LF
    // added on reading puts 2 back.
    EXPECT_EQ(body.size(), kEntryReadLimit - 3 + 2);
    EXPECT_TRUE(body.endsWith(QStringLiteral("bb\r\n")));
}

// A file system may report any size up to the largest signed 64-bit value
// (tmpfs does for a sparse file): the bounds hold without overflow.
TEST(EntryStoreLargestFile, IsScannedPreviewedAndReadUpToTheBounds) {
    // Uses a tmpfs folder instead of the fixture's, because an ordinary file system may refuse a
    // file of the largest size.
    QTemporaryDir tmpfs(QStringLiteral("/dev/shm/penlark-XXXXXX"));
    if (!tmpfs.isValid()) {
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    }
    const QString name = QStringLiteral("20030101080000.drf");
    const QByteArray path = QFile::encodeName(tmpfs.filePath(name));
    ASSERT_TRUE(WriteRaw(path, Sjis(QStringLiteral("題\r\n本文\r\n"))));
    if (truncate(path.constData(), std::numeric_limits<off_t>::max()) != 0) {
        GTEST_SKIP() << "/dev/shm takes no file of the largest size: " << std::strerror(errno);
    }
    EntryStore store(tmpfs.path());
    EntryList list;
    ASSERT_EQ(store.ScanEntries(list), 1);
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("題"));
    const QByteArray bytes = store.ReadEntryBytes(name);
    // Any sum of this file size and a further amount would overflow a signed 64-bit value, so the
    // limit has to be applied before such arithmetic.
    EXPECT_EQ(bytes.size(), kEntryReadLimit);
    EXPECT_TRUE(bytes.startsWith(Sjis(QStringLiteral("題\r\n本文\r\n"))));
    EXPECT_TRUE(store.ReadEntryBody(name).startsWith(QStringLiteral("本文\r\n")));
}

TEST_F(EntryStoreTest, ABoundedReadEndsOnAWholeCharacter) {
    // あ (82 A0) straddles the title bound: it is left out, not half read.
    QByteArray content(kTitleReadLimit - 1, 'a');
    content.append(Sjis(QStringLiteral("あいう")));
    PutFile(QStringLiteral("cut.drf"), content);
    EXPECT_EQ(store_.ReadEntryTitle(QStringLiteral("cut.drf")), QString(kTitleReadLimit - 1, 'a'));
    // Ending exactly at the bound is not a cut.
    PutFile(QStringLiteral("exact.drf"),
            QByteArray(kTitleReadLimit - 2, 'a') + Sjis(QStringLiteral("あ")));
    EXPECT_EQ(store_.ReadEntryTitle(QStringLiteral("exact.drf")),
              QString(kTitleReadLimit - 2, 'a') + QStringLiteral("あ"));
}

// The parameter is the number of entries to create.
class EntryStoreManyTest : public EntryStoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(EntryStoreManyTest, EveryEntryGetsASlotNewestFirst) {
    const int total = GetParam();
    QDateTime when(QDate(2001, 1, 1), QTime(0, 0, 0));
    // Names an hour apart rise along with i, so the title number tells where an entry belongs in
    // the sorted list.
    for (int i = 0; i < total; ++i, when = when.addSecs(3600)) {
        PutFile(when.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".drf"),
                Sjis(QStringLiteral("題%1").arg(i)) + "\r\nbody\r\n");
    }
    EntryList list;
    ASSERT_EQ(store_.ScanEntries(list), total);
    EXPECT_EQ(list.Count(), total);
    ASSERT_EQ(list.Listing().size(), total);
    for (int i = 0; i < total; ++i) {
        // Newest first turns the numbering round: with 600 entries, slot 0 holds 題599 and slot 599
        // holds 題0.
        ASSERT_EQ(list.TitleAt(i), QStringLiteral("題%1").arg(total - 1 - i));
        ASSERT_EQ(list.DateAt(i), EntryStore::EntryDisplayDate(list.NameAt(i)));
    }
    // Worked out from the start time without using the file names. For 513 entries the newest is
    // 512 hours on, which is 2001/01/22 08:00.
    EXPECT_EQ(list.DateAt(0), QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0))
                                  .addSecs(3600LL * (total - 1))
                                  .toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    EXPECT_EQ(list.DateAt(total - 1), QStringLiteral("2001/01/01 00:00"));
    // The first position past the end gives empty text instead of failing.
    EXPECT_TRUE(list.DateAt(total).isEmpty());
    EXPECT_TRUE(list.TitleAt(total).isEmpty());
}

// Each count runs as a test of its own, with a new folder and store.
INSTANTIATE_TEST_SUITE_P(Counts, EntryStoreManyTest, ::testing::Values(1, 512, 513, 600));

TEST_F(EntryStoreTest, EmptyFolderGivesZeroAndKeepsTheArrays) {
    EntryList list;
    PutFile(QStringLiteral("20030514210709.drf"), Sjis(QStringLiteral("古い\r\n")));
    // A file that is no entry stays behind, so "empty" here means without entries and not without
    // files.
    PutFile(QStringLiteral("notes.txt"), "not an entry");
    ASSERT_EQ(store_.ScanEntries(list), 1);
    ASSERT_EQ(list.TitleAt(0), QStringLiteral("古い"));
    ASSERT_EQ(unlink(QFile::encodeName(folder_.File("20030514210709.drf")).constData()), 0);
    EXPECT_EQ(store_.ScanEntries(list), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Listing().isEmpty());
    // A scan that finds nothing resets the count, listing, names and stamps but leaves the old
    // dates and titles in place. Code using the list must therefore go by Count() and not by
    // whether a title is empty.
    EXPECT_EQ(list.DateAt(0), QStringLiteral("2003/05/14 21:07"));
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("古い"));
    EXPECT_TRUE(list.NameAt(0).isEmpty());
    EXPECT_FALSE(list.StampAt(0).Valid());

    EntryStore missing(folder_.File(QStringLiteral("gone")));
    // A folder that doesn't exist also gives 0, so the return value can't tell it from a folder
    // without entries.
    EXPECT_EQ(missing.ScanEntries(list), 0);
}

TEST_F(EntryStoreTest, EveryScanShowsTheFolderAsItIsNow) {
    EntryList list;
    PutFile(QStringLiteral("20030101000000.drf"), Sjis(QStringLiteral("一\r\n")));
    ASSERT_EQ(store_.ScanEntries(list), 1);
    PutFile(QStringLiteral("20030102000000.drf"), Sjis(QStringLiteral("二\r\n")));
    ASSERT_EQ(store_.ScanEntries(list), 2);
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("二"));
    // The name stays the same and only the content changes, so comparing names alone would miss
    // this edit.
    PutFile(QStringLiteral("20030102000000.drf"), Sjis(QStringLiteral("二改\r\n")));
    ASSERT_EQ(store_.ScanEntries(list), 2);
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("二改"));
    ASSERT_EQ(unlink(QFile::encodeName(folder_.File("20030102000000.drf")).constData()), 0);
    ASSERT_EQ(store_.ScanEntries(list), 1);
    // One title is left after the count falls from 2 to 1; the deleted entry must not linger in
    // the slot it had.
    EXPECT_EQ(Titles(list), std::vector<QString>{"一"});
}

TEST_F(EntryStoreTest, ListFollowsNameOrderAfterTheClockWasSetBack) {
    // Saved first but under the later name, 13 June. The second save gets its own earlier time and
    // isn't moved past names that already exist.
    ASSERT_TRUE(store_.WriteEntryAt(kMay14.addDays(30), QStringLiteral("先"), QString()).ok);
    ASSERT_TRUE(store_.WriteEntryAt(kMay14, QStringLiteral("後"), QString()).ok);
    EntryList list;
    ASSERT_EQ(store_.ScanEntries(list), 2);
    EXPECT_EQ(list.TitleAt(0), QStringLiteral("先"));
    EXPECT_EQ(list.DateAt(1), QStringLiteral("2003/05/14 21:07"));
}

TEST_F(EntryStoreTest, DeleteEntryZeroRemovesTheGreatestNameOfTheLastListing) {
    // Created out of order, so the result can't depend on the order in which the files were made
    // or are found in the folder.
    for (const char* name : {"20030101000000.drf", "20030301000000.drf", "20030201000000.drf"}) {
        PutFile(QString::fromLatin1(name), "t\r\n");
    }
    EntryList list;
    ASSERT_EQ(store_.ScanEntries(list), 3);
    // A newer file that appears after the scan is not what index 0 meant.
    PutFile(QStringLiteral("20031231000000.drf"), "new\r\n");

    const DeleteResult deleted = store_.DeleteEntry(list, 0);
    EXPECT_TRUE(deleted.ok) << deleted.error.toStdString();
    EXPECT_TRUE(deleted.error.isEmpty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"20030101000000.drf", "20030201000000.drf",
                                                 "20031231000000.drf"}));
    // Index 2 still means the third entry of the scan, 20030101000000.drf, although entry 0 is
    // already gone.
    ASSERT_TRUE(store_.DeleteEntry(list, 2).ok);
    EXPECT_EQ(Names(), (std::vector<std::string>{"20030201000000.drf", "20031231000000.drf"}));
}

TEST_F(EntryStoreTest, DeletingWhatIsGoneOrOutOfRangeFails) {
    PutFile(QStringLiteral("20030101000000.drf"), "t\r\n");
    EntryList list;
    ASSERT_EQ(store_.ScanEntries(list), 1);
    ASSERT_TRUE(store_.DeleteEntry(list, 0).ok);

    // The list isn't changed by the first delete, so index 0 still names the same entry, and its
    // absence is reported with a message of its own.
    const DeleteResult again = store_.DeleteEntry(list, 0);
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.error.contains(QStringLiteral("すでに削除されています")))
        << again.error.toStdString();
    // One below the range, the first position past it and one far beyond. The list still holds its
    // one entry, so 1 is already outside.
    for (int index : {-1, 1, 1000}) {
        const DeleteResult out = store_.DeleteEntry(list, index);
        EXPECT_FALSE(out.ok) << index;
        EXPECT_FALSE(out.error.isEmpty()) << index;
    }
    EntryList never;  // never filled
    EXPECT_FALSE(store_.DeleteEntry(never, 0).ok);
}

TEST_F(EntryStoreTest, DeletingInAReadOnlyFolderFailsAndKeepsTheEntry) {
    // Made writable at first so that the entry can be put inside; the write permission is taken
    // away after that.
    const QString readOnly = folder_.MakeFolder(QStringLiteral("ro"));
    ASSERT_TRUE(WriteRaw(readOnly + "/20030101000000.drf", "t\r\n"));
    chmod(QFile::encodeName(readOnly).constData(), 0555);
    const int rc = diary_test::RunUnprivileged([&] {
        EntryStore roStore(readOnly);
        EntryList list;
        CHILD_CHECK(roStore.ScanEntries(list) == 1);
        // Removing a file needs write permission on its folder, not on the file itself, so the
        // folder's mode is what stops this.
        const DeleteResult deleted = roStore.DeleteEntry(list, 0);
        CHILD_CHECK(!deleted.ok);
        CHILD_CHECK(deleted.error.contains(QStringLiteral("削除する権限がありません")));
        return 0;
    });
    ASSERT_NE(rc, kCannotRun);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(RawNames(readOnly), std::vector<std::string>{"20030101000000.drf"});
    // Without write permission given back, an ordinary user could not remove the entry inside, and
    // the temporary folder could not be cleaned up.
    chmod(QFile::encodeName(readOnly).constData(), 0755);
}

}  // namespace

// What a killed save or delete leaves behind goes at the next start; what
// another copy may be writing right now, and everything else, stays.
TEST_F(EntryStoreTest, StaleTemporariesAreRemovedAndNothingElse) {
    const QByteArray entry = "t\r\nb\r\n";
    // A change time cannot be set back, so the sweep is run as if two hours
    // had passed; the fresh file was written just before that moment.
    const qint64 later = qint64(time(nullptr)) + 7200;
    // Against the pretended clock this file is 60 seconds old by modification time, well below the
    // limit of 3600, although its change time is two hours back. A recent modification time alone
    // must be enough to keep a file.
    const timespec justBefore{time_t(later - 60), 0};
    const timespec times[2] = {justBefore, justBefore};
    // On its own, and as the first scan does it on its way.
    for (const bool firstScan : {false, true}) {
        SCOPED_TRACE(firstScan ? "the first scan" : "on its own");
        // Empties the folder between the two rounds, as the survivors of the first would otherwise
        // mix with the files of the second.
        for (const std::string& name : Names()) {
            const QByteArray path = QFile::encodeName(folder_.File(QString::fromStdString(name)));
            // unlink() refuses a folder, so rmdir() takes over for .penlark-dir.tmp.
            ASSERT_TRUE(unlink(path.constData()) == 0 || rmdir(path.constData()) == 0);
        }
        for (const char* name :
             {".penlark-0123456789abcdef.tmp", ".penlark-page-42.tmp", ".penlark-fresh.tmp",
              ".penlark-notes.txt", "20030101080000.drf", "old.tmp"}) {
            PutFile(QString::fromLatin1(name), entry);
        }
        // The name fits the pattern of a leftover, but it is a folder and has to stay.
        ASSERT_TRUE(QDir(folder_.Path()).mkdir(QStringLiteral(".penlark-dir.tmp")));
        ASSERT_EQ(
            utimensat(AT_FDCWD, QFile::encodeName(folder_.File(".penlark-fresh.tmp")).constData(),
                      times, 0),
            0);
        if (firstScan) {
            EntryStore starting(folder_.Path());
            // Has to come before the scan: it passes on the pretended time, and ScanEntries then
            // does the sweep on its way.
            starting.BeginFirstScan(later);
            EntryList list;
            // Only the .drf file counts as an entry; removed leftovers and kept hidden files don't
            // add to the number.
            EXPECT_EQ(starting.ScanEntries(list), 1);
        } else {
            // The two removed are .penlark-0123456789abcdef.tmp and .penlark-page-42.tmp. The
            // other names lack the prefix or the ending, belong to a folder or are too recent.
            EXPECT_EQ(store_.RemoveStaleTemporaries(3600, later), 2);
        }
        EXPECT_EQ(Names(), (std::vector<std::string>{".penlark-dir.tmp", ".penlark-fresh.tmp",
                                                     ".penlark-notes.txt", "20030101080000.drf",
                                                     "old.tmp"}));
    }
}

// A delete holds the entry under a hidden name while it checks it; the held
// file keeps the entry's old modification time. Another copy starting at
// that moment must not take it for a leftover, or an entry the check gives
// back would be lost.
TEST_F(EntryStoreTest, AFileHeldByADeleteUnderWayIsNotStale) {
    const timespec twoHoursAgo{time(nullptr) - 7200, 0};
    const timespec times[2] = {twoHoursAgo, twoHoursAgo};
    const QByteArray entry = QFile::encodeName(folder_.File(QStringLiteral("20030101080000.drf")));
    PutFile(QStringLiteral("20030101080000.drf"), "old entry\r\nbody\r\n");
    // Only the access and modification times can be set this way; the change time becomes the
    // present moment.
    ASSERT_EQ(utimensat(AT_FDCWD, entry.constData(), times, 0), 0);
    const QByteArray held = QFile::encodeName(folder_.File(QStringLiteral(".penlark-held.tmp")));
    ASSERT_EQ(rename(entry.constData(), held.constData()), 0);

    // Runs with the default age limit and the real clock. The modification time is two hours old
    // but the change time is new, so this is the reverse of the fresh file above: a leftover has
    // to be old by both times.
    EXPECT_EQ(store_.RemoveStaleTemporaries(), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{".penlark-held.tmp"});
}
