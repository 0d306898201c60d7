// Reading an entry for editing: what an unchanged edit writes back, and the
// files that cannot be edited without changing bytes nobody touched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <functional>

#include "diary/files/entry_file.h"
#include "diary/store/entry_edit.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::TempFolder;
using diary_test::WriteRaw;

// Takes just the bytes from the encoder's result, so pass it text that CP932 can hold.
QByteArray Sjis(const QString& text) {
    return EncodeCp932(text).bytes;
}

class EntryEditTest : public ::testing::Test {
  protected:
    // Writes exact bytes to the entry's path, then reads them through the store. The write is
    // checked with EXPECT because ASSERT returns without a value, which a function returning an
    // entry does not allow.
    EditableEntry Read(const QByteArray& content) {
        EXPECT_TRUE(WriteRaw(folder_.File(kName), content));
        return ReadEntryForEdit(store_, kName);
    }

    static inline const QString kName = QStringLiteral("20030514210709.drf");
    TempFolder folder_;
    // Built from folder_.Path(), so it must stay declared after folder_: members are initialised
    // in the order of their declaration.
    EntryStore store_{folder_.Path()};
};

// Hands the title and body back unaltered and expects the bytes the file began with. Three of the
// files give the title t and an empty body yet differ in their line ends, so the entry must carry
// how its file ended besides its two texts.
TEST_F(EntryEditTest, AnUnchangedEditGivesTheFileBackByteForByte) {
    struct Case {
        QByteArray file;
        QString title;
        QString body;
    };
    // In the body CRLF becomes a plain newline and one closing line end is left out: after the
    // title, b CRLF CRLF CRLF reads as b and two newlines, and writing adds the third end again.
    // Where the last line had no end, as in t CRLF last, none is added.
    const Case cases[] = {
        {Sjis(QStringLiteral("晴れ\r\n公園を散歩した。\r\n")), QStringLiteral("晴れ"),
         QStringLiteral("公園を散歩した。")},
        {Sjis(QStringLiteral("晴れ\r\n一行目\r\n\r\n三行目\r\n")), QStringLiteral("晴れ"),
         QStringLiteral("一行目\n\n三行目")},
        {"t\r\n\r\n", "t", ""},      // a saved empty body
        {"t\r\n", "t", ""},          // the title's line only
        {"t", "t", ""},              // not even its line end
        {"", "", ""},                // an empty file
        {"t\r\nlast", "t", "last"},  // the last line without its end
        {"t\r\nb\r\n\r\n\r\n", "t", "b\n\n"},
        // Characters that read back as another code point still write back
        // the same bytes.
        {Sjis(QStringLiteral("〜－¥①ｶﾅ\r\n髙﨑\r\n")),
         QString::fromUtf8("\uff5e\uff0d\\\u2460\uff76\uff85"), QString::fromUtf8("\u9ad9\ufa11")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const EditableEntry entry = Read(c.file);
        ASSERT_TRUE(entry.ok) << entry.error.toStdString();
        EXPECT_EQ(entry.title, c.title);
        EXPECT_EQ(entry.body, c.body);
        EXPECT_FALSE(entry.loneLineEnds);
        EXPECT_EQ(entry.stamp, StampEntryFile(AT_FDCWD, QFile::encodeName(folder_.File(kName))));
        const Cp932Encoded again = EditedEntryBytes(entry, entry.title, entry.body);
        ASSERT_TRUE(again.Ok());
        EXPECT_EQ(again.bytes, c.file);
    }
}

// A file of just t has no line ends to copy. Giving it a body writes t CRLF b CRLF, closed like a
// new entry, while changing its title alone leaves it without a line end.
TEST_F(EntryEditTest, EditsCloseTheFileAsANewEntryWouldWhereItHadNoLines) {
    const EditableEntry titleOnly = Read("t");
    EXPECT_EQ(EditedEntryBytes(titleOnly, "t", "b").bytes, QByteArray("t\r\nb\r\n"));
    EXPECT_EQ(EditedEntryBytes(titleOnly, QStringLiteral("題"), "").bytes,
              Sjis(QStringLiteral("題")));
    // Here the last line is open, and a longer body keeps it so: CRLF parts b and c, and nothing
    // follows c.
    const EditableEntry open = Read("t\r\nb");
    EXPECT_EQ(EditedEntryBytes(open, "t", "b\nc").bytes, QByteArray("t\r\nb\r\nc"));
    const Cp932Encoded emoji = EditedEntryBytes(open, QString::fromUtf8("\U0001F600"), "b");
    EXPECT_FALSE(emoji.Ok());
}

TEST_F(EntryEditTest, LoneLineEndsAreToldAndBecomeCrLf) {
    struct Case {
        QByteArray file;
        QString body;
        QByteArray saved;
    };
    // The last case shows how ends are told apart: in LF CR, the LF closes the title and the CR
    // closes an empty line, as the pair is not CRLF. The body is therefore a newline and b, and
    // saving gives t CRLF CRLF b, the last line still open.
    const Case cases[] = {
        {"t\nb\n", "b", "t\r\nb\r\n"},
        {"t\rb\r", "b", "t\r\nb\r\n"},
        {"t\r\nb\nc\rd\r\n", "b\nc\nd", "t\r\nb\r\nc\r\nd\r\n"},
        {"t\n\rb", "\nb", "t\r\n\r\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const EditableEntry entry = Read(c.file);
        ASSERT_TRUE(entry.ok) << entry.error.toStdString();
        EXPECT_TRUE(entry.loneLineEnds);
        EXPECT_EQ(entry.title, QStringLiteral("t"));
        EXPECT_EQ(entry.body, c.body);
        EXPECT_EQ(EditedEntryBytes(entry, entry.title, entry.body).bytes, c.saved);
    }
}

TEST_F(EntryEditTest, FilesAnEditWouldChangeAreNotOpened) {
    struct Case {
        const char* what;
        QByteArray file;
        QString reason;
    };
    // Each file here would lose or change bytes on its way through text and back. The NUL case
    // gives its length, 8, because a QByteArray made from a plain literal stops at the first zero
    // byte.
    const Case cases[] = {
        {"a lead byte without its trail", "t\r\n\x82", QStringLiteral("読めないバイト")},
        {"a byte CP932 has no character for", "t\r\n\xff\r\n", QStringLiteral("読めないバイト")},
        {"an undefined two-byte code", "t\r\n\x85\x40\r\n", QStringLiteral("読めないバイト")},
        {"a NUL byte", QByteArray("t\r\na\0b\r\n", 8), QStringLiteral("NUL")},
        // NEC's copy of an IBM extension reads as the character the IBM row
        // writes back: another pair of bytes.
        {"a character with two codes", "t\r\n\xed\x40\r\n", QStringLiteral("別のバイト")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditableEntry entry = Read(c.file);
        EXPECT_FALSE(entry.ok);
        EXPECT_TRUE(entry.error.startsWith(QStringLiteral("この日記は編集できません。")))
            << entry.error.toStdString();
        EXPECT_TRUE(entry.error.contains(c.reason)) << entry.error.toStdString();
    }
}

TEST_F(EntryEditTest, AFileLongerThanTheReadingLimitOrGoneIsNotOpened) {
    ASSERT_TRUE(WriteRaw(folder_.File(kName), "t\r\n"));
    // truncate lengthens the file with zero bytes, which reaches one byte past the limit without
    // writing that much data.
    ASSERT_EQ(truncate(QFile::encodeName(folder_.File(kName)).constData(), kEntryReadLimit + 1), 0);
    const EditableEntry large = ReadEntryForEdit(store_, kName);
    EXPECT_FALSE(large.ok);
    EXPECT_TRUE(large.error.contains(QStringLiteral("大きすぎます"))) << large.error.toStdString();

    ASSERT_EQ(truncate(QFile::encodeName(folder_.File(kName)).constData(), kEntryReadLimit), 0);
    // At the limit itself the file is whole (its zero bytes are refused as
    // such, not as cut).
    const EditableEntry atLimit = ReadEntryForEdit(store_, kName);
    EXPECT_FALSE(atLimit.error.contains(QStringLiteral("大きすぎます")));

    const EditableEntry gone = ReadEntryForEdit(store_, QStringLiteral("20990101000000.drf"));
    EXPECT_FALSE(gone.ok);
    EXPECT_TRUE(gone.error.contains(QStringLiteral("見つからない"))) << gone.error.toStdString();
}

// The save replaces the file only while it is as it was read; whatever
// another program did to it meanwhile stands, and nothing is left behind.
TEST_F(EntryEditTest, SavingReplacesOnlyTheFileAsItWasRead) {
    // 題 and 他 take two bytes each in CP932, so the rewrite at the same size leaves 10 bytes as
    // before, and the length alone cannot give the change away.
    const QByteArray original = Sjis(QStringLiteral("題\r\n本文\r\n"));
    const QByteArray path = QFile::encodeName(folder_.File(kName));
    struct Case {
        const char* what;
        std::function<void()> meanwhile;  // what another program does
        bool replaced;
    };
    // Touching sets the times to now and leaves the bytes; the renamed file has the same bytes but
    // is another file. Both must stop the save, so comparing contents would not be enough.
    const Case cases[] = {
        {"nothing", [] {}, true},
        {"rewritten", [&] { ASSERT_TRUE(WriteRaw(path, "他\r\n")); }, false},
        {"rewritten, same size",
         [&] { ASSERT_TRUE(WriteRaw(path, Sjis(QStringLiteral("他\r\n本文\r\n")))); }, false},
        {"touched", [&] { ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), nullptr, 0), 0); },
         false},
        {"replaced by another file",
         [&] {
             ASSERT_TRUE(WriteRaw(folder_.File("other"), original));
             ASSERT_EQ(
                 rename(QFile::encodeName(folder_.File("other")).constData(), path.constData()), 0);
         },
         false},
        {"removed", [&] { ASSERT_EQ(unlink(path.constData()), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditableEntry entry = Read(original);
        ASSERT_TRUE(entry.ok);
        // The mode changes after the first reading, so the second one is what gets saved below.
        // 0640 also serves to check that the replacement takes over the permissions.
        ASSERT_EQ(chmod(path.constData(), 0640), 0);
        const EditableEntry again = ReadEntryForEdit(store_, kName);  // the mode change is seen
        c.meanwhile();
        const QByteArray before = diary_test::ReadAll(folder_.File(kName));
        const EditSaveResult saved =
            SaveEditedEntry(store_, again, QStringLiteral("新しい題"), QStringLiteral("本文"));
        EXPECT_EQ(saved.write.ok, c.replaced) << saved.write.error.toStdString();
        EXPECT_EQ(saved.changedOnDisk, !c.replaced);
        if (c.replaced) {
            EXPECT_EQ(diary_test::ReadAll(folder_.File(kName)),
                      Sjis(QStringLiteral("新しい題\r\n本文\r\n")));
            struct stat st {};
            ASSERT_EQ(stat(path.constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        } else {
            EXPECT_EQ(diary_test::ReadAll(folder_.File(kName)), before);
        }
        // The entry alone may be left, or nothing in the case that removed it. Another name would
        // be a file the save did not clear away.
        const std::vector<std::string> left = diary_test::RawNames(folder_.Path());
        EXPECT_LE(left.size(), 1u);
        for (const std::string& n : left) {
            EXPECT_EQ(n, kName.toStdString());
        }
    }
}

TEST_F(EntryEditTest, TextTheCodePageCannotHoldWritesNothing) {
    const EditableEntry entry = Read("t\r\nb\r\n");
    // The failure comes from the text, not the disk, so changedOnDisk stays false, and unencodable
    // holds just the character at fault, without the t before it.
    const EditSaveResult saved =
        SaveEditedEntry(store_, entry, QString::fromUtf8("t\U0001F600"), QStringLiteral("b"));
    EXPECT_FALSE(saved.write.ok);
    EXPECT_FALSE(saved.changedOnDisk);
    EXPECT_EQ(saved.write.unencodable, QString::fromUtf8("\U0001F600"));
    EXPECT_EQ(diary_test::ReadAll(folder_.File(kName)), QByteArray("t\r\nb\r\n"));
    // A no-break space typed in the title is saved as a space.
    const EditSaveResult spaced = SaveEditedEntry(store_, entry, QStringLiteral("a\u00a0b"), "b");
    EXPECT_TRUE(spaced.write.ok) << spaced.write.error.toStdString();
    EXPECT_EQ(diary_test::ReadAll(folder_.File(kName)), QByteArray("a b\r\nb\r\n"));
}

TEST_F(EntryEditTest, ALinkedEntryIsNotOpened) {
    ASSERT_TRUE(WriteRaw(folder_.File("target"), "t\r\n"));
    // The target lies in the same folder and is an ordinary file that could be read, so the
    // refusal comes from the link itself.
    ASSERT_EQ(symlink("target", QFile::encodeName(folder_.File(kName)).constData()), 0);
    const EditableEntry entry = ReadEntryForEdit(store_, kName);
    EXPECT_FALSE(entry.ok);
    EXPECT_TRUE(entry.error.contains(QStringLiteral("リンク"))) << entry.error.toStdString();
}

}  // namespace
