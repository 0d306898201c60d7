/*
 * Drives the main window's three toolbar faces with simulated pointer moves and presses, then
 * compares the window's state, its drawn picture, the entry list and the message boxes with what
 * should follow. A face's index is also its command number: 0 opens a new entry, 1 deletes the
 * selected one, 2 exports. Message boxes are answered from a queue filled before the press, and
 * openers set on the window stand in for the real windows except in the last test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "shell/skin.h"
#include "shell/window_services.h"
#include "tests/main_window/main_window_fixture.h"

namespace {

// Column 1, rows 0 to 6, of face k at (32 + 62k, 48) against the sheet.
bool FaceLit(const FrmMain& w, int k) {
    // The same strip of the sheet is the reference for k = 0, 1 and 2, so the lit faces must look
    // alike here; one differing pixel makes the face count as unlit.
    const QImage& sheet = Skin::Get().capsuleSheet;
    for (int y = 0; y <= 6; ++y) {
        for (int x = 0; x < 62; ++x) {
            if (PixelOf(w, 32 + 62 * k + x, 48 + y) != PixelOf(sheet, 32 + x, 32 + y)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TEST_F(MainWindowTest, ToolbarHoverFollowsTheHitRule) {
    FrmMain& w = OpenWindow();
    struct Case {
        QPoint at;
        int hot;
    };
    // The edges are exclusive: face k takes x from 33 + 62k to 93 + 62k and y from 49 to 79. So x
    // = 93 hits face 0, 94 hits nothing and 95 hits face 1.
    const Case cases[] = {
        {{93, 60}, 0},   {{95, 60}, 1},  {{94, 60}, -1},  {{40, 48}, -1},  {{40, 80}, -1},
        {{40, 49}, 0},   {{40, 79}, 0},  {{218, 60}, -1}, {{217, 60}, 2},  {{157, 60}, 2},
        {{156, 60}, -1}, {{32, 60}, -1}, {{33, 60}, 0},   {{230, 60}, -1}, {{100, 20}, -1},
    };
    for (const Case& c : cases) {
        QTest::mouseMove(&w, c.at);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.State().menuHot, c.hot) << "at (" << c.at.x() << ", " << c.at.y() << ")";
        for (int k = 0; k < 3; ++k) {
            // With hot at -1 no k matches, so this also checks that the previously lit face has
            // gone dark again.
            EXPECT_EQ(FaceLit(w, k), k == c.hot)
                << "face " << k << " with the pointer at (" << c.at.x() << ", " << c.at.y() << ")";
        }
    }
}

TEST_F(MainWindowTest, PointerOverAControlDoesNotReachTheToolbar) {
    FrmMain& w = OpenWindow();
    QTest::mouseMove(&w, QPoint(120, 60));
    QCoreApplication::processEvents();
    ASSERT_EQ(w.State().menuHot, 1);
    // Moves and presses over the controls belong to them, not to the window.
    QTest::mouseMove(w.Controls().txtView->viewport(), QPoint(20, 20));
    // Had this press reached the window, it would have cleared menuHot to -1, as a press off the
    // buttons does in the next test.
    QTest::mousePress(w.Controls().lblHowTo, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(w.Controls().lblHowTo, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mousePress(w.Controls().vsbList, Qt::LeftButton, Qt::NoModifier, QPoint(5, 100));
    QTest::mouseRelease(w.Controls().vsbList, Qt::LeftButton, Qt::NoModifier, QPoint(5, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.State().menuHot, 1);
    EXPECT_TRUE(FaceLit(w, 1));
}

TEST_F(MainWindowTest, PressOffTheButtonsClearsMenuHotAndRepaintsNothing) {
    FrmMain& w = OpenWindow();
    QTest::mouseMove(&w, QPoint(120, 60));
    QCoreApplication::processEvents();
    ASSERT_TRUE(FaceLit(w, 1));
    // Taken while face 1 is lit, so the comparisons below require that face to stay lit on screen
    // although menuHot is already -1.
    const QImage before = w.Picture().copy();
    // One point right of the faces, one on the column between faces 0 and 1, and one on the top
    // edge row, which is outside the hit area.
    for (const QPoint at : {QPoint(240, 60), QPoint(94, 60), QPoint(120, 48)}) {
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(w.State().menuHot, -1);
        EXPECT_EQ(w.Picture(), before) << "a press at (" << at.x() << ", " << at.y() << ")";
    }
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
}

TEST_F(MainWindowTest, AnyMouseButtonOnDeleteRunsTheDeleteCommand) {
    AddEntries(2);
    FrmMain& w = OpenWindow();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        MessageBoxSeam::Reset();
        // Selects again in each round, because the command leaves nothing selected even when the
        // answer is No.
        PressListRow(0);
        ASSERT_EQ(w.State().selectedIndex, 0);
        MessageBoxSeam::QueueAnswer(MsgAnswer::No);
        QTest::mousePress(&w, button, Qt::NoModifier, QPoint(120, 60));
        QTest::mouseRelease(&w, button, Qt::NoModifier, QPoint(120, 60));
        EXPECT_EQ(w.State().menuHot, 1);
        // Exactly one box: after No, no report follows the question.
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u) << "button " << button;
        EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.endsWith(QStringLiteral("削除しますか？")));
        EXPECT_EQ(w.State().selectedIndex, -1);
    }
    EXPECT_EQ(w.Entries().Count(), 2);
}

TEST_F(MainWindowTest, NewEntryCommandRescansAndRedrawsAfterTheWindowCloses) {
    AddEntries(4);
    FrmMain& w = OpenWindow();
    PressListRow(1);
    ASSERT_EQ(w.State().selectedIndex, 1);
    // Four cards fit without scrolling; the fifth raises the maximum to 1 below.
    ASSERT_EQ(w.Controls().vsbList->maximum(), 0);
    int opened = 0;
    // The entry is added while the opener runs, so the count of 5 can only come from a scan made
    // after it returns.
    w.SetNewEntryOpener([&] {
        ++opened;
        AddEntry(TimeOf(100), QStringLiteral("新しい日記"), QStringLiteral("今日"));
    });
    // No release is sent: the command runs on the press itself.
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(40, 60));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w.Entries().Count(), 5);
    // The new entry is the first card; the selected entry stays selected,
    // one index on.
    EXPECT_TRUE(ListRowShows(PicList(), 0, QStringLiteral("新しい日記"), DateOf(100), false));
    EXPECT_TRUE(ListRowShows(PicList(), 1, TitleOf(3), DateOf(3), false));
    EXPECT_EQ(w.State().selectedIndex, 2);
    EXPECT_EQ(w.PreviewCaption(), DateOf(2) + QStringLiteral(" - ") + TitleOf(2));
    EXPECT_EQ(w.Controls().vsbList->maximum(), 1);

    // Closing the window without saving still rescans.
    w.SetNewEntryOpener([&] { ++opened; });
    // Added outside the opener, which now saves nothing, so finding it depends on the rescan
    // alone.
    AddEntry(TimeOf(200), QStringLiteral("別の手で"), QString());
    w.RunToolbarCommand(0);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(w.Entries().Count(), 6);
    EXPECT_TRUE(ListRowShows(PicList(), 0, QStringLiteral("別の手で"), DateOf(200), false));
}

TEST_F(MainWindowTest, ExportCommandOpensTheDialogAndNothingFollows) {
    AddEntries(1);
    FrmMain& w = OpenWindow();
    int opened = 0;
    w.SetExportOpener([&] { ++opened; });
    const QImage listBefore = PicList().Picture().copy();
    QTest::mousePress(&w, Qt::RightButton, Qt::NoModifier, QPoint(200, 70));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w.State().menuHot, 2);
    EXPECT_EQ(PicList().Picture(), listBefore);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
}

TEST_F(MainWindowTest, RealWindowsOpenModallyFromTheToolbar) {
    AddEntries(1);
    FrmMain& w = OpenWindow();
    // Command 1 is left out because it asks in a message box instead of opening a window.
    for (int command : {0, 2}) {
        const ModalWindowSeen seen = CloseModalOpenedBy([&] { w.RunToolbarCommand(command); });
        EXPECT_TRUE(seen.modal) << "command " << command;
        EXPECT_EQ(seen.title,
                  command == 0 ? QStringLiteral("新しいページ") : QStringLiteral("公開用HTML作成"));
    }
    EXPECT_EQ(w.Entries().Count(), 1);
}
