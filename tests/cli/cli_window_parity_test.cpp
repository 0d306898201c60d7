// The command line writes what the windows write: `new` the entry file of
// the new entry window, with its refusals, `export` the page of the export
// dialog and `export --format web` the page of the web page window, byte for
// byte.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "diary/store/entry_edit.h"
#include "diary/store/new_entry.h"
#include "diary/text/cp932.h"
#include "entry_window/frm_add.h"
#include "export/frm_output.h"
#include "export/frm_web_export.h"
#include "shell/window_services.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

using cli_test::FakeTerminal;
using cli_test::ReadAll;

// In the window's own coordinates, since the click is sent to the window and not to a child
// button. A change of the window's layout has to move this point too.
constexpr QPoint kOnWrite{240, 400};  // inside "書く"

// Both ways of writing work on the one diary and settings file of diary_, so a difference in the
// bytes comes from the writer and not from its surroundings. Each helper empties the diary again
// before the other way has its turn.
class WindowParityTest : public ::testing::Test {
  protected:
    void SetUp() override { MessageBoxSeam::Reset(); }
    void TearDown() override {
        // A failed assertion can leave a window open. The weak pointer is null if the window has
        // already deleted itself, so closing here does not touch a dead object. The deletes are
        // flushed while diary_, whose services the windows were given, still exists.
        if (entryWindow_) {
            entryWindow_->close();
        }
        if (dialog_) {
            dialog_->close();
        }
        FlushDeletes();
        MessageBoxSeam::Reset();
    }

    // The entry file the window writes for title and box text; the diary is
    // emptied again afterwards.
    QByteArray WindowEntry(const QString& title, const QString& box) {
        entryWindow_ = new FrmAdd(
            diary_.services, [] {}, nullptr);
        entryWindow_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(entryWindow_));
        entryWindow_->findChild<QLineEdit*>(QStringLiteral("titleBox"))->setText(title);
        entryWindow_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"))->setPlainText(box);
        // Queued before the click, because a message box brought up by the click wants its answer
        // while the click is still being handled.
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        QTest::mouseClick(entryWindow_, Qt::LeftButton, {}, kOnWrite);
        // Null if writing closed and destroyed the window; a window that is still open, as after a
        // refusal, is closed here.
        if (entryWindow_) {
            entryWindow_->close();
        }
        FlushDeletes();
        return TakeOnlyEntry();
    }

    // The entry file `penlark new` writes for the arguments, and what it
    // says on standard error.
    QByteArray CommandEntry(std::vector<QByteArray> args, QString* error = nullptr) {
        FakeTerminal io;
        CommandLineSetup setup{diary_.DiaryPath(), diary_.settings.Path(), diary_.dir.path()};
        // Callers pass just what follows the command's name, so that is put in front here. A
        // refusal gives an empty result, as TakeOnlyEntry then finds no file.
        args.insert(args.begin(), "new");
        RunCommands(args, io, setup);
        if (error != nullptr) {
            *error = QString::fromUtf8(io.err);
        }
        return TakeOnlyEntry();
    }

    // Removing the file keeps the two ways apart: were the window's entry left in place, the
    // command's would be a second file and files[0] might be the wrong one. File names are not
    // compared, just the bytes.
    QByteArray TakeOnlyEntry() {
        const QStringList files = diary_.EntryFiles();
        EXPECT_LE(files.size(), 1);
        if (files.isEmpty()) {
            return {};
        }
        const QString path = diary_.DiaryFile(files[0]);
        const QByteArray bytes = ReadAll(path);
        QFile::remove(path);
        return bytes;
    }

    TempDiary diary_;
    QPointer<FrmAdd> entryWindow_;
    QPointer<FrmOutput> dialog_;
};

TEST_F(WindowParityTest, NewWritesTheEntryFileOfTheNewEntryWindow) {
    struct Case {
        QString title;
        QString box;  // the window's body box; the command takes it as one argument
    };
    // A plain two-line entry, an empty title, a text ending in line breaks, and look-alike wave
    // marks, minus, yen and half-width kana, where the conversion to CP932 must come out the same
    // both ways.
    const Case cases[] = {
        {QStringLiteral("晴れ"), QStringLiteral("散歩した。\n夕方は雨。")},
        {QString(), QStringLiteral("題のない日")},
        {QStringLiteral("末尾"), QStringLiteral("改行で終わる\n\n")},
        {QStringLiteral("〜と～"), QStringLiteral("−¥ＡＢＣ｡ｶﾀｶﾅ")},
    };
    for (const Case& c : cases) {
        const QByteArray window = WindowEntry(c.title, c.box);
        // Two empty results would compare equal, so the window must have written something before
        // the comparison means anything.
        ASSERT_FALSE(window.isEmpty()) << c.title.toStdString();
        // Arguments go in as UTF-8, the code set FakeTerminal takes by default. A line break
        // within the text stays part of the one argument.
        const QByteArray command = CommandEntry({"--title", c.title.toUtf8(), c.box.toUtf8()});
        EXPECT_EQ(command, window) << c.title.toStdString();
    }
    // Looked at once after all the cases, so it shows that a time was stored, not which of the two
    // ways stored it. The refusal tests below check the opposite.
    EXPECT_TRUE(diary_.LastTime() != TempDiary::kAbsent);
}

TEST_F(WindowParityTest, NewRefusesWhatTheWindowRefusesForTheSameReason) {
    // WindowEntry would close the window and give back just the file's bytes; here the open window
    // and its message matter, so the steps are done by hand.
    entryWindow_ = new FrmAdd(
        diary_.services, [] {}, nullptr);
    entryWindow_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(entryWindow_));
    entryWindow_->findChild<QLineEdit*>(QStringLiteral("titleBox"))->setText(QStringLiteral("笑😀"));
    entryWindow_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"))
        ->setPlainText(QStringLiteral("本文🍰"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(entryWindow_, Qt::LeftButton, {}, kOnWrite);
    // The window stays open with the texts and says why.
    ASSERT_FALSE(MessageBoxSeam::Shown().empty());
    const QString shown = MessageBoxSeam::Shown().back().text;
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());

    QString error;
    EXPECT_TRUE(CommandEntry({"--title", "笑😀", "本文🍰"}, &error).isEmpty());
    // Both name the same characters with the same words; only the advice
    // that follows is each one's own.
    const QString common = shown.section(QStringLiteral("\n\n"), 0, 0);
    // One character comes from the title and one from the body, so the message must have looked
    // through both texts. The part compared ends at the first blank line of the window's message.
    EXPECT_TRUE(common.contains(QStringLiteral("「😀」(U+1F600)、「🍰」(U+1F370)")));
    EXPECT_TRUE(error.startsWith(common)) << error.toStdString() << "\n" << shown.toStdString();
    // Neither refusal may leave a trace in the settings.
    EXPECT_EQ(diary_.LastTime(), TempDiary::kAbsent);
}

// The new entry window, its edit and `new` hold to one size limit, with
// the same words: a text whose file would be one byte larger is not saved.
TEST_F(WindowParityTest, NoWayInWritesAnEntryOverTheSizeLimit) {
    // Title "t" CR LF, a first line, lines of 999 characters each after a
    // line end, and the closing CR LF: kEntrySizeLimit + 1 bytes in all.
    constexpr qsizetype kLine = 1 + 999;  // the line break becomes CR LF
    // The 5 bytes are the title "t" (1) and the two CR LF pairs (2 + 2) around the body; `text` is
    // what remains for the body, counted in file bytes.
    const qsizetype text = kEntrySizeLimit + 1 - 5;
    // Each full line costs 1001 bytes in the file: CR LF and 999 letters. The first line takes the
    // remainder. With a body of 2500 bytes there would be 2 full lines and a first line of 2500 -
    // 2002 = 498 letters.
    const qsizetype lines = text / (kLine + 1);
    QString box(text - lines * (kLine + 1), u'x');
    // More than enough: the box holds one character for each line break where the file holds two
    // bytes.
    box.reserve(text);
    for (qsizetype i = 0; i < lines; ++i) {
        box += u'\n' + QString(kLine - 1, u'a');
    }
    // Checks the sum above against the real conversion. If the body's line ends or the file's
    // layout changed, this would fail first, rather than the refusals being tested at the wrong
    // size.
    ASSERT_EQ(EncodeCp932(QStringLiteral("t\r\n") + EntryBodyFromText(box) + QStringLiteral("\r\n"))
                  .bytes.size(),
              kEntrySizeLimit + 1);
    // The exact size is part of the words, so a window or command that counted the bytes
    // differently would not match. What follows this beginning may differ.
    const QString refusal = EntryTooLargeText(kEntrySizeLimit + 1);

    // Fills and presses either form of the window and expects the refusal. Keeping the window in
    // entryWindow_ lets TearDown close it if an assertion stops the lambda halfway; such an
    // assertion leaves the lambda, not the test.
    auto press = [&](FrmAdd* window) {
        entryWindow_ = window;
        entryWindow_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(entryWindow_));
        entryWindow_->findChild<QLineEdit*>(QStringLiteral("titleBox"))
            ->setText(QStringLiteral("t"));
        entryWindow_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"))->setPlainText(box);
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        QTest::mouseClick(entryWindow_, Qt::LeftButton, {}, kOnWrite);
        ASSERT_FALSE(MessageBoxSeam::Shown().empty());
        EXPECT_TRUE(MessageBoxSeam::Shown().back().text.startsWith(refusal))
            << MessageBoxSeam::Shown().back().text.left(200).toStdString();
        // A null pointer here would mean that the window closed itself and took the unsaved text
        // with it.
        ASSERT_TRUE(entryWindow_);  // it stays open with the text
        entryWindow_->close();
        FlushDeletes();
    };
    press(new FrmAdd(
        diary_.services, [] {}, nullptr));
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());

    const QString name = QStringLiteral("20030514210709.drf");
    // An entry already on disk, to show that a refused edit neither shortens nor replaces it. The
    // comparison after the press is against these very bytes.
    const QByteArray before = cli_test::Sjis(QStringLiteral("晴れ\r\n散歩した。\r\n"));
    ASSERT_TRUE(cli_test::WriteAll(diary_.DiaryFile(name), before));
    press(new FrmAdd(
        diary_.services, ReadEntryForEdit(diary_.store, name), [](const QString&) {}, nullptr));
    EXPECT_EQ(ReadAll(diary_.DiaryFile(name)), before);
    // Needed before CommandEntry, which gives back whatever single entry it finds: this one would
    // pass for the command's and make the check for an empty result fail.
    QFile::remove(diary_.DiaryFile(name));

    QString error;
    EXPECT_TRUE(CommandEntry({"--title", "t", box.toUtf8()}, &error).isEmpty());
    EXPECT_TRUE(error.startsWith(refusal)) << error.left(200).toStdString();
    // Covers the three refusals above at once: new window, edit and command.
    EXPECT_EQ(diary_.LastTime(), TempDiary::kAbsent);
}

TEST_F(WindowParityTest, ExportWritesThePageOfTheExportDialog) {
    // The title and text hold `<B>` and `&amp;`, so the two pages must also treat markup
    // characters alike; a second entry brings the order of entries and what stands between them
    // into the comparison.
    ASSERT_TRUE(diary_.store
                    .WriteEntryAt(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)),
                                  QStringLiteral("晴れ<B>"), QStringLiteral("散歩した。\r\n&amp;"))
                    .ok);
    ASSERT_TRUE(diary_.store
                    .WriteEntryAt(QDateTime(QDate(2003, 6, 1), QTime(8, 0)), QStringLiteral("雨"),
                                  QStringLiteral("家にいた。"))
                    .ok);
    dialog_ = new FrmOutput(diary_.services, nullptr);
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_));
    // Just the title is changed. The path stays as the dialog offers it, and the page is then
    // looked for as mydiary.html in the diary folder.
    dialog_->findChild<QLineEdit*>(QStringLiteral("txtTitle"))->setText(QStringLiteral("私の日記"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(dialog_->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    const QByteArray page = ReadAll(diary_.DiaryFile(QStringLiteral("mydiary.html")));
    ASSERT_FALSE(page.isEmpty());
    QFile::remove(diary_.DiaryFile(QStringLiteral("mydiary.html")));

    FakeTerminal io;
    CommandLineSetup setup{diary_.DiaryPath(), diary_.settings.Path(), diary_.dir.path()};
    // The relative name after -o is taken from the setup's third member, the working folder, which
    // is why the page is read from diary_.dir and not from the diary folder.
    ASSERT_EQ(RunCommands({"export", "--title", "私の日記", "-o", "page.html"}, io, setup), 0)
        << io.err.toStdString();
    EXPECT_EQ(ReadAll(diary_.dir.filePath(QStringLiteral("page.html"))), page);
    // The same terminal serves the second run, so what the first one said must go before the
    // output can be compared with the page.
    io.out.clear();
    // Without -o the page itself goes to standard output; a single extra byte, such as a closing
    // line end, would fail the comparison.
    ASSERT_EQ(RunCommands({"export", "--title", "私の日記"}, io, setup), 0);
    EXPECT_EQ(io.out, page);
}

TEST_F(WindowParityTest, WebExportWritesThePageOfTheWebPageWindow) {
    ASSERT_TRUE(diary_.store
                    .WriteEntryAt(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)),
                                  QStringLiteral("晴れ<B>"), QStringLiteral("散歩した。\r\n&amp;"))
                    .ok);
    // A weak pointer, so that the check below can see the window delete itself.
    QPointer<FrmWebExport> window = new FrmWebExport(diary_.services, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->findChild<QLineEdit*>(QStringLiteral("txtTitle"))->setText(QStringLiteral("私の日記"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    // A window closing itself is deleted later by the event loop; flushing makes that happen now,
    // so a null pointer proves that the export finished and closed the window.
    FlushDeletes();
    ASSERT_TRUE(window.isNull());
    const QByteArray page = ReadAll(diary_.DiaryFile(QStringLiteral("mydiary-web.html")));
    ASSERT_FALSE(page.isEmpty());

    FakeTerminal io;
    CommandLineSetup setup{diary_.DiaryPath(), diary_.settings.Path(), diary_.dir.path()};
    ASSERT_EQ(RunCommands({"export", "--format", "web", "--title", "私の日記", "-o", "web.html"},
                          io, setup),
              0)
        << io.err.toStdString();
    // As with the export dialog, the command is given the same title as the window, since the
    // title is part of what the page is made from.
    EXPECT_EQ(ReadAll(diary_.dir.filePath(QStringLiteral("web.html"))), page);
}

}  // namespace
