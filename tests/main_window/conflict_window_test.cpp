// A sync tool's conflict copy in the main window: the mark on the entry's
// card and in the preview caption (the other cards exactly as ever), the
// card menu's 競合を解決 only where a copy is, and the window that shows
// both texts and keeps one, the other or both.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <optional>
#include <utility>

#include "diary/store/entry_conflicts.h"
#include "main_window/conflict_mark.h"
#include "main_window/entry_card.h"
#include "main_window/frm_conflict.h"
#include "shell/drawing_surface.h"
#include "shell/window_services.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/diary_test_support.h"
#include "tests/support/window_test_support.h"

namespace {

using diary_test::Sjis;
using diary_test::WriteRaw;

// The part before the first dot is the name of the entry saved at 21:07:09, 20030514210709, which
// is how this file pairs with that entry rather than standing as a fourth one.
const QString kCopy = QStringLiteral("20030514210709.sync-conflict-20030515-080000-ABCDEFG.drf");

// Builds the expected picture from the card and badge drawing functions themselves, on a surface a
// little larger than a card, then cuts it to 201 by 80, the same size that Row takes from the
// list, so that the two images can be compared whole.
QImage MarkedCardPicture(const QString& title, const QString& date, bool hot) {
    auto s = MakeSurface(205, 90);
    DrawEntryCard(*s, 0, 0, title, date, CardInfo(true), hot);
    DrawConflictBadge(*s, 0, 0);
    return s->Picture().copy(0, 0, 201, 80);
}

class ConflictWindowTest : public MainWindowTest {
  protected:
    // Three entries, the middle one (2003/05/14 21:07 無題) with a copy.
    void PutConflict() {
        AddEntry(QDateTime(QDate(2003, 5, 13), QTime(9, 0)), QStringLiteral("古い"),
                 QStringLiteral("本文"));
        entry_ = AddEntry(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)), QStringLiteral("無題"),
                          QStringLiteral("同じ行\r\n私の行\r\n終わり"));
        AddEntry(QDateTime(QDate(2003, 5, 15), QTime(9, 0)), QStringLiteral("新しい"),
                 QStringLiteral("本文"));
        // The copy differs from the entry only in its third line, counting the title as the first.
        // It is written as raw bytes, so the title line and the last CR LF have to be spelled out
        // here.
        ASSERT_TRUE(WriteRaw(EntryPath(kCopy),
                             Sjis(QStringLiteral("無題\r\n同じ行\r\n向こうの行\r\n終わり\r\n"))));
    }
    // Cuts one card out of the list picture. Cards lie kCardPitch apart, so row 1 starts at y =
    // kCardPitch; the height of 80 is the card itself.
    QImage Row(int row) { return PicList().Picture().copy(0, row * kCardPitch, 201, 80); }

    QString entry_;
};

TEST_F(ConflictWindowTest, TheEntryShowsOnceWithItsMarkAndTheOthersAsEver) {
    PutConflict();
    FrmMain& w = OpenWindow();
    // The folder holds four files, but the copy must not count as an entry. The list runs from the
    // newest down, which puts the marked entry of 05/14 in row 1.
    ASSERT_EQ(w.ViewCount(), 3);
    const QString date = QStringLiteral("2003/05/14 21:07");
    EXPECT_EQ(Row(1), MarkedCardPicture(QStringLiteral("無題"), date, false));
    // The expected picture above uses the same badge function as the window. If that function drew
    // nothing, the comparison would still hold; this line makes sure that the mark is visible.
    EXPECT_NE(Row(1), CardPicture(QStringLiteral("無題"), date, false));
    EXPECT_TRUE(ListRowShows(PicList(), 0, QStringLiteral("新しい"),
                             QStringLiteral("2003/05/15 09:00"), false));
    EXPECT_TRUE(ListRowShows(PicList(), 2, QStringLiteral("古い"),
                             QStringLiteral("2003/05/13 09:00"), false));
    // A fixed colour at a fixed place in the second card, 56 pixels below its top, checks the
    // badge without relying on its drawing function for the expected value.
    EXPECT_EQ(PixelOf(PicList(), 183, kCardPitch + 56), (Rgb{200, 100, 100}));
    PressListRow(1);
    EXPECT_EQ(w.PreviewCaption(), date + QStringLiteral(" - 無題　［競合あり］"));

    // The copy resolved elsewhere: the card and caption are as ever.
    ASSERT_TRUE(QFile::remove(EntryPath(kCopy)));
    // The file went away without the window taking part, so the test asks for the new scan first
    // and then for the redraw that shows its result.
    w.ScanView();
    w.RedrawEntryList();
    // The press on row 1 may have left the card highlighted or not; both looks are accepted, as
    // long as the mark is gone.
    EXPECT_TRUE(ListRowShows(PicList(), 1, QStringLiteral("無題"), date, true) ||
                ListRowShows(PicList(), 1, QStringLiteral("無題"), date, false));
    EXPECT_EQ(w.PreviewCaption(), date + QStringLiteral(" - 無題"));
}

TEST_F(ConflictWindowTest, TheWindowShowsBothTextsWithTheDifferingLinesMarked) {
    PutConflict();
    OpenWindow();
    std::optional<EntryConflict> conflict = ConflictOf(diary_.services.store, entry_);
    ASSERT_TRUE(conflict.has_value());
    // The conflict is moved into the window, so the local optional must not be read after this
    // line.
    auto* form = new FrmConflict(diary_.services, std::move(*conflict), &Window());
    form->show();
    auto* left = form->findChild<QPlainTextEdit*>(QStringLiteral("txtEntry"));
    auto* right = form->findChild<QPlainTextEdit*>(QStringLiteral("txtCopy"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // The editors give line ends as a single \n, whatever the file holds; the last \n comes from
    // the line end that closes the file.
    EXPECT_EQ(left->toPlainText(), QStringLiteral("無題\n同じ行\n私の行\n終わり\n"));
    EXPECT_EQ(right->toPlainText(), QStringLiteral("無題\n同じ行\n向こうの行\n終わり\n"));
    // Only the third line differs, so each side has exactly one marked block. The text under the
    // selection's cursor tells which line it is.
    ASSERT_EQ(left->extraSelections().size(), 1);
    EXPECT_EQ(left->extraSelections().first().cursor.block().text(), QStringLiteral("私の行"));
    ASSERT_EQ(right->extraSelections().size(), 1);
    EXPECT_EQ(right->extraSelections().first().cursor.block().text(), QStringLiteral("向こうの行"));
    form->close();
}

// One button of the conflict window and the state expected after it. Keeping one text expects one
// version in the history; keeping both replaces nothing and expects none.
struct KeepCase {
    const char* button;
    QStringList entries;    // the folder's entries afterwards
    const char* entryLine;  // the third line of the entry
    int versions;           // of the entry, in the history
};

TEST_F(ConflictWindowTest, EachChoiceFromTheCardMenuKeepsItsTextAndTheListFollows) {
    // With both kept, the second text becomes an entry named one second later, 20030514210710,
    // because 20030514210709 is taken by the entry itself.
    const KeepCase cases[] = {
        {"cmdKeepEntry",
         {QStringLiteral("20030513090000.drf"), QStringLiteral("20030514210709.drf"),
          QStringLiteral("20030515090000.drf")},
         "私の行",
         1},
        {"cmdKeepCopy",
         {QStringLiteral("20030513090000.drf"), QStringLiteral("20030514210709.drf"),
          QStringLiteral("20030515090000.drf")},
         "向こうの行",
         1},
        {"cmdKeepBoth",
         {QStringLiteral("20030513090000.drf"), QStringLiteral("20030514210709.drf"),
          QStringLiteral("20030514210710.drf"), QStringLiteral("20030515090000.drf")},
         "私の行",
         0},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.button);
        // The window of the round before is closed before its files are removed, and each round
        // then starts from an empty folder.
        window_.reset();
        for (const QString& name : QDir(diary_.DiaryPath()).entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::remove(diary_.DiaryFile(name)));
        }
        // The history outlives the entries, so it is cleared as well. Otherwise the last round,
        // which expects 0 versions, would still find those of the earlier rounds under the same
        // entry name.
        QDir(diary_.DiaryFile(QStringLiteral(".penlark-history"))).removeRecursively();
        PutConflict();
        FrmMain& w = OpenWindow();
        const QPoint at(50, kCardPitch + 40);
        QTest::mousePress(&PicList(), Qt::RightButton, Qt::NoModifier, at);
        QStringList items;
        // Both helpers have to be in place before the context menu event is sent: the checks right
        // after it expect the menu and the window to have come and gone.
        WhenShown<FrmConflict> form([&](FrmConflict* f) {
            auto* button = f->findChild<QPushButton*>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            button->click();
        });
        WhenShown<QMenu> menu([&](QMenu* m) {
            for (QAction* a : m->actions()) {
                items << a->text();
                if (a->text() == QStringLiteral("競合を解決...")) {
                    // Choosing the item by keyboard avoids computing its place in the menu. The
                    // loop is left at once, since the menu has done its work by then.
                    m->setActiveAction(a);
                    QTest::keyClick(m, Qt::Key_Return);
                    return;
                }
            }
            // Reached only if the item is missing. The menu is closed so that the run can go on to
            // the check of the collected items, which then lists what was there.
            m->close();
        });
        // Qt delivers a context menu request as an event of its own, so the test sends it by hand
        // between the press and the release.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, PicList().mapToGlobal(at));
        QApplication::sendEvent(&PicList(), &event);
        QTest::mouseRelease(&PicList(), Qt::RightButton, Qt::NoModifier, at);
        ASSERT_TRUE(items.contains(QStringLiteral("競合を解決...")))
            << items.join(u',').toStdString();
        ASSERT_TRUE(form.Ran());
        EXPECT_EQ(diary_.EntryFiles(), c.entries);
        EXPECT_FALSE(QFile::exists(EntryPath(kCopy)));
        const QList<QByteArray> lines =
            TempDiary::ReadBytes(EntryPath(QStringLiteral("20030514210709.drf"))).split('\n');
        ASSERT_GE(lines.size(), 3);
        // Splitting at \n leaves the \r on each line, hence the added '\r'. Index 2 is the line
        // after the title and 同じ行, the only one in which the two texts differ.
        EXPECT_EQ(lines[2], Sjis(QString::fromUtf8(c.entryLine)) + '\r');
        EXPECT_EQ(diary_.services.store.History().Versions("20030514210709.drf").size(),
                  c.versions);
        // No scan is asked for here: the window itself must have followed the choice, with 4
        // entries after keeping both and 3 otherwise.
        EXPECT_EQ(w.ViewCount(), int(c.entries.size()));
        EXPECT_FALSE(w.PreviewCaption().contains(QStringLiteral("競合")));
    }
}

TEST_F(ConflictWindowTest, TheMenuOfACardWithoutACopyIsAsEver) {
    PutConflict();
    OpenWindow();
    QStringList items;
    // A height of 40 lies in the first card, the entry of 05/15, which has no copy.
    const QPoint at(50, 40);
    QTest::mousePress(&PicList(), Qt::RightButton, Qt::NoModifier, at);
    WhenShown<QMenu> menu([&](QMenu* m) {
        for (QAction* a : m->actions()) {
            items << a->text();
        }
        m->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, PicList().mapToGlobal(at));
    QApplication::sendEvent(&PicList(), &event);
    QTest::mouseRelease(&PicList(), Qt::RightButton, Qt::NoModifier, at);
    // Without this check, a menu that never opened would leave the list empty and satisfy the next
    // line.
    EXPECT_FALSE(items.isEmpty());
    EXPECT_FALSE(items.contains(QStringLiteral("競合を解決...")));
}

}  // namespace
