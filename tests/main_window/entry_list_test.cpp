/*
 * Checks how the main window's entry list scrolls, lights cards under the pointer and selects
 * entries. Tests fill the diary, open the window, send mouse, wheel or key input, and then compare
 * the scroll bar, State() and the painted rows. Entries run from newest to oldest, so index i of n
 * entries is the one numbered n - 1 - i, and row r shows index scrollTop + r. The bar's value and
 * scrollTop have to agree after each kind of scrolling. The window opens with four whole rows and
 * a fifth that is cut off at the bottom.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include "tests/main_window/main_window_fixture.h"

namespace {

// An angle of 120 is one notch, and a negative angle scrolls towards older entries. The pixel
// delta is left empty, so only the angle counts. sendEvent returns after the event is handled, so
// callers can check the value at once.
void Wheel(QWidget* target, int angleY) {
    const QPointF at(10, 10);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// The centre of the scroll bar's thumb.
QPoint ThumbCentre(QScrollBar* scroll) {
    // The style computes the thumb's rectangle from the range, page step and position copied here.
    // The result is in the bar's own coordinates and goes stale when any of these change, so ask
    // for it after the entries are loaded.
    QStyleOptionSlider option;
    option.initFrom(scroll);
    option.orientation = scroll->orientation();
    option.minimum = scroll->minimum();
    option.maximum = scroll->maximum();
    option.sliderPosition = scroll->sliderPosition();
    option.sliderValue = scroll->value();
    option.singleStep = scroll->singleStep();
    option.pageStep = scroll->pageStep();
    option.subControls = QStyle::SC_All;
    return scroll->style()
        ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, scroll)
        .center();
}

}  // namespace

TEST_F(MainWindowTest, SevenEntriesScrollToThreeAndLeaveTheCutRowEmpty) {
    AddEntries(7);
    FrmMain& w = OpenWindow();
    QScrollBar* scroll = w.Controls().vsbList;
    EXPECT_TRUE(scroll->isEnabled());
    // Seven entries less four whole rows leaves 3 as the highest first row.
    EXPECT_EQ(scroll->maximum(), 3);
    scroll->setValue(3);
    EXPECT_EQ(w.State().scrollTop, 3);
    // Indices 3 to 6 are the four oldest entries, k = 3 down to 0.
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(ListRowShows(PicList(), row, TitleOf(3 - row), DateOf(3 - row), false));
    }
    // At the maximum the cut row would need index 7, one past the last entry.
    EXPECT_TRUE(ListRowBlank(PicList(), 4));
    scroll->setValue(10);  // beyond the maximum
    EXPECT_EQ(scroll->value(), 3);
}

TEST_F(MainWindowTest, FewerEntriesThanRowsDisableTheScrollBar) {
    AddEntries(3);
    FrmMain& w = OpenWindow();
    // Three entries are fewer than the four whole rows.
    EXPECT_FALSE(w.Controls().vsbList->isEnabled());
    EXPECT_EQ(w.Controls().vsbList->value(), 0);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(ListRowShows(PicList(), row, TitleOf(2 - row), DateOf(2 - row), false));
    }
    EXPECT_TRUE(ListRowBlank(PicList(), 3));

    // With exactly rowsPerPage entries the bar is enabled with maximum 0.
    AddEntry(TimeOf(50), QStringLiteral("四つ目"), QString());
    // The window learns of the new file when a redraw scans the diary again.
    w.RedrawEntryList();
    EXPECT_TRUE(w.Controls().vsbList->isEnabled());
    EXPECT_EQ(w.Controls().vsbList->maximum(), 0);
}

TEST_F(MainWindowTest, EmptyDiaryShowsABlankListThatIgnoresPresses) {
    FrmMain& w = OpenWindow();
    // Row 4 is the cut row, so the whole visible list is covered.
    for (int row = 0; row <= 4; ++row) {
        EXPECT_TRUE(ListRowBlank(PicList(), row));
    }
    QTest::mouseMove(&PicList(), QPoint(50, 100));
    QCoreApplication::processEvents();
    // The hot index follows from the pointer alone: y = 100 with rows 80 pixels apart is row 1,
    // even with no entry there.
    EXPECT_EQ(w.State().hotIndex, 1);
    EXPECT_TRUE(ListRowBlank(PicList(), 1));
    PressListRow(0);
    // -1 means that no entry is selected.
    EXPECT_EQ(w.State().selectedIndex, -1);
    EXPECT_EQ(w.Controls().txtView->toPlainText(), QStringLiteral("Welcome"));
    // An empty diary keeps the bar enabled with nothing to scroll, unlike the three entries in the
    // test before.
    EXPECT_TRUE(w.Controls().vsbList->isEnabled());
    EXPECT_EQ(w.Controls().vsbList->maximum(), 0);
}

TEST_F(MainWindowTest, HoverLightsTheCardUnderThePointer) {
    AddEntries(6);
    FrmMain& w = OpenWindow();
    QTest::mouseMove(&PicList(), QPoint(50, 100));
    // Lets a move that is still queued reach the list before the state is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.State().hotIndex, 1);
    EXPECT_TRUE(ListRowShows(PicList(), 0, TitleOf(5), DateOf(5), false));
    EXPECT_TRUE(ListRowShows(PicList(), 1, TitleOf(4), DateOf(4), true));
    EXPECT_TRUE(ListRowShows(PicList(), 2, TitleOf(3), DateOf(3), false));

    // The cut row lights too.
    QTest::mouseMove(&PicList(), QPoint(50, 330));
    QCoreApplication::processEvents();
    // 330 / 80 gives row 4, and with scrollTop 0 that is index 4, number 1 of the six entries.
    EXPECT_EQ(w.State().hotIndex, 4);
    EXPECT_TRUE(ListRowShows(PicList(), 4, TitleOf(1), DateOf(1), true));
    EXPECT_TRUE(ListRowShows(PicList(), 1, TitleOf(4), DateOf(4), false));

    // After a scroll the same entry stays hot at its new row.
    w.Controls().vsbList->setValue(2);
    // hotIndex counts entries, not rows. Index 4 less scrollTop 2 puts the lit card at row 2.
    EXPECT_EQ(w.State().hotIndex, 4);
    EXPECT_TRUE(ListRowShows(PicList(), 2, TitleOf(1), DateOf(1), true));
}

TEST_F(MainWindowTest, HoverOutsideTheCardsLightsNone) {
    AddEntries(2);
    FrmMain& w = OpenWindow();
    struct Case {
        QPointF at;
        int hot;
    };
    // Moves with a button held may report positions above the list.
    const Case cases[] = {
        {{50, 250}, 3},   {{50, -1}, 0},   {{50, -79}, 0},  {{50, -80}, -1},
        {{50, -159}, -1}, {{50, 79.4}, 0}, {{50, 79.6}, 1},
    };
    // The expected values fit rounding y to a whole pixel and then dividing by 80 towards zero. So
    // -79 gives 0, while -80 and -159 give -1; 79.4 becomes 79 and row 0, and 79.6 becomes 80 and
    // row 1.
    for (const Case& c : cases) {
        emit PicList().PointerMoved(c.at, Qt::LeftButton);
        EXPECT_EQ(w.State().hotIndex, c.hot) << "y = " << c.at.y();
    }
    emit PicList().PointerMoved(QPointF(50, 250), Qt::NoButton);
    // Hot index 3 has no entry behind it, so neither card is lit.
    EXPECT_TRUE(ListRowShows(PicList(), 0, TitleOf(1), DateOf(1), false));
    EXPECT_TRUE(ListRowShows(PicList(), 1, TitleOf(0), DateOf(0), false));
}

TEST_F(MainWindowTest, EntriesWrittenElsewhereShowAtTheNextMove) {
    AddEntries(1);
    FrmMain& w = OpenWindow();
    AddEntry(TimeOf(30), QStringLiteral("別のコピーから"), QString());
    // The move makes the window scan the diary again. It ends on row 3, which has no card, so the
    // new entry at row 0 is expected unlit.
    QTest::mouseMove(&PicList(), QPoint(50, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Entries().Count(), 2);
    EXPECT_TRUE(ListRowShows(PicList(), 0, QStringLiteral("別のコピーから"), DateOf(30), false));
    ASSERT_TRUE(QFile::remove(EntryPath(w.Entries().NameAt(0))));
    // Still row 3, but at another point, so a move is reported although the hot index does not
    // change.
    QTest::mouseMove(&PicList(), QPoint(50, 310));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Entries().Count(), 1);
    EXPECT_TRUE(ListRowBlank(PicList(), 1));
}

TEST_F(MainWindowTest, PressOnACardShowsItsCaptionAndBody) {
    AddEntry(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)), QStringLiteral("無題"),
             QStringLiteral("一行目\r\n二行目"));
    // This entry is a day newer, so it takes row 0 and the one above moves to row 1.
    AddEntry(QDateTime(QDate(2003, 5, 15), QTime(8, 0, 0)), QString(), QString());
    FrmMain& w = OpenWindow();
    // Picture of the caption area before the press, to see below that the caption is painted again
    // and not merely stored.
    const QImage captionBefore = w.Picture().copy(230, 80, 370, 21);

    PressListRow(1);
    EXPECT_EQ(w.State().selectedIndex, 1);
    EXPECT_EQ(w.State().hotIndex, -1);  // a press does not light a card
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("2003/05/14 21:07 - 無題"));
    EXPECT_NE(w.Picture().copy(230, 80, 370, 21), captionBefore);
    // The body's CR LF line ends are the text box's own line breaks.
    QPlainTextEdit* view = w.Controls().txtView;
    // The view adds a line break after the body, which is why two lines make three blocks and an
    // empty body shows as a single line break.
    EXPECT_EQ(view->toPlainText(), QStringLiteral("一行目\n二行目\n"));
    EXPECT_EQ(view->document()->blockCount(), 3);
    EXPECT_FALSE(view->toPlainText().contains(QLatin1Char('\r')));

    // An empty title gives the date, " - " and nothing else; an empty body.
    PressListRow(0);
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("2003/05/15 08:00 - "));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\n"));

    // Rows without an entry do nothing.
    PressListRow(3);
    // Row 3 lies past the two entries, so the selection from the press before stays.
    EXPECT_EQ(w.State().selectedIndex, 0);
}

TEST_F(MainWindowTest, PressOnTheCutRowSelectsItsEntry) {
    AddEntries(5);
    FrmMain& w = OpenWindow();
    // y = 345 falls in row 4, which is only partly visible. The right button is used here, so
    // selecting does not depend on the left one.
    QTest::mousePress(&PicList(), Qt::RightButton, Qt::NoModifier, QPoint(50, 345));
    EXPECT_EQ(w.State().selectedIndex, 4);
    EXPECT_EQ(w.PreviewCaption(), DateOf(0) + QStringLiteral(" - ") + TitleOf(0));
    EXPECT_EQ(w.Controls().txtView->toPlainText(), QStringLiteral("本文 0\n"));
}

TEST_F(MainWindowTest, GrowingTheWindowLowersAValueAboveTheNewMaximum) {
    AddEntries(10);
    FrmMain& w = OpenWindow();
    QScrollBar* scroll = w.Controls().vsbList;
    // 6 is the maximum for ten entries and four rows.
    scroll->setValue(6);
    ASSERT_EQ(w.State().scrollTop, 6);
    ResizeClient(600, 784);  // picList 680 high: eight whole rows
    EXPECT_EQ(w.State().rowsPerPage, 8);
    // Eight rows take 640 of the 680 pixels. Ten entries less eight rows leaves 2, and the value
    // of 6 has to come down with the maximum.
    EXPECT_EQ(scroll->maximum(), 2);
    EXPECT_EQ(scroll->value(), 2);
    EXPECT_EQ(w.State().scrollTop, 2);
    // The last entry fills the last whole row, the cut row stays empty.
    for (int row = 0; row < 8; ++row) {
        // Row r shows index 2 + r, which is entry number 9 - (2 + r) = 7 - r.
        EXPECT_TRUE(ListRowShows(PicList(), row, TitleOf(7 - row), DateOf(7 - row), false));
    }
    EXPECT_TRUE(ListRowBlank(PicList(), 8));
}

TEST_F(MainWindowTest, GrowingPastTheEntriesResetsAndDisablesTheBar) {
    AddEntries(7);
    FrmMain& w = OpenWindow();
    QScrollBar* scroll = w.Controls().vsbList;
    scroll->setValue(3);
    ResizeClient(600, 784);
    // Seven entries now fit in eight rows, so the earlier value of 3 may not survive; otherwise
    // the first three would be out of reach behind a disabled bar.
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_FALSE(scroll->isEnabled());
    EXPECT_EQ(w.State().scrollTop, 0);
    EXPECT_TRUE(ListRowShows(PicList(), 0, TitleOf(6), DateOf(6), false));
}

TEST_F(MainWindowTest, DraggingTheThumbScrollsAtEveryReportedPosition) {
    AddEntries(10);
    FrmMain& w = OpenWindow();
    QScrollBar* scroll = w.Controls().vsbList;
    ASSERT_EQ(scroll->maximum(), 6);
    const QPoint grab = ThumbCentre(scroll);
    // The events are sent as they come from a held button, so no state that
    // QTest keeps between tests (click timing, buttons it thinks are down)
    // can turn the press into something else.
    auto send = [scroll](QEvent::Type type, QPoint at, Qt::MouseButton button,
                         Qt::MouseButtons held) {
        // button is the one that changed and held is the set still down after the event. That is
        // why a move passes NoButton with the left button held, and the release passes the
        // reverse.
        QMouseEvent event(type, QPointF(at), QPointF(scroll->mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(scroll, &event);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    // Still held: each move scrolls the list at once, not on the release.
    int lastValue = 0;
    // Each distance is measured from the point where the thumb was grabbed, not from the move
    // before. The last one goes far enough to reach the maximum.
    for (int dy : {40, 120, 400}) {
        send(QEvent::MouseMove, grab + QPoint(0, dy), Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_GT(scroll->value(), lastValue) << "moved by " << dy;
        EXPECT_EQ(w.State().scrollTop, scroll->value());
        lastValue = scroll->value();
        // The top row shows index lastValue. It may lie under the pointer, so its highlight is
        // read from the state.
        EXPECT_TRUE(ListRowShows(PicList(), 0, TitleOf(9 - lastValue), DateOf(9 - lastValue),
                                 w.State().hotIndex == lastValue));
    }
    EXPECT_EQ(lastValue, 6);
    send(QEvent::MouseButtonRelease, grab + QPoint(0, 400), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w.State().scrollTop, 6);
}

TEST_F(MainWindowTest, ARangeThatShrinksDuringARedrawEndsWithThePictureOfTheNewValue) {
    // The scan inside a redraw finds fewer entries; the lower maximum brings
    // the value down, whose change handling runs inside that redraw.
    AddEntries(10);
    FrmMain& w = OpenWindow();
    QScrollBar* scroll = w.Controls().vsbList;
    scroll->setValue(6);
    ASSERT_EQ(w.State().scrollTop, 6);
    for (int k : {7, 8, 9}) {
        // The window does not scan between these removals, so its list still holds ten names and
        // the indices stay right. Numbers 7 to 9 are the three newest, at indices 2 down to 0.
        ASSERT_TRUE(QFile::remove(EntryPath(w.Entries().NameAt(IndexOf(k, 10)))));
    }
    emit PicList().PointerMoved(QPointF(50, 40), Qt::NoButton);  // row 0: hotIndex 6
    EXPECT_EQ(w.Entries().Count(), 7);
    // Seven entries less four rows gives 3, so the value of 6 cannot stand.
    EXPECT_EQ(scroll->maximum(), 3);
    EXPECT_EQ(scroll->value(), 3);
    EXPECT_EQ(w.State().scrollTop, 3);
    // The index was worked out from the old scrollTop, 6 + row 0, and is kept. With scrollTop now
    // 3 it belongs to row 3, although the pointer is over row 0.
    EXPECT_EQ(w.State().hotIndex, 6);
    // Indices 3 to 6 (k 3 down to 0) in the whole rows, the last one hot;
    // the cut row stays empty.
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(ListRowShows(PicList(), row, TitleOf(3 - row), DateOf(3 - row), row == 3));
    }
    EXPECT_TRUE(ListRowBlank(PicList(), 4));

    // Down to fewer entries than rows: value 0, the bar disabled.
    for (int k : {2, 3, 4, 5, 6}) {
        // Only numbers 1 and 0 are left. The count passed is 7 because the window's list was
        // renewed by the redraw above.
        ASSERT_TRUE(QFile::remove(EntryPath(w.Entries().NameAt(IndexOf(k, 7)))));
    }
    emit PicList().PointerMoved(QPointF(50, 45), Qt::NoButton);  // row 0: hotIndex 3
    EXPECT_EQ(w.Entries().Count(), 2);
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_FALSE(scroll->isEnabled());
    EXPECT_EQ(w.State().scrollTop, 0);
    // Hot index 3 is past the two remaining entries, so no card is lit.
    EXPECT_TRUE(ListRowShows(PicList(), 0, TitleOf(1), DateOf(1), false));
    EXPECT_TRUE(ListRowShows(PicList(), 1, TitleOf(0), DateOf(0), false));
    EXPECT_TRUE(ListRowBlank(PicList(), 2));
}

TEST_F(MainWindowTest, WheelMovesOneCardPerNotch) {
    AddEntries(10);
    FrmMain& w = OpenWindow();
    QScrollBar* scroll = w.Controls().vsbList;
    struct Step {
        QWidget* target;
        int angle;
        int value;
    };
    // The two -60 steps are half notches, one over the list and one over the bar. The first moves
    // nothing and the second completes a card, so the remainder is shared by both targets. The
    // last two steps, five notches up and ten down, stop at the ends 0 and 6.
    const Step steps[] = {
        {&PicList(), -120, 1}, {scroll, -120, 2}, {&PicList(), -60, 2}, {scroll, -60, 3},
        {&PicList(), -240, 5}, {scroll, 360, 2},  {&PicList(), 600, 0}, {&PicList(), -1200, 6},
    };
    for (const Step& s : steps) {
        Wheel(s.target, s.angle);
        EXPECT_EQ(scroll->value(), s.value) << "after " << s.angle;
        EXPECT_EQ(w.State().scrollTop, s.value);
    }
    EXPECT_TRUE(ListRowShows(PicList(), 0, TitleOf(3), DateOf(3), false));
}

TEST_F(MainWindowTest, WheelOverADisabledBarDoesNothing) {
    AddEntries(3);
    FrmMain& w = OpenWindow();
    // The event goes to the list, so the disabled bar has to be respected there as well.
    Wheel(&PicList(), -120);
    EXPECT_EQ(w.Controls().vsbList->value(), 0);
    EXPECT_EQ(w.State().scrollTop, 0);
}

TEST_F(MainWindowTest, PageKeysOnTheListScrollIt) {
    AddEntries(10);
    FrmMain& w = OpenWindow();
    QScrollBar* scroll = w.Controls().vsbList;
    struct Step {
        Qt::Key key;
        int value;
    };
    // A page is the four whole rows. From 4 the next page down would be 8 but stops at 6, and a
    // page up from there gives 2.
    const Step steps[] = {{Qt::Key_PageDown, 4},
                          {Qt::Key_PageDown, 6},
                          {Qt::Key_PageUp, 2},
                          {Qt::Key_End, 6},
                          {Qt::Key_Home, 0}};
    for (const Step& s : steps) {
        QTest::keyClick(&PicList(), s.key);
        EXPECT_EQ(scroll->value(), s.value) << "key " << s.key;
        EXPECT_EQ(w.State().scrollTop, s.value);
    }
}

TEST_F(MainWindowTest, FocusLeavesTheScrollBarForTheList) {
    AddEntries(10);
    FrmMain& w = OpenWindow();
    w.activateWindow();
    // A widget reports focus only while its window is active, so the checks below need this first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Controls().txtView->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().txtView->hasFocus(); }));
    w.Controls().vsbList->setFocus();
    // Waits, since the bar may hand the focus on only after setFocus has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PicList().hasFocus(); }));
    EXPECT_FALSE(w.Controls().vsbList->hasFocus());

    w.Controls().txtView->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().txtView->hasFocus(); }));
    w.Controls().vsbList->setValue(2);
    // Checked without waiting: a change of the value moves the focus from the text box to the list
    // at once.
    EXPECT_TRUE(PicList().hasFocus());
}

TEST_F(MainWindowTest, EveryEntryIsReachablePast512) {
    constexpr int kEntries = 600;
    AddEntries(kEntries);
    FrmMain& w = OpenWindow();
    EXPECT_EQ(w.Entries().Count(), kEntries);
    QScrollBar* scroll = w.Controls().vsbList;
    // 600 entries less four rows gives 596.
    EXPECT_EQ(scroll->maximum(), kEntries - 4);
    scroll->setValue(scroll->maximum());
    EXPECT_EQ(w.State().scrollTop, 596);
    // Indices 596 to 599 are the four oldest entries.
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(ListRowShows(PicList(), row, TitleOf(3 - row), DateOf(3 - row), false));
    }
    PressListRow(3);
    // scrollTop 596 plus row 3 is index 599, the oldest entry.
    EXPECT_EQ(w.State().selectedIndex, 599);
    EXPECT_EQ(w.PreviewCaption(), DateOf(0) + QStringLiteral(" - ") + TitleOf(0));
    EXPECT_EQ(w.Controls().txtView->toPlainText(), QStringLiteral("本文 0\n"));
    // And the entry at 512, past the old array end.
    scroll->setValue(512);
    PressListRow(0);
    // IndexOf serves both ways, from number to index and back: 600 - 1 - 512 is 87.
    EXPECT_EQ(w.PreviewCaption(), DateOf(IndexOf(512, kEntries)) + QStringLiteral(" - ") +
                                      TitleOf(IndexOf(512, kEntries)));
}
