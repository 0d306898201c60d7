// The card menu and undoing a delete in the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "main_window/entry_card.h"
#include "shell/window_services.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

// The text joins its lines with CR LF and then a lone CR. DeleteSelected compares it whole, so
// both kinds of line end have to match exactly.
const QString kDone = QStringLiteral("日付：2003/05/14 21:07\r\n題名：無題\r削除しました。");

// Texts of a menu's actions as shown, without their key column, each with
// whether it can be chosen.
QStringList MenuItems(const QMenu* menu) {
    QStringList items;
    for (const QAction* a : menu->actions()) {
        // A separator would otherwise add an item that no expected list names.
        if (a->isSeparator()) {
            continue;
        }
        // Only the part before the tab is kept, so "履歴" with its key Ctrl+H gives "履歴", or "履歴
        // (-)" when disabled. One list comparison then checks wording, order and enabled state
        // together.
        items << a->text().section(u'\t', 0, 0) +
                     (a->isEnabled() ? QString() : QStringLiteral(" (-)"));
    }
    return items;
}

}  // namespace

// OpenWithSelection has to run before DeleteSelected and before any check that uses selectedName_,
// because it sets that name. A test that opens the window itself must not rely on the name.
class EntryCommandsTest : public MainWindowTest {
  protected:
    // Three entries; the middle one, 2003/05/14 21:07 無題, is selected.
    FrmMain& OpenWithSelection() {
        // The body holds a CR LF so that the copy test can see what becomes of line ends on the
        // clipboard.
        selectedName_ = OpenWithMiddleSelected(QStringLiteral("消す本文\r\n二行目"));
        return Window();
    }
    // Both answers are queued before the command runs: Yes for the question, Ok for the message
    // that reports the delete. The count of 2 holds only if no box was shown earlier in the test,
    // and later boxes start at index 2. A failed ASSERT here leaves this helper but not the
    // calling test.
    void DeleteSelected() {
        MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        Window().RunToolbarCommand(1);
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
        ASSERT_EQ(MessageBoxSeam::Shown()[1].text, kDone);
        ASSERT_FALSE(QFile::exists(EntryPath(selectedName_)));
    }
    void PressCtrlZ() { QTest::keyClick(&Window(), Qt::Key_Z, Qt::ControlModifier); }

    // A right-button press on list row `row`, and the menu that follows it,
    // as the window system sends them; act runs while the menu is open.
    void RightClickRow(int row, const std::function<void(QMenu*)>& act) {
        // The point lies 40 pixels below the top edge of the row. A row with no card can be given
        // too, which is how the tests reach the empty part of the list.
        const QPoint at(50, row * kCardPitch + 40);
        QTest::mousePress(&PicList(), Qt::RightButton, Qt::NoModifier, at);
        // The watcher has to exist before the event is sent, since Ran() is checked straight after
        // sendEvent. The menu must therefore open, and act must run, within that call; act also
        // has to end the menu by choosing an item or closing it.
        WhenShown<QMenu> menu([&](QMenu* m) { act(m); });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, PicList().mapToGlobal(at));
        QApplication::sendEvent(&PicList(), &event);
        EXPECT_TRUE(menu.Ran());
        QTest::mouseRelease(&PicList(), Qt::RightButton, Qt::NoModifier, at);
    }
    // The item is made active and Return is pressed, so the choice passes through the menu's own
    // key handling instead of triggering the action directly. The loop ends at the first match.
    static void Choose(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->text().section(u'\t', 0, 0) == text) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
        // The failure above does not stop the test, so the menu is closed here rather than left
        // open.
        menu->close();
    }

    // File name of the selected entry, without its directory; EntryPath turns it into a path. It
    // stays valid after the delete, which lets a test look for the file again.
    QString selectedName_;
};

TEST_F(EntryCommandsTest, CtrlZPutsTheDeletedEntryBackOnceAndTheListShowsIt) {
    FrmMain& w = OpenWithSelection();
    // Read before the delete, so the restored file can be compared byte for byte.
    const QByteArray bytes = TempDiary::ReadBytes(EntryPath(selectedName_));
    EXPECT_FALSE(w.CanUndoDelete());
    DeleteSelected();
    EXPECT_EQ(w.Entries().Count(), 2);
    EXPECT_TRUE(w.CanUndoDelete());

    PressCtrlZ();
    EXPECT_EQ(TempDiary::ReadBytes(EntryPath(selectedName_)), bytes);
    EXPECT_EQ(MessageBoxSeam::Shown().size(), 2u);  // no box of its own
    EXPECT_EQ(w.Entries().Count(), 3);
    // The pointer's place is not set by this test, so the expected highlight is taken from
    // hotIndex instead of being fixed.
    EXPECT_TRUE(ListRowShows(PicList(), 1, QStringLiteral("無題"),
                             QStringLiteral("2003/05/14 21:07"), w.State().hotIndex == 1));
    EXPECT_FALSE(w.CanUndoDelete());

    // Only the last delete is undone, and only once.
    PressCtrlZ();
    // The file count shows that the second key press neither wrote another copy nor, by the next
    // check, opened a box.
    EXPECT_EQ(diary_.EntryFiles().size(), 3);
    EXPECT_EQ(MessageBoxSeam::Shown().size(), 2u);
}

TEST_F(EntryCommandsTest, UndoTakesTheNextFreeSecondAndSaysSo) {
    FrmMain& w = OpenWithSelection();
    DeleteSelected();
    // Another program writes an entry under the same name meanwhile.
    AddEntry(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)), QStringLiteral("別の日記"), QString());
    // Kept to prove that undo leaves the newcomer's file as it was.
    const QByteArray other = TempDiary::ReadBytes(EntryPath(selectedName_));

    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    w.UndoDelete();
    EXPECT_EQ(TempDiary::ReadBytes(EntryPath(selectedName_)), other);
    // The name carries the time to the second: 21:07:09 is taken, so the entry returns as
    // 21:07:10.
    EXPECT_TRUE(QFile::exists(EntryPath(QStringLiteral("20030514210710.drf"))));
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 3u);
    const ShownMessage& told = MessageBoxSeam::Shown()[2];
    EXPECT_EQ(told.icon, MsgIcon::Information);
    EXPECT_TRUE(told.text.contains(QStringLiteral("2003/05/14 21:07:10")))
        << told.text.toStdString();
    // Two entries were left by the delete; the newcomer and the restored one make four.
    EXPECT_EQ(w.Entries().Count(), 4);
}

TEST_F(EntryCommandsTest, AnEntryGoneFromTheTrashIsReported) {
    FrmMain& w = OpenWithSelection();
    DeleteSelected();
    // The trash is emptied.
    const QString trashed = w.LastDeleted().trashedPath;
    // The prefix is checked before the file is removed, so the remove below acts on a file inside
    // the trash directory under XDG_DATA_HOME.
    ASSERT_TRUE(
        trashed.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/")))
        << trashed.toStdString();
    ASSERT_TRUE(QFile::remove(trashed));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    w.UndoDelete();
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 3u);
    EXPECT_EQ(MessageBoxSeam::Shown()[2].icon, MsgIcon::Warning);
    EXPECT_TRUE(MessageBoxSeam::Shown()[2].text.contains(QStringLiteral("ごみ箱にありません")));
    // Nothing came back: the two entries left by the delete are still the only ones.
    EXPECT_EQ(diary_.EntryFiles().size(), 2);
}

TEST_F(EntryCommandsTest, RightPressSelectsTheCardAndOpensItsMenu) {
    AddEntries(2);
    FrmMain& w = OpenWindow();
    QStringList items;
    RightClickRow(1, [&](QMenu* menu) {
        // The press selected the card, as any press does, before the menu.
        EXPECT_EQ(w.State().selectedIndex, 1);
        // The list runs from newest to oldest, so row 1 of two entries is the older one, number 0.
        EXPECT_EQ(w.PreviewCaption(), DateOf(0) + QStringLiteral(" - ") + TitleOf(0));
        items = MenuItems(menu);
        menu->close();
    });
    // Nothing has been deleted yet, so undo is disabled even with a card under the pointer.
    EXPECT_EQ(items, (QStringList{QStringLiteral("編集する"), QStringLiteral("削除する"),
                                  QStringLiteral("本文をコピー"), QStringLiteral("検索"),
                                  QStringLiteral("元に戻す (-)"), QStringLiteral("履歴"),
                                  QStringLiteral("読みやすいページを作る")}));

    // Below the last card the menu has nothing to act on but undo.
    RightClickRow(3, [&](QMenu* menu) {
        items = MenuItems(menu);
        menu->close();
    });
    EXPECT_EQ(items, (QStringList{QStringLiteral("編集する (-)"), QStringLiteral("削除する (-)"),
                                  QStringLiteral("本文をコピー (-)"), QStringLiteral("検索"),
                                  QStringLiteral("元に戻す (-)"), QStringLiteral("履歴"),
                                  QStringLiteral("読みやすいページを作る")}));
    // A press below the cards keeps the earlier selection, although the menu's card commands are
    // disabled there.
    EXPECT_EQ(w.State().selectedIndex, 1);
}

// From the menu of any row, with or without a card under the pointer.
TEST_F(EntryCommandsTest, MenuOpensTheWebPageWindow) {
    FrmMain& w = OpenWithSelection();
    int webPages = 0;
    int exports = 0;
    // Both openers are replaced by counters, which also shows that the web page command does not
    // reach the export opener.
    w.SetWebExportOpener([&] { ++webPages; });
    w.SetExportOpener([&] { ++exports; });
    QString keys;
    RightClickRow(1, [&](QMenu* menu) {
        for (const QAction* a : menu->actions()) {
            if (a->text().startsWith(QStringLiteral("読みやすいページを作る"))) {
                keys = a->text().section(u'\t', 1);
            }
        }
        Choose(menu, QStringLiteral("読みやすいページを作る"));
    });
    EXPECT_EQ(keys, QStringLiteral("Ctrl+Shift+E"));
    EXPECT_EQ(webPages, 1);
    RightClickRow(3, [&](QMenu* menu) { Choose(menu, QStringLiteral("読みやすいページを作る")); });
    EXPECT_EQ(webPages, 2);
    EXPECT_EQ(exports, 0);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
}

// 履歴 opens the history of the card's entry (none below the last card), and
// the list selects an entry the history restored.
TEST_F(EntryCommandsTest, MenuOpensTheHistoryOfTheCardsEntry) {
    FrmMain& w = OpenWithSelection();
    QStringList opened;
    // Index 0 is a different entry from the selected one at index 1, so a change of selection can
    // be seen.
    const QString other = w.Entries().NameAt(0);
    w.SetHistoryOpener(
        [&](const QString& entry, const std::function<void(const QString&)>& onRestored) {
            opened.append(entry);
            // The callback runs at once, as if the history had restored the other entry, and this
            // moves the selection to index 0.
            onRestored(other);
        });
    QString keys;
    RightClickRow(1, [&](QMenu* menu) {
        for (const QAction* a : menu->actions()) {
            if (a->text().startsWith(QStringLiteral("履歴"))) {
                keys = a->text().section(u'\t', 1);
            }
        }
        Choose(menu, QStringLiteral("履歴"));
    });
    EXPECT_EQ(keys, QStringLiteral("Ctrl+H"));
    RightClickRow(3, [&](QMenu* menu) { Choose(menu, QStringLiteral("履歴")); });
    // Row 3 has no card and passes an empty name, not the name of the selected entry.
    EXPECT_EQ(opened, (QStringList{selectedName_, QString()}));
    EXPECT_EQ(w.State().selectedIndex, 0);
    QTest::keyClick(&PicList(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(opened.size(), 3);
    // The key works on the selection, which the callback has moved to the other entry.
    EXPECT_EQ(opened.last(), other);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
}

TEST_F(EntryCommandsTest, MenuCopiesTheBodyDeletesAndUndoes) {
    FrmMain& w = OpenWithSelection();
    // Cleared first, so text left from before cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    RightClickRow(1, [&](QMenu* menu) { Choose(menu, QStringLiteral("本文をコピー")); });
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("消す本文\n二行目"));

    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    RightClickRow(1, [&](QMenu* menu) { Choose(menu, QStringLiteral("削除する")); });
    // Copying showed no box, so the two counted here both belong to the delete.
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[1].text, kDone);
    EXPECT_FALSE(QFile::exists(EntryPath(selectedName_)));

    // Undo from the menu of any row, with or without a card.
    RightClickRow(3, [&](QMenu* menu) { Choose(menu, QStringLiteral("元に戻す")); });
    EXPECT_TRUE(QFile::exists(EntryPath(selectedName_)));
    EXPECT_EQ(w.Entries().Count(), 3);
}
