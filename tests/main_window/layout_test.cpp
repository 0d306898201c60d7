#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "shell/skin.h"
#include "tests/main_window/main_window_fixture.h"

namespace {

// Rectangles copied by value at one moment, so a later layout cannot change the "before" side of a
// comparison.
struct Places {
    QRect scroll, picList, txtView;
};

Places PlacesOf(const FrmMain& w) {
    return {w.Controls().vsbList->geometry(), w.Controls().picList->geometry(),
            w.Controls().txtView->geometry()};
}

// Rows [y0, y1] of sheet region src equal the surface at (dx, dy + row).
::testing::AssertionResult SurfaceShowsRows(const DrawingSurface& s, int dx, int dy,
                                            const QImage& sheet, QRect src, int y0, int y1) {
    // Both y0 and y1 are included, so 0 to 31 checks 32 rows. The first differing pixel ends the
    // scan and is reported in surface coordinates.
    for (int y = y0; y <= y1; ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const Rgb want = PixelOf(sheet, src.x() + x, src.y() + y);
            const Rgb got = PixelOf(s, dx + x, dy + y);
            if (want != got) {
                return ::testing::AssertionFailure() << "at (" << dx + x << ", " << dy + y << ") "
                                                     << got << ", sheet has " << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(MainWindowTest, StartSizePlacesTheControls) {
    FrmMain& w = OpenWindow();
    EXPECT_EQ(w.size(), QSize(600, 464));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Penlark"));
    EXPECT_FALSE(w.windowIcon().isNull());

    const MainWindowControls& c = w.Controls();
    EXPECT_EQ(c.fraHowTo->geometry(), QRect(272, 8, 321, 65));
    EXPECT_EQ(c.fraHowTo->title(), QStringLiteral("使い方"));
    EXPECT_EQ(c.lblHowTo->geometry(), QRect(12, 16, 297, 37));
    EXPECT_TRUE(c.lblHowTo->wordWrap());
    EXPECT_EQ(
        c.lblHowTo->text(),
        QStringLiteral("日記を書いたら、次は「HTML化」をクリックしてHTMLファイルで日記を保存し"
                       "ましょう。HTMLファイルはブラウザで表示することができます。"));
    EXPECT_EQ(c.vsbList->geometry(), QRect(210, 100, 18, 360));
    EXPECT_EQ(c.picList->geometry(), QRect(5, 100, 205, 360));
    EXPECT_EQ(c.txtView->geometry(), QRect(236, 102, 359, 343));
    EXPECT_EQ(w.State().rowsPerPage, 4);

    EXPECT_EQ(c.txtView->toPlainText(), QStringLiteral("Welcome"));
    EXPECT_TRUE(c.txtView->isReadOnly());
    EXPECT_EQ(c.txtView->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(c.txtView->palette().color(QPalette::Base), QColor(224, 224, 224));
    EXPECT_DOUBLE_EQ(c.txtView->font().pointSizeF(), 9.75);
    EXPECT_EQ(c.txtView->font().family(), kGothicFont);
    EXPECT_EQ(w.font().family(), kGothicFont);
    EXPECT_EQ(w.font().pointSize(), 9);

    EXPECT_EQ(c.vsbList->minimum(), 0);
    EXPECT_EQ(c.vsbList->maximum(), 0);
    EXPECT_EQ(c.vsbList->singleStep(), 1);
    EXPECT_EQ(c.vsbList->pageStep(), 1);
    EXPECT_TRUE(c.vsbList->isEnabled());

    const MainWindowState& s = w.State();
    EXPECT_EQ(s.selectedIndex, -1);
    EXPECT_EQ(s.hotIndex, -1);
    EXPECT_EQ(s.scrollTop, 0);
    EXPECT_EQ(s.menuHot, -1);
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("Welcome"));
}

TEST_F(MainWindowTest, StartSizeShowsFiveCardsTheFifthCut) {
    AddEntries(10);
    FrmMain& w = OpenWindow();
    EXPECT_EQ(w.Entries().Count(), 10);
    EXPECT_EQ(w.Controls().vsbList->maximum(), 6);
    for (int row = 0; row <= 4; ++row) {
        const int k = 9 - row;  // EntryList index row is the (9 - row)-th oldest
        EXPECT_TRUE(ListRowShows(PicList(), row, TitleOf(k), DateOf(k), false));
    }
    // The fifth card shows its top 40 rows only: picList ends at 360.
    EXPECT_EQ(PicList().height(), 360);
    EXPECT_EQ(PixelOf(PicList(), 100, 359), (Rgb{193, 193, 250}));
    // Beside the cards picList stays white.
    EXPECT_EQ(PixelOf(PicList(), 203, 40), (Rgb{255, 255, 255}));
}

TEST_F(MainWindowTest, ToolbarFacesSitAtTheirPlaces) {
    FrmMain& w = OpenWindow();
    const Skin& skin = Skin::Get();
    // QImage equality also compares the pixel format, so the banner is converted to the window
    // picture's format first.
    EXPECT_EQ(w.Picture().copy(0, 0, 248, 48),
              skin.logoBanner.convertToFormat(w.Picture().format()));
    EXPECT_TRUE(SurfaceShowsRows(w, 0, 48, skin.capsuleSheet, CapsuleRegion::LeftCap, 0, 31));
    // The three faces start 62 apart, so the right cap follows the last one at 156 + 62 = 218.
    EXPECT_TRUE(SurfaceShowsRows(w, 218, 48, skin.capsuleSheet, CapsuleRegion::RightCap, 0, 31));
    // Faces at (32, 48), (94, 48), (156, 48): the rows above and below the
    // captions are the sheet's normal face.
    for (int x : {32, 94, 156}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(SurfaceShowsRows(w, x, 48, skin.capsuleSheet, CapsuleRegion::NormalFace, 0, 6));
        // Rows 7 to 21 are left out because the caption text is drawn over the face there.
        EXPECT_TRUE(
            SurfaceShowsRows(w, x, 48, skin.capsuleSheet, CapsuleRegion::NormalFace, 22, 31));
    }
}

TEST_F(MainWindowTest, ClientHeight100RejectsThreePlacementsAndStillRepaints) {
    FrmMain& w = OpenWindow();
    // Known tint steps for red, green and blue make the band colours checked at the end
    // predictable.
    w.SetPanelSteps({10, 2, 2});
    const Places before = PlacesOf(w);
    // In the other tests picList is 104 pixels lower than the client area (464 gives 360, 584
    // gives 480), so a client height of 100 would leave it -4.
    ResizeClient(600, 100);
    const Places after = PlacesOf(w);
    EXPECT_EQ(after.scroll, before.scroll);
    EXPECT_EQ(after.picList, before.picList);
    EXPECT_EQ(after.txtView, before.txtView);
    EXPECT_EQ(w.State().rowsPerPage, 4);
    // The repaint ran for the new size: the list panel's bottom band now
    // ends at row 99 in the darkest tint; rows 95 to 98 are where the
    // caption band's later rows meet it.
    EXPECT_EQ(PixelOf(w, 150, 99), (Rgb{55, 215, 215}));
    // Three rows separate y 95 from y 98: red drops by 30 and green and blue by 6, which is three
    // times the steps 10, 2 and 2.
    EXPECT_EQ(PixelOf(w, 150, 95), (Rgb{105, 225, 225}));
    EXPECT_EQ(PixelOf(w, 150, 98), (Rgb{75, 219, 219}));
}

TEST_F(MainWindowTest, NarrowWindowKeepsTxtViewAndPlacesTheList) {
    AddEntries(8);
    FrmMain& w = OpenWindow();
    const QRect viewBefore = w.Controls().txtView->geometry();
    ResizeClient(200, 584);
    EXPECT_EQ(w.Controls().txtView->geometry(), viewBefore);
    EXPECT_EQ(w.Controls().vsbList->geometry(), QRect(210, 100, 18, 480));
    EXPECT_EQ(w.Controls().picList->geometry(), QRect(5, 100, 205, 480));
    EXPECT_EQ(w.State().rowsPerPage, 6);
    EXPECT_EQ(w.Controls().vsbList->maximum(), 2);
}

TEST_F(MainWindowTest, ZeroClientAreaChangesNoPlaceButRepaints) {
    // A minimised window on systems that report its client area as 0 x 0.
    AddEntries(2);
    FrmMain& w = OpenWindow();
    const Places before = PlacesOf(w);
    // Written after the window opened, so the entry can only appear if the layout call below leads
    // to a rescan. Its time is later than the other two, which puts it in row 0.
    AddEntry(TimeOf(5), QStringLiteral("後から"), QString());
    // The layout is called directly with the empty size; the real window is not resized.
    w.LayoutMainWindow(QSize(0, 0));
    const Places after = PlacesOf(w);
    EXPECT_EQ(after.scroll, before.scroll);
    EXPECT_EQ(after.picList, before.picList);
    EXPECT_EQ(after.txtView, before.txtView);
    EXPECT_EQ(w.State().rowsPerPage, 4);
    // Step 5 still ran: the repaint rescanned and drew the new entry.
    EXPECT_EQ(w.Entries().Count(), 3);
    EXPECT_TRUE(ListRowShows(PicList(), 0, QStringLiteral("後から"), DateOf(5), false));
}

TEST_F(MainWindowTest, MinimisingAndRestoringKeepsTheLayout) {
    AddEntries(2);
    FrmMain& w = OpenWindow();
    const Places before = PlacesOf(w);
    w.showMinimized();
    // Lets the queued window state events arrive before the next step, so that both the minimising
    // and the restoring reach the window.
    QCoreApplication::processEvents();
    w.showNormal();
    QCoreApplication::processEvents();
    const Places after = PlacesOf(w);
    EXPECT_EQ(after.scroll, before.scroll);
    EXPECT_EQ(after.picList, before.picList);
    EXPECT_EQ(after.txtView, before.txtView);
    EXPECT_EQ(w.State().rowsPerPage, 4);
    // The list runs newest first, so of the two entries number 1 is in row 0.
    EXPECT_TRUE(ListRowShows(PicList(), 0, TitleOf(1), DateOf(1), false));
}
