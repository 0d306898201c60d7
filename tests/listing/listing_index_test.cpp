// The listing index on its own: what is saved comes back whole; a file that
// is cut short, damaged, made for another folder, huge, or not a plain file
// is refused without harm; and its names stand in for the folder only while
// the folder keeps the identity and times recorded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diary/listing/entry_cache.h"
#include "diary/listing/folder_listing.h"
#include "diary/listing/folder_watch.h"
#include "diary/listing/listing_index.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::TempFolder;
using diary_test::WriteRaw;

// Gives the path as the bytes the system calls take; stat, unlink, symlink and the index functions
// all work on bytes, not on QString.
QByteArray Local(const QString& path) {
    return QFile::encodeName(path);
}

// Copies the names out in listing order, so comparing two results checks the order as well as the
// bytes.
std::vector<QByteArray> Raws(const EntryListing& listing) {
    std::vector<QByteArray> raws;
    for (qsizetype i = 0; i < listing.Size(); ++i) {
        raws.push_back(listing.RawAt(i));
    }
    return raws;
}

// The parts of an index file, in the order the file holds them, written
// here on their own so that files damaged in one part but otherwise well
// formed, checksum and all, can be made. Parts() of a saved index's content
// gives back the bytes SaveListingIndex wrote (checked below).
struct Parts {
    QByteArray magic = "PLKLIDX1";
    // Written in the machine's own byte order, so a machine of the other order would read these
    // four bytes as 0x04030201, a value the damage test expects to be refused.
    std::uint32_t byteOrder = 0x01020304;
    std::uint32_t version = 2;
    FolderStamp folder;
    QByteArray diaryFolder;
    // Changes just the length that is written; the bytes of diaryFolder still follow whole.
    // ownCount and otherCount lie in the same way about their lists.
    std::optional<std::uint32_t> folderSize;  // when it differs from diaryFolder's
    // Names of fourteen digits and ".drf", kept as numbers: 20010101000000 stands for
    // "20010101000000.drf". They must rise strictly, without repeats, and stay at or below
    // 99999999999999.
    std::vector<std::uint64_t> own;
    std::optional<std::uint64_t> ownCount;  // when it differs from own's
    // Names that do not fit the number form, kept as raw bytes. They must be in strictly rising
    // order, and a name listed among copies may not be here too.
    std::vector<QByteArray> other;
    std::optional<std::uint32_t> otherCount;  // when it differs from other's
    std::vector<QByteArray> links;
    std::vector<QByteArray> temporaries;
    std::vector<QByteArray> copies;
    QByteArray trailing;  // after the copies, before the checksum

    template <typename T>
    static void Put(QByteArray& out, T value) {
        // Appends the value's bytes as they lie in memory, so the type of the argument sets the
        // field's width in the file. That is why the sizes are cast before they are put: a bare
        // qsizetype would be written at its own width.
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    static void PutNames(QByteArray& out, const std::vector<QByteArray>& names,
                         std::optional<std::uint32_t> count = std::nullopt) {
        // A 32-bit count, then for each name a 32-bit length and its bytes with no terminator. The
        // list {"abc.drf"} takes 4 + 4 + 7 = 15 bytes; an empty list takes the 4 of its count.
        Put(out, count.value_or(std::uint32_t(names.size())));
        for (const QByteArray& name : names) {
            Put(out, std::uint32_t(name.size()));
            out.append(name);
        }
    }
    // The checksum the index ends with, over every byte before it.
    static std::uint64_t Checksum(const QByteArray& data) {
        // The size is mixed into the start value, so contents of different lengths begin from
        // different states.
        std::uint64_t h = 0x6A09E667F3BCC909ULL ^ std::uint64_t(data.size());
        qsizetype at = 0;
        for (; at + 8 <= data.size(); at += 8) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, since the bytes carry no promise of
            // being aligned for a 64-bit read.
            std::memcpy(&word, data.constData() + at, 8);
            // The two shifts rotate by 29 bits (29 + 35 = 64), and the product wraps modulo 2^64.
            // The multiplier is odd, so the step can be undone: two different values never merge
            // into one, and a change within a single word always reaches the result.
            h = ((h ^ word) << 29 | (h ^ word) >> 35) * 0x9E3779B97F4A7C15ULL;
        }
        // The zero to seven bytes left over are mixed in one at a time: 19 bytes make two words
        // and three single bytes.
        for (; at < data.size(); ++at) {
            h = (h ^ uchar(data[at])) * 0x100000001B3ULL;
        }
        return h ^ (h >> 31);
    }
    static QByteArray Sealed(QByteArray body) {
        // The argument is worked out before Put appends anything, so the checksum covers the body
        // alone and not its own eight bytes. body is a copy; the caller's array stays as it was.
        Put(body, Checksum(body));
        return body;
    }

    QByteArray Body() const {
        // The order of these calls is the file's layout. It must follow SaveListingIndex step by
        // step, or the byte comparison in WhatIsSavedComesBackWhole fails.
        QByteArray out = magic;
        Put(out, byteOrder);
        Put(out, version);
        // Four fields of the stamp are written, at the widths they have in FolderStamp; its valid
        // flag is not stored.
        Put(out, folder.device);
        Put(out, folder.inode);
        Put(out, folder.mtimeNs);
        Put(out, folder.ctimeNs);
        Put(out, folderSize.value_or(std::uint32_t(diaryFolder.size())));
        out.append(diaryFolder);
        // This count is 64 bits wide, unlike the 32-bit counts that PutNames writes.
        Put(out, ownCount.value_or(std::uint64_t(own.size())));
        for (const std::uint64_t value : own) {
            Put(out, value);
        }
        PutNames(out, other, otherCount);
        PutNames(out, links);
        PutNames(out, temporaries);
        PutNames(out, copies);
        out.append(trailing);
        return out;
    }
    QByteArray File() const { return Sealed(Body()); }
};

// Gives each test a diary folder of three entries and a separate folder for the index. Tests take
// an index from the folder with IndexOfFolder, or build its bytes by hand with GoodParts and pass
// them through LoadBytes.
class ListingIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(diary_.Valid());
        ASSERT_TRUE(cache_.Valid());
        // Two names of the number form and one that is not, so both kinds of list are filled.
        // GoodParts repeats these names by hand; change the two together.
        for (const char* name : {"20010101000000.drf", "20020202000000.drf", "abc.drf"}) {
            ASSERT_TRUE(WriteRaw(Local(diary_.Path()) + '/' + name, "t\r\n"));
        }
    }
    QByteArray DiaryPath() const { return Local(diary_.Path()); }
    QByteArray IndexFile() const { return ListingIndexFile(Local(cache_.Path()), DiaryPath()); }
    // The index a store would write for the folder as it is now.
    ListingIndex IndexOfFolder() const {
        // Reads the folder and then stamps it, which agree because no test changes the folder in
        // between. copies is left at its default, as SetUp makes no conflict copies.
        FolderListing listing = ListFolder(DiaryPath());
        ListingIndex index;
        index.folder = StampFolder(DiaryPath());
        index.names = listing.names;
        index.links = listing.links;
        index.temporaries = listing.temporaries;
        return index;
    }
    // Parts of a well-formed index of the folder as it is now.
    Parts GoodParts() const {
        Parts parts;
        parts.folder = StampFolder(DiaryPath());
        parts.diaryFolder = DiaryPath();
        // Written out in rising order rather than read from the folder, so the comparison with a
        // saved file has an independent side.
        parts.own = {20010101000000ULL, 20020202000000ULL};
        parts.other = {"abc.drf"};
        return parts;
    }
    std::optional<ListingIndex> LoadBytes(const QByteArray& bytes) {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has one to return.
        EXPECT_TRUE(WriteRaw(IndexFile(), bytes));
        return LoadListingIndex(IndexFile(), DiaryPath());
    }

    TempFolder diary_;
    // Kept apart from the diary: writing an index inside the diary would change the folder's times
    // and so the stamp being tested.
    TempFolder cache_;
};

TEST_F(ListingIndexTest, WhatIsSavedComesBackWhole) {
    // 251 letters and the four bytes of ".drf" make 255. The damage test uses 252 letters, 256
    // bytes in all, and expects a refusal.
    std::vector<QByteArray> longName = {QByteArray(251, 'n') + ".drf"};  // NAME_MAX bytes
    QList<std::uint64_t> many;
    for (std::uint64_t i = 0; i < 100000; ++i) {
        // Rising and distinct, from 20000101000000 to 20000101699993. Some are no real time of
        // day, which does not matter here: the number form asks for fourteen digits, not a valid
        // date.
        many.append(20000101000000ULL + i * 7);
    }
    struct Case {
        const char* name;
        QList<std::uint64_t> own;
        std::vector<QByteArray> other;
        std::vector<QByteArray> links;
        std::vector<QByteArray> temporaries;
        QList<QByteArray> copies = {};
    };
    // Some names are given out of order although the loader refuses unsorted lists, so they must
    // be sorted on the way to the file. "\xFF.drf" is not valid UTF-8 and decodes to the same text
    // as the replacement character spelled out after it; just the raw bytes tell the two apart. A
    // link may be among the other names, as link.drf is, or absent from them, as dangling.drf is.
    const Case cases[] = {
        {"empty", {}, {}, {}, {}},
        {"own names only", {20010101000000ULL, 0, 99999999999999ULL}, {}, {}, {}},
        {"other names only",
         {},
         {"abc.drf", "A.DRF", "\xFF.drf", "\xEF\xBF\xBD.drf", longName[0]},
         {},
         {}},
        {"links and temporaries",
         {20010101000000ULL},
         {"link.drf"},
         {"dangling.drf", "link.drf"},
         {".penlark-0123.tmp", ".penlark-zz.tmp"}},
        {"a hundred thousand names", many, {"x.drf"}, {}, {}},
        {"conflict copies beside the names",
         {20010101000000ULL},
         {"x.drf"},
         {},
         {},
         {"20010101000000.sync-conflict-20260101-120000-ABCDEFG.drf",
          "x (conflicted copy 2026-01-02 030405).drf"}},
    };
    // The cases share one index file, so from the second on each save also replaces the index
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListingIndex index;
        index.folder = StampFolder(DiaryPath());
        // The stamp now differs from the folder's and the load must still succeed:
        // LoadListingIndex does not compare it with the folder on disk, which is left to
        // EntryCache::Restore.
        index.folder.mtimeNs += 17;  // whatever the stamp, it comes back
        index.names = EntryListing::FromNames(c.own, c.other);
        index.links = c.links;
        index.temporaries = c.temporaries;
        index.copies = ConflictCopies(c.copies);
        ASSERT_TRUE(SaveListingIndex(IndexFile(), DiaryPath(), index));
        const std::optional<ListingIndex> loaded = LoadListingIndex(IndexFile(), DiaryPath());
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->folder, index.folder);
        // Compared as bytes here and as decoded names on the next line, since different bytes can
        // decode to the same text.
        EXPECT_EQ(Raws(loaded->names), Raws(index.names));
        EXPECT_EQ(loaded->names.Names(), index.names.Names());
        EXPECT_EQ(loaded->links, index.links);
        EXPECT_EQ(loaded->temporaries, index.temporaries);
        EXPECT_EQ(loaded->copies, index.copies);
        // Nothing but the index is left in its folder.
        EXPECT_EQ(RawNames(cache_.Path()),
                  std::vector<std::string>{
                      QFile::decodeName(IndexFile()).section('/', -1).toStdString()});
    }

    // The layout written above is the one the store writes.
    ASSERT_TRUE(SaveListingIndex(IndexFile(), DiaryPath(), IndexOfFolder()));
    // Ties Parts to the real writer byte for byte. Without it, the damaged files below might be
    // refused for a wrong layout rather than for their damage.
    EXPECT_EQ(ReadAll(QFile::decodeName(IndexFile())), GoodParts().File());
    EXPECT_TRUE(LoadBytes(GoodParts().File()).has_value());
}

TEST_F(ListingIndexTest, AFileDamagedInAnyPartIsRefused) {
    // Takes the size explicitly because a QByteArray made from a plain literal stops at the first
    // NUL: "a\0b.drf" would become "a" instead of its seven bytes.
    const auto raw = [](const char* text, qsizetype size) { return QByteArray(text, size); };
    // make alters the parts before File() seals them, so the checksum is right in each case and
    // the refusal has to come from the check of the damaged part itself.
    struct Damage {
        const char* name;
        std::function<void(Parts&)> make;
    };
    // Each entry breaks one rule and keeps the others where it can: the fifteen-digit number is
    // added last, so the order still holds. A count of 2^61 matters because at 8 bytes a number
    // the total is 2^64, which wraps to 0 in 64 bits; a length check that trusted that product
    // would let it pass.
    const Damage damages[] = {
        {"another magic", [](Parts& p) { p.magic = "PLKLIDX2"; }},
        {"the other byte order", [](Parts& p) { p.byteOrder = 0x04030201; }},
        {"a later version", [](Parts& p) { p.version = 3; }},
        {"the earlier layout, without copies", [](Parts& p) { p.version = 1; }},
        {"made for another folder", [](Parts& p) { p.diaryFolder += "-other"; }},
        {"made for a folder above", [](Parts& p) { p.diaryFolder.chop(1); }},
        {"the folder's length past the end", [](Parts& p) { p.folderSize = 0xFFFFFFFFu; }},
        {"the folder's length one short",
         [](Parts& p) { p.folderSize = std::uint32_t(p.diaryFolder.size() - 1); }},
        {"own numbers out of order", [](Parts& p) { std::swap(p.own[0], p.own[1]); }},
        {"an own number twice", [](Parts& p) { p.own[1] = p.own[0]; }},
        {"an own number of fifteen digits", [](Parts& p) { p.own.push_back(100000000000000ULL); }},
        {"more own numbers than the file holds", [](Parts& p) { p.ownCount = 3; }},
        {"an own count past any file", [](Parts& p) { p.ownCount = std::uint64_t(1) << 61; }},
        {"an own count that overflows", [](Parts& p) { p.ownCount = ~std::uint64_t(0); }},
        {"an other count past the end", [](Parts& p) { p.otherCount = 0xFFFFFFFFu; }},
        {"other names out of order",
         [](Parts& p) {
             p.other = {"b.drf", "a.drf"};
         }},
        {"an other name twice",
         [](Parts& p) {
             p.other = {"a.drf", "a.drf"};
         }},
        {"an empty name", [](Parts& p) { p.other = {""}; }},
        {"a name with a slash", [](Parts& p) { p.other = {"../x.drf"}; }},
        {"a name with a NUL", [raw](Parts& p) { p.other = {raw("a\0b.drf", 7)}; }},
        {"a name past NAME_MAX", [](Parts& p) { p.other = {QByteArray(252, 'n') + ".drf"}; }},
        {"an other name of the own form", [](Parts& p) { p.other = {"20030303000000.drf"}; }},
        {"an other name that is no entry", [](Parts& p) { p.other = {"abc.txt"}; }},
        {"a link that is no entry", [](Parts& p) { p.links = {"link"}; }},
        {"a link named \"..\"", [](Parts& p) { p.links = {".."}; }},
        {"a temporary not of the store's", [](Parts& p) { p.temporaries = {"x.tmp"}; }},
        {"a copy of the own form", [](Parts& p) { p.copies = {"20030303000000.drf"}; }},
        {"a copy that is no entry",
         [](Parts& p) { p.copies = {"abc.sync-conflict-20260101-120000-ABCDEFG.txt"}; }},
        {"a copy among the other names too",
         [](Parts& p) {
             // Both names are in order, "abc.d" before "abc.s", and the copy's root is present, so
             // the one thing wrong is that the name stands in two lists.
             p.other = {"abc.drf", "abc.sync-conflict-20260101-120000-ABCDEFG.drf"};
             p.copies = {"abc.sync-conflict-20260101-120000-ABCDEFG.drf"};
         }},
        {"copies out of order",
         [](Parts& p) {
             p.copies = {"b.sync-conflict-20260101-120000-ABCDEFG.drf",
                         "a.sync-conflict-20260101-120000-ABCDEFG.drf"};
         }},
        {"an empty copy", [](Parts& p) { p.copies = {""}; }},
        {"a copy with a slash",
         [](Parts& p) { p.copies = {"../a.sync-conflict-20260101-120000-ABCDEFG.drf"}; }},
        {"bytes after the copies", [](Parts& p) { p.trailing = "x"; }},
    };
    // If the undamaged file did not load, the refusals below would all pass without proving
    // anything.
    ASSERT_TRUE(LoadBytes(GoodParts().File()).has_value()) << "the undamaged file";
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Built anew each time, so that one damage does not carry over into the next.
        Parts parts = GoodParts();
        damage.make(parts);
        EXPECT_FALSE(LoadBytes(parts.File()).has_value());
    }
}

TEST_F(ListingIndexTest, AFileCutShortOrChangedByOneBitIsRefused) {
    Parts parts = GoodParts();
    // Each list gets a name, so that the cuts and flipped bits below also fall inside the links,
    // temporaries and copies.
    parts.links = {"abc.drf"};
    parts.temporaries = {".penlark-1.tmp"};
    parts.copies = {"abc.sync-conflict-20260101-120000-ABCDEFG.drf"};
    const QByteArray good = parts.File();
    ASSERT_TRUE(LoadBytes(good).has_value());
    const QByteArray body = parts.Body();
    // Tries each length from the empty file up to one byte short of the whole.
    for (qsizetype size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(LoadBytes(good.left(size)).has_value()) << "cut short";
        // With a fresh checksum, the cut has to be noticed from the counts and lengths. The full
        // body is left out because sealing it would give back the good file, which loads.
        if (size < body.size()) {
            EXPECT_FALSE(LoadBytes(Parts::Sealed(body.left(size))).has_value())
                << "cut short, its checksum made anew";
        }
    }
    for (qsizetype at = 0; at < good.size(); ++at) {
        // Tries each bit of the file, those of the checksum included. A flip in the body changes
        // one word or one last byte and so the computed checksum; a flip in the stored checksum no
        // longer matches the body.
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = good;
            flipped[at] = char(flipped[at] ^ (1 << bit));
            EXPECT_FALSE(LoadBytes(flipped).has_value()) << "byte " << at << " bit " << bit;
        }
    }
}

// Nothing that is not a plain file of a sane size is read, and nothing
// blocks or takes the machine's memory.
TEST_F(ListingIndexTest, AHugeFileOrOneThatIsNoPlainFileIsRefusedUnread) {
    const QByteArray file = IndexFile();
    // mkdir, mkfifo and symlink below do not make missing parent folders, so the index's folder
    // has to exist first.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(file.left(file.lastIndexOf('/')))));
    // The far end of the links, beside the index. Some cases create it as a pipe; for the dangling
    // link it must be missing.
    const QByteArray target = Local(cache_.File(QStringLiteral("target")));
    struct Case {
        const char* name;
        std::function<bool()> make;  // puts it in place of the index
    };
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never reaches an end,
    // so a loader that did either plainly would hang this test rather than fail it.
    const Case cases[] = {
        {"nothing there", [] { return true; }},
        {"a file over 512 MiB",
         [&] {
             // A well-formed start, then sparse bytes: nothing is written.
             const QByteArray good = GoodParts().File();
             // truncate lengthens the file with a hole that takes no disk space. 513 << 20 is
             // 537919488 bytes, one MiB over the limit, and the start is a whole valid index, so
             // the size has to be what refuses it.
             return WriteRaw(file, good) && truncate(file.constData(), (off_t(513) << 20)) == 0;
         }},
        {"a folder", [&] { return mkdir(file.constData(), 0700) == 0; }},
        {"a pipe nobody writes to", [&] { return mkfifo(file.constData(), 0600) == 0; }},
        {"a link to a pipe",
         [&] {
             return mkfifo(target.constData(), 0600) == 0 &&
                    symlink(target.constData(), file.constData()) == 0;
         }},
        {"a link to an endless device",
         [&] { return symlink("/dev/zero", file.constData()) == 0; }},
        {"a link to a folder", [&] { return symlink("/", file.constData()) == 0; }},
        {"a dangling link", [&] { return symlink(target.constData(), file.constData()) == 0; }},
        {"a file of eight bytes", [&] { return WriteRaw(file, "PLKLIDX1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // unlink removes a file, pipe or link but not a folder, and rmdir removes an empty folder,
        // so together they clear whatever the last case left. The results are ignored because at
        // least one of the two fails each time.
        unlink(file.constData());
        rmdir(file.constData());
        // Also what makes the dangling link dangle: an earlier case left a pipe at this path.
        unlink(target.constData());
        ASSERT_TRUE(c.make());
        EXPECT_FALSE(LoadListingIndex(file, DiaryPath()).has_value());
    }
    unlink(file.constData());
    unlink(target.constData());
}

// The save replaces whatever is at the index's path in one rename: a link
// there is replaced, never written through.
TEST_F(ListingIndexTest, SavingMakesItsFolderAndNeverWritesThroughALink) {
    const TempFolder elsewhere;
    // None of these three folders exists yet, so the save has to make the whole chain.
    const QByteArray deep = Local(cache_.File(QStringLiteral("a/b/penlark")));
    const QByteArray file = ListingIndexFile(deep, DiaryPath());
    ASSERT_TRUE(SaveListingIndex(file, DiaryPath(), IndexOfFolder()));
    struct stat st {};
    ASSERT_EQ(stat(deep.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the index's own folder is the user's alone";
    EXPECT_TRUE(LoadListingIndex(file, DiaryPath()).has_value());

    const QByteArray victim = Local(elsewhere.File(QStringLiteral("victim")));
    ASSERT_TRUE(WriteRaw(victim, "keep me"));
    // symlink fails when the name is taken, so the index saved above goes first.
    ASSERT_EQ(unlink(file.constData()), 0);
    ASSERT_EQ(symlink(victim.constData(), file.constData()), 0);
    ASSERT_TRUE(SaveListingIndex(file, DiaryPath(), IndexOfFolder()));
    EXPECT_EQ(ReadAll(QFile::decodeName(victim)), QByteArray("keep me"));
    // lstat looks at the name itself. stat would follow a link to the victim, also a regular file,
    // and the check would pass even if the link were still there.
    ASSERT_EQ(lstat(file.constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(LoadListingIndex(file, DiaryPath()).has_value());

    struct Refusal {
        const char* name;
        QByteArray file;
        bool invalidStamp;
    };
    const QByteArray plainFile = Local(cache_.File(QStringLiteral("plain")));
    ASSERT_TRUE(WriteRaw(plainFile, "x"));
    // The first uses the good path with an empty stamp, so the stamp alone is at fault. The last
    // has a regular file where its folder should be, so that folder cannot be made.
    const Refusal refusals[] = {
        {"a stamp of no folder", file, true},
        {"a file name without a folder", "listing.idx", false},
        {"a folder that is a file", plainFile + "/listing.idx", false},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        ListingIndex index = IndexOfFolder();
        if (r.invalidStamp) {
            index.folder = FolderStamp();
        }
        EXPECT_FALSE(SaveListingIndex(r.file, DiaryPath(), index));
    }
    EXPECT_EQ(RawNames(QFile::decodeName(deep)),
              std::vector<std::string>{QFile::decodeName(file).section('/', -1).toStdString()})
        << "a temporary left behind";
}

// The names stand in for the folder only while it has the identity and
// times recorded with them; anything else leaves the cache as it was.
TEST_F(ListingIndexTest, RestoredOnlyWhileTheFolderKeepsItsStamp) {
    struct Case {
        const char* name;
        std::function<void(FolderStamp&)> change;
        bool restored;
    };
    // Each change moves one field by a single step, in both directions for the modification time:
    // the stamps must be equal, and an older or newer one is not enough.
    const Case cases[] = {
        {"the same stamp", [](FolderStamp&) {}, true},
        {"another device", [](FolderStamp& s) { ++s.device; }, false},
        {"another folder", [](FolderStamp& s) { ++s.inode; }, false},
        {"an earlier modification", [](FolderStamp& s) { --s.mtimeNs; }, false},
        {"a later modification", [](FolderStamp& s) { ++s.mtimeNs; }, false},
        {"another change time", [](FolderStamp& s) { --s.ctimeNs; }, false},
        {"no stamp at all", [](FolderStamp& s) { s = FolderStamp(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListingIndex index = IndexOfFolder();
        c.change(index.folder);
        EntryCache cache;
        EXPECT_EQ(cache.Restore(DiaryPath(), index), c.restored);
        EXPECT_EQ(cache.Valid(), c.restored);
        // A refused index must leave the new cache empty, not partly filled.
        EXPECT_EQ(Raws(cache.Listing()),
                  c.restored ? Raws(index.names) : std::vector<QByteArray>{});
    }

    // A name added since the index was made changes the folder's times.
    const ListingIndex before = IndexOfFolder();
    ASSERT_TRUE(WriteRaw(Local(diary_.Path()) + "/20030303000000.drf", "new\r\n"));
    EntryCache cache;
    EXPECT_FALSE(cache.Restore(DiaryPath(), before));
    // A folder put in the diary's place, even with the same names.
    const QString moved = diary_.Path() + QStringLiteral("-moved");
    ASSERT_TRUE(QDir().rename(diary_.Path(), moved));
    // The old folder still exists under its other name, so the new one cannot be given the same
    // inode number, and the stamps are sure to differ.
    ASSERT_TRUE(QDir().mkdir(diary_.Path()));
    EXPECT_FALSE(cache.Restore(DiaryPath(), before));
    EXPECT_FALSE(StampFolder(DiaryPath()) == before.folder);
    // The empty replacement goes first to free the name, and the real folder then returns to the
    // path that diary_ holds.
    ASSERT_TRUE(QDir().rmdir(diary_.Path()));
    ASSERT_TRUE(QDir().rename(moved, diary_.Path()));
}

// The conflict copies whose root is listed stay out of the index's names
// and come back as marks: a cache restored from the index shows, marks and
// lists what a fresh reading does, and so after a change that makes one of
// them an entry of its own.
TEST_F(ListingIndexTest, ConflictCopiesComeBackAsMarksBesideTheNames) {
    // The roots of the first two, 20010101000000.drf and abc.drf, are among the names SetUp wrote.
    // The third would belong to 20090909000000.drf, which does not exist, so it counts as an entry
    // and not as a copy.
    const QByteArray entryCopy = "20010101000000.sync-conflict-20260101-120000-ABCDEFG.drf";
    const QByteArray otherCopy = "abc (conflicted copy 2026-01-02 030405).drf";
    const QByteArray orphan = "20090909000000.sync-conflict-20260101-120000-ABCDEFG.drf";
    for (const QByteArray& name : {entryCopy, otherCopy, orphan}) {
        ASSERT_TRUE(WriteRaw(DiaryPath() + '/' + name, "copy\r\n"));
    }
    // Reads the folder from disk with no index involved, as the yardstick for the restored caches.
    // The ASSERT returns from this lambda alone, so after a failure the test goes on with a cache
    // that was not rebuilt.
    const auto fresh = [this](EntryCache& cache) {
        FolderWatch watch;
        ASSERT_EQ(watch.Start(DiaryPath()), FolderWatch::StartResult::Watching);
        cache.Rebuild(DiaryPath(), watch);
    };
    EntryCache read;
    fresh(read);
    const ListingIndex index = read.ToIndex(StampFolder(DiaryPath()));
    EXPECT_EQ(index.copies.All(), (QList<QByteArray>{entryCopy, otherCopy}));
    // The orphan stays among the names, while the two copies with a listed root are missing here
    // and found in index.copies instead.
    EXPECT_EQ(
        Raws(index.names),
        (std::vector<QByteArray>{"20010101000000.drf", "20020202000000.drf", orphan, "abc.drf"}));
    ASSERT_TRUE(SaveListingIndex(IndexFile(), DiaryPath(), index));
    std::optional<ListingIndex> loaded = LoadListingIndex(IndexFile(), DiaryPath());
    ASSERT_TRUE(loaded.has_value());

    EntryCache restored;
    ASSERT_TRUE(restored.Restore(DiaryPath(), std::move(*loaded)));
    EXPECT_EQ(Raws(restored.Shown()), Raws(read.Shown()));
    EXPECT_EQ(restored.Copies(), read.Copies());
    EXPECT_TRUE(restored.Copies().Marks("20010101000000.drf"));
    // A restored cache gives back the same index, so saving again after a restore loses neither
    // names nor copies.
    EXPECT_EQ(Raws(restored.ToIndex(index.folder).names), Raws(index.names));
    EXPECT_EQ(restored.ToIndex(index.folder).copies, index.copies);
    EXPECT_EQ(Raws(restored.Listing()), Raws(read.Listing()));

    // The entry goes: its copy shows as an entry of its own.
    EntryCache again;
    // Read from the file again because the earlier result was moved away. It must happen before
    // the unlink below, which changes the folder's times and would make Restore refuse the index.
    ASSERT_TRUE(again.Restore(DiaryPath(), *LoadListingIndex(IndexFile(), DiaryPath())));
    FolderWatch watch;
    ASSERT_EQ(watch.Start(DiaryPath()), FolderWatch::StartResult::Watching);
    ASSERT_EQ(unlink((DiaryPath() + "/20010101000000.drf").constData()), 0);
    // The change is handed over by hand instead of being collected from the watch, so the outcome
    // does not depend on when events arrive. The file is already gone when Update runs.
    ASSERT_TRUE(again.Update(DiaryPath(), watch,
                             FolderWatch::Changes{false, {"20010101000000.drf"}, {}}, nullptr,
                             nullptr));
    EntryCache now;
    fresh(now);
    EXPECT_EQ(Raws(again.Shown()), Raws(now.Shown()));
    EXPECT_EQ(again.Copies(), now.Copies());
    EXPECT_EQ(Raws(again.Listing()), Raws(now.Listing()));
    // With its root gone, the copy has no entry left to mark and must be found among the shown
    // names.
    EXPECT_GE(again.Shown().Find(entryCopy), 0);
}

TEST(ListingIndexPlace, TheUsersCacheFolderAndOneFilePerDiary) {
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    // Asked separately because an unset variable and an empty one both read back as an empty
    // array, and they are put back differently below.
    const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    struct Case {
        const char* cache;  // nullptr: unset
        const char* home;
        QString folder;
    };
    // An unset, empty or relative XDG_CACHE_HOME falls back to .cache under HOME. When HOME is not
    // absolute either, the result is empty rather than a path that depends on the working folder.
    const Case cases[] = {
        {"/c", "/h", QStringLiteral("/c/penlark")},
        {nullptr, "/h", QStringLiteral("/h/.cache/penlark")},
        {"", "/h", QStringLiteral("/h/.cache/penlark")},
        {"relative", "/h", QStringLiteral("/h/.cache/penlark")},
        {"relative", "also-relative", QString()},
        {nullptr, "", QString()},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, hence the substitute text for an
        // unset variable.
        SCOPED_TRACE(std::string(c.cache ? c.cache : "(unset)") + " " + c.home);
        if (c.cache) {
            qputenv("XDG_CACHE_HOME", c.cache);
        } else {
            qunsetenv("XDG_CACHE_HOME");
        }
        qputenv("HOME", c.home);
        EXPECT_EQ(ListingIndexFolder(), c.folder);
    }
    // The environment belongs to the whole process, so it is put back for the tests that run after
    // this one.
    if (hadCache) {
        qputenv("XDG_CACHE_HOME", savedCache);
    } else {
        qunsetenv("XDG_CACHE_HOME");
    }
    qputenv("HOME", savedHome);

    const QByteArray a = ListingIndexFile("/c/penlark", "/home/u/diary");
    EXPECT_EQ(a, ListingIndexFile("/c/penlark", "/home/u/diary"));
    EXPECT_NE(a, ListingIndexFile("/c/penlark", "/home/u/diary2"));
    EXPECT_NE(a, ListingIndexFile("/c/penlark", "/home/u/Diary"));
    EXPECT_TRUE(a.startsWith("/c/penlark/listing-")) << a.toStdString();
    EXPECT_TRUE(a.endsWith(".idx"));
    // 19 characters of folder and prefix, 32 that tell the diaries apart and 4 of ".idx" make 55,
    // however long the diary's path is.
    EXPECT_EQ(a.size(), qsizetype(strlen("/c/penlark/listing-") + 32 + 4));
    // "/c/penlark/" is 11 characters long, so this looks at the file name alone: no slash of the
    // diary's path may get into it.
    EXPECT_FALSE(a.mid(11).contains('/'));
}

TEST(ListingIndexPlace, AFolderStampFollowsLinksAndIsOnlyForFolders) {
    const TempFolder folder;
    const QByteArray path = Local(folder.Path());
    ASSERT_TRUE(WriteRaw(path + "/file", "x"));
    ASSERT_EQ(symlink(path.constData(), (path + "/link").constData()), 0);
    struct stat st {};
    // Taken after the file and the link are made, since adding names changes the folder's times.
    ASSERT_EQ(stat(path.constData(), &st), 0);
    const FolderStamp stamp = StampFolder(path);
    ASSERT_TRUE(stamp.valid);
    EXPECT_EQ(stamp.device, std::uint64_t(st.st_dev));
    EXPECT_EQ(stamp.inode, std::uint64_t(st.st_ino));
    // The link leads back to the folder that holds it, so both paths must give the stamp of the
    // same folder, not that of the link.
    EXPECT_EQ(StampFolder(path + "/link"), StampFolder(path));
    EXPECT_FALSE(StampFolder(path + "/file").valid);
    EXPECT_FALSE(StampFolder(path + "/missing").valid);
    EXPECT_FALSE(StampFolder("").valid);
}

}  // namespace
