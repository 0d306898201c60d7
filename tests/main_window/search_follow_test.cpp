// While a search is on, other programs change the folder: entries arrive
// above the cards shown, the selected entry is rewritten, a neighbour goes.
// The selection and the first card shown stay on the same entries, and the
// list, the caption and the preview show them as a full repaint does.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "diary/text/cp932.h"
#include "main_window/live_folder.h"
#include "tests/entry_window/typing.h"
#include "tests/main_window/main_window_fixture.h"

namespace {

class SearchFollowTest : public MainWindowTest {
  protected:
    void Search(const QString& text) {
        QTest::keyClick(&Window(), Qt::Key_F, Qt::ControlModifier);
        auto* box = Window().findChild<QLineEdit*>(QStringLiteral("txtFind"));
        ASSERT_NE(box, nullptr);
        TypeText(box, text);
        Settle();
    }
    void Settle() {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !Window().SearchRunning() && Window().SearchShown(); }, 10000));
    }
    void Rewrite(const QString& name, const QString& text) {
        QFile file(EntryPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(EncodeCp932(text).bytes);
    }
};

struct FolderChange {
    const char* what;
    std::function<void()> apply;  // changes the folder
    int matchesAfter;
    int rowShift;        // how far the selected card moves among the cards shown
    QString titleAfter;  // of the selected entry
    QString bodyAfter;   // in the preview
};

}  // namespace

TEST_F(SearchFollowTest, TheSelectionAndTheFirstCardShownKeepTheirEntries) {
    // Twelve entries match 日記, one does not.
    AddEntries(12);
    AddEntry(TimeOf(-5), QStringLiteral("Other"), QStringLiteral("別"));
    FrmMain& w = OpenWindow();
    Search(QStringLiteral("日記"));
    ASSERT_EQ(w.ViewCount(), 12);
    ASSERT_GE(w.State().rowsPerPage, 3);
    w.Controls().vsbList->setValue(3);
    PressListRow(2);
    const QString top = w.ViewName(3);
    const QString selected = w.SelectedName();
    ASSERT_EQ(selected, w.ViewName(5));
    ASSERT_EQ(w.State().selectedIndex, 5);

    const FolderChange changes[] = {
        {"two entries added above",
         [&] {
             AddEntry(TimeOf(100), QStringLiteral("日記 新しい"), {});
             AddEntry(TimeOf(101), QStringLiteral("日記 もっと新しい"), {});
         },
         14, 0, TitleOf(6), QStringLiteral("本文 6\n")},
        {"the selected entry rewritten",
         [&] { Rewrite(selected, QStringLiteral("日記 書き直し\r\n新しい本文\r\n")); }, 14, 0,
         QStringLiteral("日記 書き直し"), QStringLiteral("新しい本文\n")},
        {"the neighbour above it removed",
         [&] { ASSERT_TRUE(QFile::remove(EntryPath(w.ViewName(w.State().selectedIndex - 1)))); },
         13, -1, QStringLiteral("日記 書き直し"), QStringLiteral("新しい本文\n")},
        {"an entry above the first card removed",
         [&] { ASSERT_TRUE(QFile::remove(EntryPath(w.ViewName(0)))); }, 12, 0,
         QStringLiteral("日記 書き直し"), QStringLiteral("新しい本文\n")},
    };
    for (const FolderChange& change : changes) {
        SCOPED_TRACE(change.what);
        const int rowsAbove = w.State().selectedIndex - w.State().scrollTop;
        change.apply();
        // The window follows the folder by itself.
        const QString caption = DateOf(6) + QStringLiteral(" - ") + change.titleAfter;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.ViewCount() == change.matchesAfter && w.PreviewCaption() == caption; }));
        QTest::qWait(3 * LiveFolder::kSettleMs);
        ASSERT_EQ(w.ViewCount(), change.matchesAfter);
        EXPECT_EQ(w.SelectedName(), selected);
        EXPECT_EQ(w.ViewName(w.State().selectedIndex), selected);
        EXPECT_EQ(w.ViewName(w.State().scrollTop), top);
        EXPECT_EQ(w.Controls().vsbList->value(), w.State().scrollTop);
        EXPECT_EQ(w.Controls().txtView->toPlainText(), change.bodyAfter);
        EXPECT_EQ(w.ListCaption(), QStringLiteral("検索：日記（%1件）").arg(change.matchesAfter));
        // The cards from the first one shown on.
        const int selectedRow = w.State().selectedIndex - w.State().scrollTop;
        EXPECT_EQ(selectedRow, rowsAbove + change.rowShift);
        EXPECT_TRUE(ListRowShows(PicList(), selectedRow, change.titleAfter, DateOf(6),
                                 w.State().hotIndex == w.State().selectedIndex));
        const QImage list = PicList().Picture().copy();
        const QImage window = w.Picture().copy();
        w.PaintMainWindow();
        EXPECT_EQ(PicList().Picture(), list);
        EXPECT_EQ(w.Picture(), window);
    }
}
