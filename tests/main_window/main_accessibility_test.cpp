// What a screen reader finds in the main window and hears from it: the list
// and its entries by name, the selection as states and events, the toolbar
// as buttons whose presses run from the event loop, names for the standard
// controls; and that none of it changes a pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "main_window/entry_card.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/accessible_tree.h"

namespace {

class MainAccessibilityTest : public MainWindowTest {
  protected:
    QAccessibleInterface* List() { return AccessibleOf(&PicList()); }
    QAccessibleInterface* Item(int row) { return List()->child(row); }
    QAccessibleInterface* WindowPart(QAccessible::Role role, const QString& name) {
        return FindAccessible(AccessibleOf(&Window()), role, name);
    }
    static QString NameOf(int k) { return DateOf(k) + u' ' + TitleOf(k); }
};

TEST_F(MainAccessibilityTest, ListNamesEveryEntryNewestFirstWithTheCardsPlaces) {
    AddEntries(7);
    FrmMain& w = OpenWindow();
    QAccessibleInterface* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("今までに書いた日記"));
    // The window finds the list among its children, where a reader walks.
    EXPECT_EQ(FindAccessible(AccessibleOf(&w), QAccessible::List, w.ListCaption()), list);

    QStringList expected;
    for (int k = 6; k >= 0; --k) {
        expected << NameOf(k);
    }
    ASSERT_EQ(ChildNames(list, QAccessible::ListItem), expected);
    EXPECT_EQ(NameOf(6), QStringLiteral("2003/05/14 21:13 日記 6"));

    // rowsPerPage + 1 cards are drawn; the one after them is scrolled away.
    const int rows = w.State().rowsPerPage;
    ASSERT_LT(rows + 1, 7);
    for (int row = 0; row < 7; ++row) {
        QAccessibleInterface* item = Item(row);
        EXPECT_EQ(list->indexOfChild(item), row);
        EXPECT_EQ(item->parent(), list);
        if (row <= rows) {
            const QRect card(PicList().mapToGlobal(QPoint(0, row * kCardPitch)), QSize(201, 80));
            EXPECT_EQ(item->rect(),
                      card & QRect(PicList().mapToGlobal(QPoint(0, 0)), PicList().size()))
                << "row " << row;
            EXPECT_FALSE(item->state().offscreen) << "row " << row;
            EXPECT_EQ(list->childAt(card.center().x(), card.center().y()), item);
        } else {
            EXPECT_TRUE(item->state().offscreen) << "row " << row;
        }
    }
    // Scrolled down by one, the first card is out of view.
    w.Controls().vsbList->setValue(1);
    EXPECT_TRUE(Item(0)->state().offscreen);
    EXPECT_EQ(Item(1)->rect().topLeft(), PicList().mapToGlobal(QPoint(0, 0)));
}

TEST_F(MainAccessibilityTest, SelectionMovesAsStatesAndEvents) {
    AddEntries(4);
    OpenWithListFocus();
    HeardEvents heard;

    PressListRow(1);
    EXPECT_TRUE(Item(1)->state().selected);
    EXPECT_TRUE(Item(1)->state().focused);
    EXPECT_FALSE(Item(0)->state().selected);
    EXPECT_EQ(List()->focusChild(), Item(1));
    using Heard = HeardEvents::Heard;
    EXPECT_EQ(
        heard.Of(QAccessible::Selection),
        (std::vector<Heard>{{QAccessible::Selection, QAccessible::ListItem, NameOf(2), 1, true}}));
    EXPECT_EQ(
        heard.Of(QAccessible::Focus),
        (std::vector<Heard>{{QAccessible::Focus, QAccessible::ListItem, NameOf(2), 1, true}}));
    // The preview's caption, drawn on the window, names the entry now.
    ASSERT_EQ(heard.Of(QAccessible::NameChanged).size(), 1u);
    EXPECT_EQ(heard.Of(QAccessible::NameChanged)[0].name,
              DateOf(2) + QStringLiteral(" - ") + TitleOf(2));

    heard.Clear();
    QTest::keyClick(&PicList(), Qt::Key_Down);
    EXPECT_FALSE(Item(1)->state().selected);
    EXPECT_TRUE(Item(2)->state().selected);
    EXPECT_TRUE(Item(2)->state().focused);
    // The card left hears it too, its state off: AT-SPI tells each item's
    // state as it is when the event goes out.
    EXPECT_EQ(
        heard.Of(QAccessible::Selection),
        (std::vector<Heard>{{QAccessible::Selection, QAccessible::ListItem, NameOf(2), 1, false},
                            {QAccessible::Selection, QAccessible::ListItem, NameOf(1), 2, true}}));
    EXPECT_EQ(
        heard.Of(QAccessible::Focus),
        (std::vector<Heard>{{QAccessible::Focus, QAccessible::ListItem, NameOf(1), 2, true}}));

    // The same selection drawn again tells nothing new.
    heard.Clear();
    Window().PaintMainWindow();
    EXPECT_TRUE(heard.Of(QAccessible::Selection).empty());

    // The keyboard leaving and coming back by Tab: the selected card has it.
    Window().Controls().txtView->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(Item(2)->state().focused);
    heard.Clear();
    PicList().setFocus(Qt::BacktabFocusReason);
    QCoreApplication::processEvents();
    const std::vector<Heard> focus = heard.Of(QAccessible::Focus);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back(), (Heard{QAccessible::Focus, QAccessible::ListItem, NameOf(1), 2, true}));
}

TEST_F(MainAccessibilityTest, NewRowsAreOneNoticeAndTheSelectionMovesWithItsEntry) {
    AddEntries(5);
    FrmMain& w = OpenSelecting(1);
    HeardEvents heard;
    AddEntry(TimeOf(10), QStringLiteral("新しい"), QStringLiteral("本文"));
    w.RedrawEntryList();
    std::vector<HeardEvents::Heard> created;
    for (const HeardEvents::Heard& h : heard.Of(QAccessible::ObjectCreated)) {
        if (h.role == QAccessible::ListItem) {
            created.push_back(h);
        }
    }
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].name, DateOf(10) + QStringLiteral(" 新しい"));
    EXPECT_EQ(created[0].index, 0);
    EXPECT_EQ(List()->childCount(), 6);
    // The selected entry moved down a row; the row it left was never
    // selected and hears nothing.
    EXPECT_EQ(heard.Of(QAccessible::Selection),
              (std::vector<HeardEvents::Heard>{
                  {QAccessible::Selection, QAccessible::ListItem, NameOf(3), 2, true}}));
}

TEST_F(MainAccessibilityTest, PressingACardSelectsItAndBringsItIntoView) {
    AddEntries(7);
    FrmMain& w = OpenWindow();
    QAccessibleInterface* last = Item(6);
    ASSERT_TRUE(last->state().offscreen);
    ASSERT_TRUE(PressAccessible(last));
    // Queued: nothing moves while the reader waits for its answer.
    EXPECT_EQ(w.State().selectedIndex, -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.SelectedName(), w.ViewName(6));
    EXPECT_TRUE(last->state().selected);
    EXPECT_FALSE(last->state().offscreen);
    EXPECT_EQ(w.PreviewCaption(), DateOf(0) + QStringLiteral(" - ") + TitleOf(0));
}

TEST_F(MainAccessibilityTest, NothingIsPressedUnderAnotherWindowsModalOne) {
    AddEntries(2);
    FrmMain& w = OpenWindow();
    int written = 0;
    w.SetNewEntryOpener([&] { ++written; });
    QDialog dialog(&w);
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_TRUE(PressAccessible(Item(1)));
    EXPECT_TRUE(PressAccessible(WindowPart(QAccessible::Button, QStringLiteral("日記を書く"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.State().selectedIndex, -1);
    EXPECT_EQ(written, 0);

    // A press asked for before the modal window came does not run under it.
    dialog.hide();
    PressAccessible(Item(1));
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.State().selectedIndex, -1);

    dialog.hide();
    PressAccessible(Item(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.State().selectedIndex, 1);
}

TEST_F(MainAccessibilityTest, ToolbarButtonsPressFromTheEventLoop) {
    AddEntries(1);
    FrmMain& w = OpenSelecting(0);
    int written = 0;
    int exported = 0;
    w.SetNewEntryOpener([&] { ++written; });
    w.SetExportOpener([&] { ++exported; });
    struct Case {
        QString caption;
        QString keys;
        QPoint face;  // inside the face on the window
    };
    const Case cases[] = {
        {QStringLiteral("日記を書く"), QStringLiteral("Ctrl+N"), {62, 64}},
        {QStringLiteral("削除する"), QStringLiteral("Delete"), {124, 64}},
        {QStringLiteral("HTML化"), QStringLiteral("Ctrl+E"), {186, 64}},
    };
    QAccessibleInterface* window = AccessibleOf(&w);
    EXPECT_EQ(ChildNames(window, QAccessible::Button),
              (QStringList{cases[0].caption, cases[1].caption, cases[2].caption}));
    for (const Case& c : cases) {
        QAccessibleInterface* button = WindowPart(QAccessible::Button, c.caption);
        ASSERT_NE(button, nullptr) << c.caption.toStdString();
        EXPECT_EQ(button->actionInterface()->keyBindingsForAction(
                      QAccessibleActionInterface::pressAction()),
                  QStringList{c.keys});
        const QPoint global = w.mapToGlobal(c.face);
        EXPECT_EQ(window->childAt(global.x(), global.y()), button) << c.caption.toStdString();
    }

    PressAccessible(WindowPart(QAccessible::Button, cases[0].caption));
    EXPECT_EQ(written, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(written, 1);

    PressAccessible(WindowPart(QAccessible::Button, cases[2].caption));
    QCoreApplication::processEvents();
    EXPECT_EQ(exported, 1);

    // 削除する asks, as the face does; No keeps the entry.
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    PressAccessible(WindowPart(QAccessible::Button, cases[1].caption));
    QCoreApplication::processEvents();
    EXPECT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(w.ViewCount(), 1);
}

TEST_F(MainAccessibilityTest, CaptionsAndStandardControlsHaveNames) {
    AddEntries(3);
    FrmMain& w = OpenSelecting(1);
    const MainWindowControls& controls = w.Controls();
    EXPECT_EQ(ChildNames(AccessibleOf(&w), QAccessible::StaticText),
              (QStringList{QStringLiteral("今までに書いた日記"), w.PreviewCaption()}));
    EXPECT_EQ(AccessibleOf(controls.txtView)->text(QAccessible::Name),
              QStringLiteral("プレビュー"));
    EXPECT_FALSE(AccessibleOf(controls.vsbList)->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(AccessibleOf(controls.fraHowTo)->text(QAccessible::Name), QStringLiteral("使い方"));

    // The search bar: its box named, its drawn label read, the list named
    // by the search.
    HeardEvents heard;
    w.OpenSearch();
    auto* box = w.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* find = AccessibleOf(box);
    EXPECT_EQ(find->text(QAccessible::Name), QStringLiteral("検索"));
    EXPECT_EQ(ChildNames(find->parent(), QAccessible::StaticText), QStringList{"FIND"});
    TypeText(box, QStringLiteral("日記 2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.SearchRunning() && w.SearchShown(); }, 10000));
    w.PaintMainWindow();
    EXPECT_EQ(List()->text(QAccessible::Name), QStringLiteral("検索：日記 2（1件）"));
    EXPECT_EQ(ChildNames(List(), QAccessible::ListItem), QStringList{NameOf(2)});
    bool listRenamed = false;
    for (const HeardEvents::Heard& h : heard.Of(QAccessible::NameChanged)) {
        listRenamed = listRenamed || (h.role == QAccessible::List && h.name == w.ListCaption());
    }
    EXPECT_TRUE(listRenamed);
}

TEST_F(MainAccessibilityTest, AReaderWalkingTheWindowChangesNoPixel) {
    AddEntries(6);
    FrmMain& w = OpenSelecting(1);
    const QImage window = w.Picture();
    const QImage list = PicList().Picture();
    HeardEvents heard;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
        (void)iface->text(QAccessible::Name);
        (void)iface->rect();
        (void)iface->state();
        for (int i = 0; i < iface->childCount(); ++i) {
            walk(iface->child(i));
        }
    };
    walk(AccessibleOf(&w));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Picture(), window);
    EXPECT_EQ(PicList().Picture(), list);
    EXPECT_EQ(w.State().selectedIndex, 1);
}

}  // namespace
