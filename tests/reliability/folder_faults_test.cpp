// The diary folder without write access, removed while the program runs,
// and entries deleted or rewritten by another program between the scan and
// a press or a delete: clear messages where the user acted, nothing else
// touched, no crash. Delete never removes a file other than the one whose
// date and title the user confirmed.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "diary/text/cp932.h"
#include "entry_window/frm_add.h"
#include "export/frm_output.h"
#include "shell/window_services.h"
#include "tests/reliability/rel_gui_support.h"
#include "tests/reliability/rel_support.h"
#include "tests/reliability/save_content.h"
#include "tests/support/window_test_support.h"

namespace {

using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::Sjis;

constexpr QPoint kOnWrite{240, 400};  // inside the new entry window's "書く"

// One day apart at 08:00. The list shows the newest first, so row 0 is C, row 1 is B and row 2 is
// A.
const QString kA = QStringLiteral("20030101080000.drf");
const QString kB = QStringLiteral("20030102080000.drf");
const QString kC = QStringLiteral("20030103080000.drf");

// The first line is the title and the rest the body. The exact bytes are kept to prove later that
// a file was not touched.
const QByteArray kBytesA = Sjis(QStringLiteral("一日目\r\n朝は雨。\r\n"));
const QByteArray kBytesB = Sjis(QStringLiteral("二日目\r\n散歩した。\r\n"));
const QByteArray kBytesC = Sjis(QStringLiteral("三日目\r\n本を読んだ。\r\n"));

// Entry files as old files are: last changed years ago.
void PutOld(rel::GuiDiary& diary, const QString& name, const QByteArray& bytes) {
    diary.Put(name, bytes);
    // Sets both access and change time to the start of January 2003. This has to follow the write,
    // which would set the present time; a later rewrite by a test then gives a clearly different
    // time.
    const timespec times[2] = {{1041400000, 0}, {1041400000, 0}};
    utimensat(AT_FDCWD, QFile::encodeName(diary.File(name)).constData(), times, 0);
}

void PutThree(rel::GuiDiary& diary) {
    PutOld(diary, kA, kBytesA);
    PutOld(diary, kB, kBytesB);
    PutOld(diary, kC, kBytesC);
}

// The save, delete and export a user can try, each answered by the seam;
// gives what the boxes said.
QString TrySave(AppServices& services, bool& windowStayed) {
    MessageBoxSeam::Reset();
    QPointer<FrmAdd> window = new FrmAdd(services, {}, nullptr);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    window->findChild<QLineEdit*>(QStringLiteral("titleBox"))->setText(QStringLiteral("今日の題"));
    window->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"))
        ->setPlainText(QStringLiteral("今日の本文"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mousePress(window, Qt::LeftButton, {}, kOnWrite);
    FlushDeletes();
    windowStayed = !window.isNull() && window->isVisible() &&
                   window->findChild<QLineEdit*>(QStringLiteral("titleBox"))->text() ==
                       QStringLiteral("今日の題") &&
                   window->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"))->toPlainText() ==
                       QStringLiteral("今日の本文");
    const QString said =
        MessageBoxSeam::Shown().empty() ? QString() : MessageBoxSeam::Shown().back().text;
    if (window) {
        window->close();
    }
    FlushDeletes();
    return said;
}

QString TryExport(FrmOutput* dialog, bool& dialogStayed) {
    MessageBoxSeam::Reset();
    // The dialog is closed before this returns, so callers must not use their pointer afterwards.
    // The guard tells whether the click itself already got rid of it.
    QPointer<FrmOutput> guard(dialog);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    // A push button acts on release, hence a full click, where the entry window needs only a
    // press.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    FlushDeletes();
    dialogStayed = !guard.isNull() && guard->isVisible();
    const QString said =
        MessageBoxSeam::Shown().empty() ? QString() : MessageBoxSeam::Shown().back().text;
    if (guard) {
        guard->close();
    }
    FlushDeletes();
    return said;
}

FrmOutput* OpenExport(AppServices& services) {
    // Has no parent, so nothing else closes it: each dialog opened here is meant to be handed to
    // TryExport, which does.
    auto* dialog = new FrmOutput(services, nullptr);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return dialog;
}

// Presses "削除する" for the selected entry and answers Yes, then OK; gives
// what the last box said.
QString TryDeleteSelected(rel::GuiDiary& diary) {
    MessageBoxSeam::Reset();
    // Yes goes to the confirmation and OK to the box that reports the result.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    diary.PressToolbar(1);
    // Both answers must be used up, which shows that both boxes appeared. The texts stay in
    // Shown() until the next Reset, so callers can still look at the confirmation.
    EXPECT_EQ(MessageBoxSeam::PendingAnswers(), 0);
    return MessageBoxSeam::Shown().empty() ? QString() : MessageBoxSeam::Shown().back().text;
}

// Selects list row `row`, then deletes it as above.
QString TryDelete(rel::GuiDiary& diary, int row) {
    diary.PressRow(row);
    EXPECT_EQ(diary.Main().State().selectedIndex, row);
    return TryDeleteSelected(diary);
}

void Contains(const QString& text, const QString& part) {
    EXPECT_TRUE(text.contains(part))
        << "「" << part.toStdString() << "」 not in: " << text.toStdString();
}

TEST(NoWriteAccess, SaveDeleteAndExportFailWithTheirReasonsAndTouchNothing) {
    // The test runs twice. The parent skips this branch, prepares the folders and starts the same
    // test as a child under another user; the child finds the folders through its environment and
    // makes the attempts here.
    if (rel::InChild()) {
        rel::GuiDiary diary(rel::ChildEnv("PENLARK_REL_DIARY"),
                            rel::ChildEnv("PENLARK_REL_SETTINGS"));
        bool stayed = false;
        const QString saved = TrySave(diary.Services(), stayed);
        EXPECT_TRUE(stayed) << "the new entry window lost what was typed";
        Contains(saved, QStringLiteral("日記を保存できませんでした"));
        Contains(saved, QStringLiteral("書き込む権限がありません"));

        // The main window opens only now, after the save attempt. Reading the folder still works,
        // so the three entries are listed.
        diary.OpenMain();
        ASSERT_EQ(diary.Main().Entries().Count(), 3);
        const QString deleted = TryDelete(diary, 1);
        Contains(deleted, QStringLiteral("削除できませんでした"));
        Contains(deleted, QStringLiteral("削除する権限がありません"));
        // The refusal must not come together with the success message, and the entry must stay in
        // the list.
        EXPECT_FALSE(deleted.contains(QStringLiteral("削除しました。")));
        EXPECT_EQ(diary.Main().Entries().Count(), 3);

        const QString exported = TryExport(OpenExport(diary.Services()), stayed);
        EXPECT_TRUE(stayed) << "the export dialog closed although nothing was written";
        Contains(exported, QStringLiteral("HTMLファイルを作成できませんでした"));
        Contains(exported, QStringLiteral("書き込む権限がありません"));
        // Without this the child would go on to set up folders and start a child of its own.
        return;
    }
    rel::GuiDiary diary;
    PutThree(diary);
    const QString settingsFolder = QFileInfo(diary.Folder()).path() + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    // Mode 0555 allows listing and reading but not creating, renaming or removing names. Those
    // depend on the folder's permissions, not on the files' own.
    chmod(QFile::encodeName(diary.Folder()).constData(), 0555);
    chmod(QFile::encodeName(settingsFolder).constData(), 0555);
    rel::OpenUpForOthers(diary.Folder());

    rel::ChildOptions options;
    // A privileged user is not held back by permission bits, so the attempts would succeed and the
    // test would prove nothing.
    options.unprivileged = true;
    options.environment = {
        QStringLiteral("PENLARK_REL_DIARY=") + diary.Folder(),
        QStringLiteral("PENLARK_REL_SETTINGS=") + settingsFolder + QStringLiteral("/at.ini")};
    const int rc = rel::RunThisTestInChild(options);
    // Write access comes back before the skip or any check can end the test, since the contents of
    // a folder without it cannot be removed by an ordinary user.
    chmod(QFile::encodeName(diary.Folder()).constData(), 0755);
    chmod(QFile::encodeName(settingsFolder).constData(), 0755);
    if (rc == rel::kCannotRun) {
        GTEST_SKIP() << "this machine cannot run the child as another user (see above)";
    }
    // Failures inside the child reach the parent only as its exit code.
    EXPECT_EQ(rc, 0) << "the child's checks failed (see its output above)";

    // Comparing the full list of names also shows that no half-written page or temporary file was
    // left behind.
    EXPECT_EQ(RawNames(diary.Folder()),
              (std::vector<std::string>{kA.toStdString(), kB.toStdString(), kC.toStdString()}));
    EXPECT_EQ(ReadAll(diary.File(kA)), kBytesA);
    EXPECT_EQ(ReadAll(diary.File(kB)), kBytesB);
    EXPECT_EQ(ReadAll(diary.File(kC)), kBytesC);
    // The settings file named to the child lies in here and must not have been created either.
    EXPECT_TRUE(RawNames(settingsFolder).empty());
}

TEST(DiaryFolderRemoved, EveryCommandSaysSoAndTheListComesBackWithTheFolder) {
    rel::GuiDiary diary;
    PutThree(diary);
    FrmMain& main = diary.OpenMain();
    ASSERT_EQ(main.Entries().Count(), 3);
    diary.PressRow(0);
    ASSERT_EQ(main.State().selectedIndex, 0);
    // Opened while the entries still exist, so that it carries a listing past the removal.
    QPointer<FrmOutput> openBefore = OpenExport(diary.Services());

    ASSERT_TRUE(QDir(diary.Folder()).removeRecursively());

    // Delete straight from the toolbar, with no redraw since the removal.
    MessageBoxSeam::Reset();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    // The selection still comes from the scan before the removal, so the confirmation appears as
    // usual and only the second box tells that the entry is gone.
    diary.PressToolbar(1);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    Contains(MessageBoxSeam::Shown()[1].text, QStringLiteral("この日記はすでに削除されています"));
    // The selection is dropped although nothing was deleted.
    EXPECT_EQ(main.State().selectedIndex, -1);

    // The list is empty now; moves and presses over it do nothing harmful.
    MessageBoxSeam::Reset();
    diary.HoverRow(0);
    diary.PressRow(0);
    diary.PressRow(1);
    EXPECT_EQ(main.State().selectedIndex, -1);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
    main.RedrawEntryList();
    EXPECT_EQ(main.Entries().Count(), 0);

    bool stayed = false;
    const QString saved = TrySave(diary.Services(), stayed);
    EXPECT_TRUE(stayed);
    Contains(saved, QStringLiteral("日記フォルダーが見つかりません"));

    // An export dialog opened before the removal still has its listing: the
    // page cannot go into the missing folder.
    const QString exported = TryExport(openBefore, stayed);
    EXPECT_TRUE(stayed);
    Contains(exported, QStringLiteral("保存先のフォルダーが見つかりません"));
    // One opened afterwards finds nothing to export: it writes nothing and
    // says nothing, so the answer held ready goes unused.
    EXPECT_EQ(TryExport(OpenExport(diary.Services()), stayed), QString());
    EXPECT_TRUE(stayed);
    // The one left over is the OK queued by TryExport.
    EXPECT_EQ(MessageBoxSeam::PendingAnswers(), 1);
    MessageBoxSeam::Reset();
    // None of the commands may quietly create the folder again.
    EXPECT_FALSE(QFileInfo::exists(diary.Folder()));

    // The folder comes back with an entry: the next redraw shows it.
    ASSERT_TRUE(QDir().mkpath(diary.Folder()));
    PutOld(diary, kB, kBytesB);
    // Moving over the list is enough to make it rescan; no redraw is asked for here.
    diary.HoverRow(0);
    ASSERT_EQ(main.Entries().Count(), 1);
    EXPECT_EQ(main.Entries().TitleAt(0), QStringLiteral("二日目"));
    diary.PressRow(0);
    EXPECT_EQ(main.PreviewCaption(), QStringLiteral("2003/01/02 08:00 - 二日目"));
    EXPECT_EQ(main.Controls().txtView->toPlainText(), QStringLiteral("散歩した。\n"));
}

TEST(AnotherCopy, ItsSavesAndDeletesShowAtTheNextMoveOverTheList) {
    rel::GuiDiary diary;
    PutThree(diary);
    FrmMain& main = diary.OpenMain();
    ASSERT_EQ(main.Entries().Count(), 3);

    // A second process works on the same folder and settings. It takes one command per line and
    // answers each with a line.
    rel::Worker other(diary.Folder(), diary.Settings().Path());
    ASSERT_TRUE(other.Running());
    other.Send(QStringLiteral("save other 1 1"));
    const std::optional<QString> saved = other.ReadLine();
    ASSERT_TRUE(saved && saved->startsWith(QStringLiteral("saved ")))
        << saved.value_or("").toStdString();
    // Drops the six characters of "saved " and keeps the file name.
    const QString name = saved->mid(6);

    // The new entry is later than the three of 2003, so it takes row 0. Once it is deleted, C is
    // back there.
    diary.HoverRow(0);
    ASSERT_EQ(main.Entries().Count(), 4);
    EXPECT_EQ(main.Entries().NameAt(0), name);
    EXPECT_EQ(main.Entries().TitleAt(0), rel::SaveTitle({QStringLiteral("other"), 1, 1}));

    other.Send(QStringLiteral("delete ") + name);
    EXPECT_EQ(other.ReadLine(), QStringLiteral("deleted"));
    diary.HoverRow(0);
    ASSERT_EQ(main.Entries().Count(), 3);
    EXPECT_EQ(main.Entries().NameAt(0), kC);
    EXPECT_EQ(other.Quit(), 0);
}

// What another program does to entry B after the main window's scan.
struct Change {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits or underscores.
    const char* name;
    std::function<void(rel::GuiDiary&)> apply;
};

void RewriteInPlace(rel::GuiDiary& d, const QByteArray& bytes) {
    // Truncating keeps the same file under the name: the inode stays, while the contents and the
    // change time are new.
    QFile f(d.File(kB));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
void ReplaceByRename(rel::GuiDiary& d, const QByteArray& bytes) {
    // Writes a second file and renames it over B, so the name passes in one step to a different
    // inode. The temporary name is gone afterwards.
    d.Put(QStringLiteral(".other-program.tmp"), bytes);
    ASSERT_EQ(rename(QFile::encodeName(d.File(QStringLiteral(".other-program.tmp"))).constData(),
                     QFile::encodeName(d.File(kB)).constData()),
              0);
}
void RemoveB(rel::GuiDiary& d) {
    ASSERT_TRUE(QFile::remove(d.File(kB)));
}

// The cases range from plain to hard to notice. One keeps the length by swapping two characters of
// the body, one puts the same bytes into a new file, and "Touched" alters nothing but the times.
// Each must still lead to a refusal.
const Change kChanges[] = {
    {"TitleRewrittenInPlace",
     [](auto& d) { RewriteInPlace(d, Sjis(QStringLiteral("別の題\r\n散歩した。\r\n"))); }},
    {"BodyRewrittenSameSize",
     [](auto& d) { RewriteInPlace(d, Sjis(QStringLiteral("二日目\r\n読書した。\r\n"))); }},
    {"ReplacedWithAnotherTitle",
     [](auto& d) { ReplaceByRename(d, Sjis(QStringLiteral("差し替え\r\n別の本文\r\n"))); }},
    {"ReplacedWithTheSameBytes", [](auto& d) { ReplaceByRename(d, kBytesB); }},
    {"Touched",
     [](auto& d) { utimensat(AT_FDCWD, QFile::encodeName(d.File(kB)).constData(), nullptr, 0); }},
    {"ReplacedByAFolder",
     [](auto& d) {
         RemoveB(d);
         // The inner folder makes this one non-empty, so a plain folder removal would fail on it
         // too.
         ASSERT_TRUE(QDir().mkpath(d.File(kB) + QStringLiteral("/inside")));
     }},
    {"ReplacedByAFifo",
     [](auto& d) {
         RemoveB(d);
         // Opening a FIFO for reading waits for a writer, so a delete that opens the name
         // carelessly would hang.
         ASSERT_EQ(mkfifo(QFile::encodeName(d.File(kB)).constData(), 0644), 0);
     }},
    {"ReplacedByALinkToAnotherEntry",
     [](auto& d) {
         RemoveB(d);
         // The target is a bare name and resolves inside the diary folder. Acting through the link
         // would hit entry C, whose bytes are checked at the end.
         ASSERT_EQ(symlink(kC.toUtf8().constData(), QFile::encodeName(d.File(kB)).constData()), 0);
     }},
};

class ChangedBeforeDelete : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedBeforeDelete, TheChangedFileIsKeptAndTheUserTold) {
    rel::GuiDiary diary;
    PutThree(diary);
    FrmMain& main = diary.OpenMain();
    diary.PressRow(1);  // B, the middle one
    ASSERT_EQ(diary.SelectedName(), kB);
    ASSERT_EQ(main.PreviewCaption(), QStringLiteral("2003/01/02 08:00 - 二日目"));

    // Comes after the press, so the user has seen the old title and text while the folder already
    // holds something else.
    GetParam().apply(diary);
    struct stat before {};
    // lstat describes a symbolic link itself rather than the entry it points to.
    ASSERT_EQ(lstat(QFile::encodeName(diary.File(kB)).constData(), &before), 0);
    // (Only a regular file is read here: opening a FIFO would wait.)
    const bool regular = S_ISREG(before.st_mode);
    const QByteArray bytesBefore = regular ? ReadAll(diary.File(kB)) : QByteArray();

    // The confirmation comes from what the user was shown; the delete must
    // not act on what the name holds now.
    MessageBoxSeam::Reset();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    diary.PressToolbar(1);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text,
              QStringLiteral("日付：2003/01/02 08:00\r\n題名：二日目\r削除しますか？"));
    const QString said = MessageBoxSeam::Shown()[1].text;
    EXPECT_FALSE(said.contains(QStringLiteral("削除しました。"))) << said.toStdString();
    Contains(said, QStringLiteral("ほかのプログラムで変更されています"));

    // Whatever the name holds now is still there, untouched, and so is
    // everything else.
    struct stat after {};
    ASSERT_EQ(lstat(QFile::encodeName(diary.File(kB)).constData(), &after), 0);
    // The same inode means the very same object is there, not a copy put back; the mode also
    // covers its type, such as folder or FIFO.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (regular) {
        EXPECT_EQ(ReadAll(diary.File(kB)), bytesBefore);
    }
    EXPECT_EQ(ReadAll(diary.File(kA)), kBytesA);
    EXPECT_EQ(ReadAll(diary.File(kC)), kBytesC);
    // No name with this prefix may be left from a delete that was begun and then given up.
    for (const std::string& name : RawNames(diary.Folder())) {
        EXPECT_FALSE(QString::fromStdString(name).startsWith(QStringLiteral(".penlark-"))) << name;
    }
}

// The parameterized tests run under the prefixed suite name Changes/ChangedBeforeDelete, so this
// plain TEST forms a suite of its own beside them.
TEST(ChangedBeforeDelete, AfterTheRefusalTheNewStateCanBeDeleted) {
    rel::GuiDiary diary;
    PutThree(diary);
    diary.OpenMain();
    diary.PressRow(1);
    RewriteInPlace(diary, Sjis(QStringLiteral("別の題\r\n散歩した。\r\n")));
    // This attempt is the refused one. Its text is checked in the cases above; here it matters
    // only that the file survives.
    TryDeleteSelected(diary);
    ASSERT_TRUE(QFileInfo::exists(diary.File(kB)));

    // The list now shows the new title; confirming that one deletes it.
    const QString said = TryDelete(diary, 1);
    // Shown() holds only the second attempt's boxes, because each attempt starts with a Reset.
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text,
              QStringLiteral("日付：2003/01/02 08:00\r\n題名：別の題\r削除しますか？"));
    Contains(said, QStringLiteral("削除しました。"));
    EXPECT_EQ(RawNames(diary.Folder()),
              (std::vector<std::string>{kA.toStdString(), kC.toStdString()}));
}

TEST(ChangedBeforeDelete, AnEntryAlreadyDeletedElsewhereIsReportedAndNothingElseGoes) {
    rel::GuiDiary diary;
    PutThree(diary);
    diary.OpenMain();
    diary.PressRow(1);
    RemoveB(diary);
    // A missing file gets its own message, different from that for a changed one.
    Contains(TryDeleteSelected(diary), QStringLiteral("この日記はすでに削除されています"));
    EXPECT_EQ(RawNames(diary.Folder()),
              (std::vector<std::string>{kA.toStdString(), kC.toStdString()}));
    EXPECT_EQ(ReadAll(diary.File(kA)), kBytesA);
    EXPECT_EQ(ReadAll(diary.File(kC)), kBytesC);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBeforeDelete, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// What a press shows after another program changed the folder since the
// last scan: caption and body always of one and the same file, as it is now.
struct PressCase {
    const char* name;
    std::function<void(rel::GuiDiary&)> apply;
    QString caption;  // for a press on row 1
    QString body;
};

// The press counts rows in the list as rescanned, not as last painted. With B gone the rows are C,
// A and row 1 is A; with a newer entry they are the new one, C, B, A and row 1 is C. A FIFO is not
// listed, so that case ends like the deletion.
const PressCase kPressCases[] = {
    {"RowEntryDeleted", RemoveB, QStringLiteral("2003/01/01 08:00 - 一日目"),
     QStringLiteral("朝は雨。\n")},
    {"RowEntryRewritten",
     [](auto& d) { RewriteInPlace(d, Sjis(QStringLiteral("書き直し\r\n新しい本文\r\n"))); },
     QStringLiteral("2003/01/02 08:00 - 書き直し"), QStringLiteral("新しい本文\n")},
    {"NewerEntryAdded",
     [](auto& d) {
         PutOld(d, QStringLiteral("20030104080000.drf"),
                Sjis(QStringLiteral("四日目\r\n新しい\r\n")));
     },
     QStringLiteral("2003/01/03 08:00 - 三日目"), QStringLiteral("本を読んだ。\n")},
    {"RowEntryMadeAFifo",
     [](auto& d) {
         RemoveB(d);
         ASSERT_EQ(mkfifo(QFile::encodeName(d.File(kB)).constData(), 0644), 0);
     },
     QStringLiteral("2003/01/01 08:00 - 一日目"), QStringLiteral("朝は雨。\n")},
};

class ChangedBeforePress : public ::testing::TestWithParam<PressCase> {};

TEST_P(ChangedBeforePress, ThePreviewShowsOneFileAsItIsNow) {
    rel::GuiDiary diary;
    PutThree(diary);
    FrmMain& main = diary.OpenMain();
    ASSERT_EQ(main.Entries().Count(), 3);
    // Here the change comes before any press, so the press itself has to notice it.
    GetParam().apply(diary);
    // Ends the test if the press blocks, as it would when the FIFO was opened for reading.
    rel::Watchdog watchdog(std::chrono::seconds(20), QStringLiteral("a press after a change"));
    diary.PressRow(1);
    // Row 1 is selected in each case, whichever entry it now stands for.
    EXPECT_EQ(main.State().selectedIndex, 1);
    EXPECT_EQ(main.PreviewCaption(), GetParam().caption);
    EXPECT_EQ(main.Controls().txtView->toPlainText(), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBeforePress, ::testing::ValuesIn(kPressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A trash whose information folder cannot be written made Qt's own trash
// count names for ever, the window frozen; one that is a plain file had the
// entry moved into files/ of the working folder. The delete ends, removes
// the entry outright, and says so after the usual words.
TEST(UnusableTrash, TheDeleteEndsAndTheReportSaysTheEntryWasRemovedOutright) {
    const diary_test::TempFolder data;
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.Path()));
    ASSERT_TRUE(diary_test::WriteRaw(data.File(QStringLiteral("Trash")), "x"));
    const QString work = data.MakeFolder(QStringLiteral("work"));
    const QString wasIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));

    rel::GuiDiary diary;
    PutThree(diary);
    diary.OpenMain();
    const QString said = [&] {
        rel::Watchdog watchdog(std::chrono::seconds(20), QStringLiteral("a delete"));
        return TryDelete(diary, 1);
    }();
    QDir::setCurrent(wasIn);
    qputenv("XDG_DATA_HOME", before);

    EXPECT_TRUE(said.startsWith(
        QStringLiteral("日付：2003/01/02 08:00\r\n題名：二日目\r削除しました。\r\n")))
        << said.toStdString();
    Contains(said, QStringLiteral("ごみ箱が使えないため、ごみ箱に移さずに削除しました"));
    Contains(said, QStringLiteral("フォルダーではありません"));
    Contains(said, QStringLiteral("Ctrl+Z"));
    EXPECT_EQ(RawNames(diary.Folder()),
              (std::vector<std::string>{kA.toStdString(), kC.toStdString()}));
    EXPECT_TRUE(RawNames(work).empty());
    EXPECT_EQ(ReadAll(data.File(QStringLiteral("Trash"))), QByteArray("x"));

    // Undo writes the kept bytes back.
    diary.Main().UndoDelete();
    EXPECT_EQ(ReadAll(diary.File(kB)), kBytesB);
}

}  // namespace
