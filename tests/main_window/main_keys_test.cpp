// The main window by keyboard: the toolbar's keys and tool tips, Up and
// Down through the entries, and the focus cue that only the keyboard brings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "shell/window_services.h"
#include "tests/main_window/main_window_fixture.h"

namespace {

class MainKeysTest : public MainWindowTest {
  protected:
    FrmMain& OpenActive() { return OpenWithListFocus(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // What picList shows on screen, its overlay included.
    QImage ListOnScreen() {
        return PicList().grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QString Preview() { return Window().Controls().txtView->toPlainText(); }
};

// Each Up or Down selects as a press on the card does: caption, body, and
// the list scrolled just enough to show the card in a whole row.
TEST_F(MainKeysTest, UpAndDownSelectTheNextAndPreviousEntry) {
    constexpr int n = 10;
    AddEntries(n);
    FrmMain& w = OpenActive();
    ASSERT_EQ(w.State().rowsPerPage, 4);
    struct Step {
        Qt::Key key;
        int selected;
        int scrollTop;
    };
    const Step steps[] = {
        {Qt::Key_Down, 0, 0},  // nothing selected: the first card shown
        {Qt::Key_Down, 1, 0}, {Qt::Key_Down, 2, 0}, {Qt::Key_Down, 3, 0},
        {Qt::Key_Down, 4, 1},  // below the last whole row: one row on
        {Qt::Key_Up, 3, 1},   {Qt::Key_Up, 2, 1},   {Qt::Key_Up, 1, 1},
        {Qt::Key_Up, 0, 0},   {Qt::Key_Up, 0, 0},  // the newest stays
    };
    for (const Step& s : steps) {
        Key(s.key);
        SCOPED_TRACE(::testing::Message() << "to " << s.selected);
        EXPECT_EQ(w.State().selectedIndex, s.selected);
        EXPECT_EQ(w.State().scrollTop, s.scrollTop);
        EXPECT_EQ(w.Controls().vsbList->value(), s.scrollTop);
        const int k = n - 1 - s.selected;
        EXPECT_EQ(w.PreviewCaption(), DateOf(k) + QStringLiteral(" - ") + TitleOf(k));
        EXPECT_EQ(Preview(), QStringLiteral("本文 %1\n").arg(k));
    }
    // To the oldest and past it.
    for (int i = 0; i < n + 2; ++i) {
        Key(Qt::Key_Down);
    }
    EXPECT_EQ(w.State().selectedIndex, n - 1);
    EXPECT_EQ(w.State().scrollTop, n - 4);
    EXPECT_EQ(Preview(), QStringLiteral("本文 0\n"));
    EXPECT_TRUE(ListRowShows(PicList(), 3, TitleOf(0), DateOf(0), false));
}

TEST_F(MainKeysTest, SelectionByKeyWorksWithTheScrollBarDisabled) {
    AddEntries(3);
    FrmMain& w = OpenActive();
    ASSERT_FALSE(w.Controls().vsbList->isEnabled());
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(w.State().selectedIndex, 1);
    EXPECT_EQ(w.State().scrollTop, 0);
    EXPECT_EQ(Preview(), QStringLiteral("本文 1\n"));
}

TEST_F(MainKeysTest, AnEntryScrolledAwayComesBackIntoViewWithTheNextOne) {
    AddEntries(12);
    FrmMain& w = OpenActive();
    PressListRow(1);  // index 1
    Key(Qt::Key_End);
    ASSERT_EQ(w.State().scrollTop, 8);
    ASSERT_EQ(w.State().selectedIndex, 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(w.State().selectedIndex, 2);
    EXPECT_EQ(w.State().scrollTop, 2);
    Key(Qt::Key_Home);
    Key(Qt::Key_PageDown);
    ASSERT_EQ(w.State().scrollTop, 4);
    Key(Qt::Key_Up);
    EXPECT_EQ(w.State().selectedIndex, 1);
    EXPECT_EQ(w.State().scrollTop, 1);
}

// Ctrl+Shift+E opens the web page window, from the list or the preview, and
// Ctrl+E still opens only the export dialog.
TEST_F(MainKeysTest, CtrlShiftEOpensTheWebPageWindowAndCtrlEStillTheExportDialog) {
    AddEntries(2);
    FrmMain& w = OpenActive();
    int exports = 0;
    int webPages = 0;
    w.SetExportOpener([&] { ++exports; });
    w.SetWebExportOpener([&] { ++webPages; });
    for (QWidget* focus :
         {static_cast<QWidget*>(&PicList()), static_cast<QWidget*>(w.Controls().txtView)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
        const int exportsBefore = exports;
        const int webPagesBefore = webPages;
        Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(webPages, webPagesBefore + 1);
        EXPECT_EQ(exports, exportsBefore);
        Key(Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(webPages, webPagesBefore + 1);
        EXPECT_EQ(exports, exportsBefore + 1);
    }
}

// Without an opener of the test's own, the key opens the real window, modally.
TEST_F(MainKeysTest, CtrlShiftEOpensTheRealWindowModally) {
    AddEntries(1);
    OpenActive();
    const ModalWindowSeen seen =
        CloseModalOpenedBy([this] { Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier); });
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.title, QStringLiteral("読みやすいページを作る"));
    EXPECT_FALSE(QFile::exists(diary_.DiaryFile(QStringLiteral("mydiary-web.html"))));
}

TEST_F(MainKeysTest, UpAndDownWithNoEntriesDoNothing) {
    FrmMain& w = OpenActive();
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    EXPECT_EQ(w.State().selectedIndex, -1);
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("Welcome"));
}

// The toolbar's three commands, from the list or from the preview box.
TEST_F(MainKeysTest, ToolbarKeysRunTheirCommands) {
    AddEntries(2);
    FrmMain& w = OpenActive();
    int newEntry = 0;
    int exports = 0;
    w.SetNewEntryOpener([&] { ++newEntry; });
    w.SetExportOpener([&] { ++exports; });
    for (QWidget* focus :
         {static_cast<QWidget*>(&PicList()), static_cast<QWidget*>(w.Controls().txtView)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
        const int entriesBefore = newEntry;
        const int exportsBefore = exports;
        Key(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(newEntry, entriesBefore + 1);
        EXPECT_EQ(exports, exportsBefore);
        Key(Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(exports, exportsBefore + 1);
    }
    EXPECT_EQ(newEntry, 2);
    EXPECT_EQ(exports, 2);

    // Delete asks about the selected entry, as the button does.
    PicList().setFocus();
    Key(Qt::Key_Down);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    Key(Qt::Key_Delete);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, QStringLiteral("日付：") + DateOf(1) +
                                                   QStringLiteral("\r\n題名：") + TitleOf(1) +
                                                   QStringLiteral("\r削除しますか？"));
    EXPECT_EQ(diary_.EntryFiles().size(), 1);
    EXPECT_EQ(w.State().selectedIndex, -1);
}

TEST_F(MainKeysTest, ToolbarFacesShowTheirKeysAsToolTips) {
    FrmMain& w = OpenActive();
    const auto tipAt = [&w](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, w.mapToGlobal(at));
        QCoreApplication::sendEvent(&w, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt({60, 60}), QStringLiteral("日記を書く (Ctrl+N)"));
    EXPECT_EQ(tipAt({120, 60}), QStringLiteral("削除する (Delete)"));
    EXPECT_EQ(tipAt({190, 60}), QStringLiteral("HTML化 (Ctrl+E)"));
    tipAt({94, 60});  // a face's first column is no button
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

// The list shows where the keyboard is only once a key is used: a dotted
// frame around the selected card, on screen, never in the retained picture;
// the mouse takes it away again.
TEST_F(MainKeysTest, FocusCueComesWithTheKeyboardAndGoesWithTheMouse) {
    AddEntries(6);
    FrmMain& w = OpenActive();
    const QRgb black = qRgb(0, 0, 0);
    PressListRow(1);
    ASSERT_TRUE(PicList().hasFocus());
    EXPECT_EQ(ListOnScreen(), PicList().Picture().copy(PicList().rect())) << "a press shows no cue";

    Key(Qt::Key_Down);  // index 2, row 2
    ASSERT_EQ(w.State().selectedIndex, 2);
    const QImage cued = ListOnScreen();
    const QImage picture = PicList().Picture().copy(PicList().rect());
    EXPECT_EQ(cued.pixel(4, 160 + 4), black);
    EXPECT_EQ(cued.pixel(194, 160 + 74), black);
    EXPECT_NE(cued.pixel(5, 160 + 4), black);  // dotted
    EXPECT_NE(picture.pixel(4, 160 + 4), black);
    // Only the frame differs from the picture.
    int differing = 0;
    for (int y = 0; y < cued.height(); ++y) {
        for (int x = 0; x < cued.width(); ++x) {
            if (cued.pixel(x, y) != picture.pixel(x, y)) {
                ++differing;
                EXPECT_TRUE((x == 4 || x == 194 || y == 164 || y == 234) && x >= 4 && x <= 194 &&
                            y >= 164 && y <= 234)
                    << x << "," << y;
            }
        }
    }
    EXPECT_GT(differing, 100);

    // The focus elsewhere: no cue; back by Tab: the cue again.
    w.Controls().txtView->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().txtView->hasFocus(); }));
    EXPECT_EQ(ListOnScreen(), PicList().Picture().copy(PicList().rect()));
    Key(Qt::Key_Tab);
    ASSERT_TRUE(PicList().hasFocus());
    EXPECT_EQ(ListOnScreen().pixel(4, 164), black);

    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(255, 40));  // the window's own surface
    EXPECT_EQ(ListOnScreen(), PicList().Picture().copy(PicList().rect()));
}

TEST_F(MainKeysTest, TabReachesTheListAndThePreviewWithACaret) {
    AddEntries(2);
    FrmMain& w = OpenActive();
    QPlainTextEdit* view = w.Controls().txtView;
    EXPECT_EQ(view->textInteractionFlags(), Qt::TextSelectableByMouse);
    Key(Qt::Key_Tab);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    Key(Qt::Key_Tab);
    EXPECT_TRUE(PicList().hasFocus());
    EXPECT_EQ(view->textInteractionFlags(), Qt::TextSelectableByMouse);
    // A click into the preview takes no caret.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(view->textInteractionFlags(), Qt::TextSelectableByMouse);
}

}  // namespace
