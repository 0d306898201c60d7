// Searching the diary from the main window: the box, the narrowed list and
// its caption, leaving the search, and results that stay exact while other
// programs change the folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "diary/text/cp932.h"
#include "main_window/entry_card.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

struct Entry {
    QTime time;
    const char* title;
    const char* body;
};

// Six entries of 2003/05/14 and 15, oldest first.
const Entry kDiary[] = {
    {QTime(8, 0), "朝", "公園を散歩した。"}, {QTime(9, 0), "Sunny day", "Walked in the PARK."},
    {QTime(10, 0), "仕事", "会議が三つ。"},  {QTime(11, 0), "散歩の記録", "川沿い"},
    {QTime(12, 0), "昼", "ｶﾚｰを食べた。"},   {QTime(13, 0), "午後", "本を読んだ。"},
};

}  // namespace

class SearchTest : public MainWindowTest {
  protected:
    FrmMain& OpenDiary() {
        for (size_t k = 0; k < std::size(kDiary); ++k) {
            names_.append(AddEntry(QDateTime(QDate(2003, 5, k < 3 ? 14 : 15), kDiary[k].time),
                                   QString::fromUtf8(kDiary[k].title),
                                   QString::fromUtf8(kDiary[k].body)));
        }
        return OpenWindow();
    }
    QLineEdit* Box() { return Window().findChild<QLineEdit*>(QStringLiteral("txtFind")); }
    QWidget* BoxPanel() { return Window().findChild<QWidget*>(QStringLiteral("picFind")); }
    // Opens the box with Ctrl+F and types text into it, then waits until the
    // search has looked at every entry and the window shows it.
    void Search(const QString& text) {
        QTest::keyClick(&Window(), Qt::Key_F, Qt::ControlModifier);
        ASSERT_NE(Box(), nullptr);
        Box()->selectAll();
        TypeText(Box(), text);
        Settle();
    }
    // Until the run has ended and the list has taken in its last matches.
    void Settle() {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !Window().SearchRunning() && Window().SearchShown(); }, 10000));
    }
    // The view's names, newest first.
    QStringList Shown() {
        QStringList names;
        for (int i = 0; i < Window().ViewCount(); ++i) {
            names << Window().ViewName(i);
        }
        return names;
    }
    QStringList names_;  // oldest first
};

TEST_F(SearchTest, CtrlFOpensTheBoxOverTheFootOfTheList) {
    FrmMain& w = OpenDiary();
    EXPECT_EQ(BoxPanel(), nullptr);
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(BoxPanel(), nullptr);
    EXPECT_TRUE(BoxPanel()->isVisible());
    EXPECT_EQ(BoxPanel()->geometry(), QRect(5, 464 - 36, 223, 32));
    EXPECT_TRUE(Box()->hasFocus());
    // It follows the window's size.
    ResizeClient(640, 520);
    EXPECT_EQ(BoxPanel()->geometry(), QRect(5, 520 - 36, 223, 32));
    // An open box with nothing in it changes nothing else.
    EXPECT_FALSE(w.SearchOn());
    EXPECT_EQ(w.ListCaption(), QStringLiteral("今までに書いた日記"));
}

TEST_F(SearchTest, TypingNarrowsTheListNewestFirstAndTheCaptionCounts) {
    FrmMain& w = OpenDiary();
    const QImage plainCaption = w.Picture().copy(0, 80, 230, 21);
    Search(QStringLiteral("散歩"));
    EXPECT_TRUE(w.SearchOn());
    EXPECT_EQ(Shown(), (QStringList{names_[3], names_[0]}));
    EXPECT_EQ(w.ListCaption(), QStringLiteral("検索：散歩（2件）"));
    EXPECT_NE(w.Picture().copy(0, 80, 230, 21), plainCaption);
    EXPECT_TRUE(ListRowShows(PicList(), 0, QStringLiteral("散歩の記録"),
                             QStringLiteral("2003/05/15 11:00"), w.State().hotIndex == 0));
    EXPECT_TRUE(ListRowShows(PicList(), 1, QStringLiteral("朝"), QStringLiteral("2003/05/14 08:00"),
                             w.State().hotIndex == 1));
    EXPECT_TRUE(ListRowBlank(PicList(), 2));
    EXPECT_FALSE(w.Controls().vsbList->isEnabled());

    // A press selects a match as a card of the whole list does.
    PressListRow(1);
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("2003/05/14 08:00 - 朝"));
    EXPECT_EQ(w.Controls().txtView->toPlainText(), QStringLiteral("公園を散歩した。\n"));
}

TEST_F(SearchTest, MatchingIgnoresCaseAndWidthAndReadsDates) {
    OpenDiary();
    struct Case {
        QString text;
        QList<int> matches;  // oldest-first entry numbers, newest first
    };
    const Case cases[] = {
        {QStringLiteral("park"), {1}},           {QStringLiteral("ＳＵＮＮＹ"), {1}},
        {QStringLiteral("カレー"), {4}},         {QStringLiteral("2003/05/14"), {2, 1, 0}},
        {QStringLiteral("20030515"), {5, 4, 3}}, {QStringLiteral("見つからない"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Search(c.text);
        QStringList expected;
        for (const int k : c.matches) {
            expected << names_[k];
        }
        EXPECT_EQ(Shown(), expected);
        EXPECT_EQ(Window().ListCaption(),
                  QStringLiteral("検索：%1（%2件）").arg(c.text).arg(c.matches.size()));
    }
}

TEST_F(SearchTest, AnEmptyBoxOrEscapeReturnsToTheWholeDiaryKeepingTheSelection) {
    FrmMain& w = OpenDiary();
    Search(QStringLiteral("散歩"));
    PressListRow(1);  // 朝, the oldest entry
    ASSERT_EQ(w.ViewName(w.State().selectedIndex), names_[0]);

    Box()->selectAll();
    QTest::keyClick(Box(), Qt::Key_Backspace);
    EXPECT_FALSE(w.SearchOn());
    EXPECT_TRUE(BoxPanel()->isVisible());
    EXPECT_EQ(w.ViewCount(), 6);
    EXPECT_EQ(w.ListCaption(), QStringLiteral("今までに書いた日記"));
    EXPECT_EQ(w.ViewName(w.State().selectedIndex), names_[0]);

    TypeText(Box(), QStringLiteral("散歩"));
    Settle();
    EXPECT_EQ(w.ViewCount(), 2);
    QTest::keyClick(Box(), Qt::Key_Escape);
    EXPECT_FALSE(BoxPanel()->isVisible());
    EXPECT_FALSE(w.SearchOn());
    EXPECT_EQ(w.ViewCount(), 6);
    // The entry that was selected stays selected, its card in view.
    EXPECT_EQ(w.State().selectedIndex, 5);
    EXPECT_EQ(w.ViewName(5), names_[0]);
    EXPECT_LE(w.State().scrollTop, 5);
    EXPECT_GE(w.State().scrollTop + w.State().rowsPerPage, 6);
    // Delete, the preview and the caption act on it as before the search.
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("2003/05/14 08:00 - 朝"));
}

// Another program adds, changes and removes entries while a search is on:
// the next redraw shows the matches as the folder holds them.
TEST_F(SearchTest, TheNextRedrawShowsEntriesOthersAddChangeOrRemove) {
    FrmMain& w = OpenDiary();
    Search(QStringLiteral("散歩"));
    ASSERT_EQ(Shown(), (QStringList{names_[3], names_[0]}));

    const QString added =
        AddEntry(QDateTime(QDate(2003, 5, 16), QTime(7, 0)), QStringLiteral("朝の散歩"), {});
    QFile changed(EntryPath(names_[5]));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write(EncodeCp932(QStringLiteral("午後\r\n夕方に散歩。\r\n")).bytes);
    changed.close();
    ASSERT_TRUE(QFile::remove(EntryPath(names_[0])));

    w.RedrawEntryList();
    EXPECT_EQ(Shown(), (QStringList{added, names_[5], names_[3]}));
    EXPECT_TRUE(ListRowShows(PicList(), 0, QStringLiteral("朝の散歩"),
                             QStringLiteral("2003/05/16 07:00"), w.State().hotIndex == 0));
    w.PaintMainWindow();
    EXPECT_EQ(w.ListCaption(), QStringLiteral("検索：散歩（3件）"));

    // A match changed so that it no longer matches goes.
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write("afternoon\r\n");
    changed.close();
    w.RedrawEntryList();
    EXPECT_EQ(Shown(), (QStringList{added, names_[3]}));
}

// Each keystroke cancels the search under way: what shows in the end is
// what the last text finds, and matches show while the run still reads.
TEST_F(SearchTest, TheNextKeystrokeCancelsAndMatchesShowAsFound) {
    constexpr int kEntries = 20000;
    const QString filler(400, QChar(u'あ'));
    for (int i = 0; i < kEntries; ++i) {
        // Written straight, as another program would: quicker than saves.
        QFile f(EntryPath(TimeOf(i).toString(QStringLiteral("yyyyMMddHHmmss'.drf'"))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeCp932(QStringLiteral("日記 %1\r\n%2\r\n%3\r\n")
                                .arg(i)
                                .arg(filler)
                                .arg(i % 2 == 0 ? QStringLiteral("偶数の日 abc")
                                                : QStringLiteral("奇数の日 abd")))
                    .bytes);
    }
    FrmMain& w = OpenWindow();
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    bool shownWhileRunning = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (w.SearchRunning() && w.ViewCount() > 0) {
            shownWhileRunning = true;
        }
    });
    probe.start(1);
    QTest::keyClicks(Box(), QStringLiteral("ab"));
    QTest::keyClick(Box(), Qt::Key_D);
    // Events taken as fast as they come, so that the list can show what the
    // run hands over before it ends.
    QElapsedTimer waited;
    waited.start();
    while (w.SearchRunning() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        shownWhileRunning = shownWhileRunning || (w.SearchRunning() && w.ViewCount() > 0);
    }
    Settle();
    probe.stop();
    EXPECT_EQ(w.ViewCount(), kEntries / 2);
    EXPECT_EQ(w.ListCaption(), QStringLiteral("検索：abd（%1件）").arg(kEntries / 2));
    for (int i = 0; i < w.ViewCount(); i += 97) {
        EXPECT_EQ(w.ViewName(i), w.Entries().NameAt(2 * i)) << i;
    }
    EXPECT_TRUE(shownWhileRunning);
    // The list scrolls through the matches only.
    EXPECT_TRUE(w.Controls().vsbList->isEnabled());
    EXPECT_EQ(w.Controls().vsbList->maximum(), kEntries / 2 - w.State().rowsPerPage);
}

TEST_F(SearchTest, TheCardMenuOpensTheSearchAndDeleteActsOnTheMatchShown) {
    FrmMain& w = OpenDiary();
    const QPoint at(50, 40);
    QTest::mousePress(&PicList(), Qt::RightButton, Qt::NoModifier, at);
    WhenShown<QMenu> menu([](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->text().startsWith(QStringLiteral("検索"))) {
                m->setActiveAction(a);
                QTest::keyClick(m, Qt::Key_Return);
            }
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, PicList().mapToGlobal(at));
    QApplication::sendEvent(&PicList(), &event);
    ASSERT_NE(BoxPanel(), nullptr);
    EXPECT_TRUE(BoxPanel()->isVisible());

    TypeText(Box(), QStringLiteral("散歩"));
    Settle();
    PressListRow(1);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    w.RunToolbarCommand(1);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text,
              QStringLiteral("日付：2003/05/14 08:00\r\n題名：朝\r削除しますか？"));
    EXPECT_FALSE(QFile::exists(EntryPath(names_[0])));
    EXPECT_EQ(Shown(), QStringList{names_[3]});
    w.UndoDelete();
    EXPECT_EQ(Shown(), (QStringList{names_[3], names_[0]}));
}
