// One selected entry: the preview, the focus frame, Enter and Delete agree
// on it through searches, deletes and other programs' changes; the search
// box keeps every key typed; the list follows the folder without the
// pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "diary/text/cp932.h"
#include "main_window/live_folder.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/main_window/main_window_fixture.h"

namespace {

class SelectionTest : public MainWindowTest {
  protected:
    // Eight entries 日記 0 to 日記 7 and, older than all, one titled Sunny.
    FrmMain& OpenActive() {
        sunny_ = AddEntry(TimeOf(-10), QStringLiteral("Sunny"), QStringLiteral("晴れた日"));
        AddEntries(8);
        return OpenWithListFocus();
    }
    // Keys go where the keyboard is at each key, as a real keyboard's do,
    // with a moment between them for matches to come in.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QTest::qWait(20);
    }
    void Type(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QTest::qWait(20);
        }
    }
    QLineEdit* Box() { return Window().findChild<QLineEdit*>(QStringLiteral("txtFind")); }
    void Settle() {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !Window().SearchRunning() && Window().SearchShown(); }, 10000));
    }
    QString Preview() { return Window().Controls().txtView->toPlainText(); }
    QImage ListOnScreen() {
        return PicList().grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Whether the keyboard's dotted frame stands around the card in row, or
    // (row -1) around the whole list.
    bool FramedAt(int row) {
        const QImage shown = ListOnScreen();
        const QRgb black = qRgb(0, 0, 0);
        if (row < 0) {
            return shown.pixel(0, 0) == black && shown.pixel(1, 0) != black &&
                   shown.pixel(0, shown.height() - 1 - (shown.height() - 1) % 2) == black;
        }
        return shown.pixel(4, row * 80 + 4) == black && shown.pixel(194, row * 80 + 74) == black;
    }
    QString sunny_;
};

TEST_F(SelectionTest, TheSearchBoxKeepsTheKeyboardWhateverTheListDoes) {
    FrmMain& w = OpenActive();
    // Each round brings the whole diary back with the selected entry
    // scrolled into view, which moves the scroll bar.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Key(Qt::Key_F, Qt::ControlModifier);
        Key(Qt::Key_A, Qt::ControlModifier);
        Type(QStringLiteral("Sunny"));
        Settle();
        ASSERT_EQ(w.ViewCount(), 1);
        PressListRow(0);
        QTest::mouseClick(w.Controls().txtView->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_EQ(w.SelectedName(), sunny_);
        Key(Qt::Key_F, Qt::ControlModifier);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Backspace);
        EXPECT_FALSE(w.SearchOn());
        EXPECT_EQ(w.State().scrollTop, 5);  // the selected card came into view
        EXPECT_EQ(QApplication::focusWidget(), Box());
        Type(QStringLiteral("Sun"));
        EXPECT_EQ(Box()->text(), QStringLiteral("Sun"));
        Settle();
        EXPECT_EQ(w.SelectedName(), sunny_);
    }
    // Escape, Ctrl+F and a word: every letter reaches the box.
    Key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), &PicList());
    Key(Qt::Key_F, Qt::ControlModifier);
    Type(QStringLiteral("sunny"));
    EXPECT_EQ(Box()->text(), QStringLiteral("sunny"));
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), Box());
    EXPECT_EQ(w.SelectedName(), sunny_);
}

TEST_F(SelectionTest, AnEntryFilteredOutIsNoLongerSelectedOrFramed) {
    FrmMain& w = OpenActive();
    Key(Qt::Key_Down);  // the newest entry, 日記 7
    ASSERT_EQ(w.State().selectedIndex, 0);
    ASSERT_TRUE(FramedAt(0));
    Key(Qt::Key_F, Qt::ControlModifier);
    Type(QStringLiteral("Sunny"));
    Settle();
    // The preview, the frame and the commands agree: nothing is selected.
    EXPECT_EQ(w.State().selectedIndex, -1);
    EXPECT_EQ(w.SelectedName(), QString());
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("Welcome"));
    EXPECT_EQ(Preview(), QString());
    const QImage shown = w.Picture().copy();
    w.PaintMainWindow();
    EXPECT_EQ(w.Picture(), shown) << "the caption is drawn as a repaint draws it";

    // Escape: the whole diary, nothing selected, the frame round the list;
    // Enter and Delete do nothing, Down takes the first card.
    Key(Qt::Key_Escape);
    ASSERT_TRUE(PicList().hasFocus());
    EXPECT_TRUE(FramedAt(-1));
    EXPECT_FALSE(FramedAt(0));
    int opened = 0;
    w.SetNewEntryOpener([&] { ++opened; });
    Key(Qt::Key_Delete);
    Key(Qt::Key_Return);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
    Key(Qt::Key_Down);
    EXPECT_EQ(w.State().selectedIndex, w.State().scrollTop);
    EXPECT_TRUE(FramedAt(0));
    EXPECT_EQ(Preview(), QStringLiteral("本文 7\n"));
}

TEST_F(SelectionTest, ASelectedMatchOlderThanTheFirstMatchesStaysSelected) {
    FrmMain& w = OpenActive();
    ResizeClient(600, 464);
    w.Controls().vsbList->setValue(w.Controls().vsbList->maximum());
    PressListRow(3);  // Sunny, the oldest
    ASSERT_EQ(w.SelectedName(), sunny_);
    Key(Qt::Key_F, Qt::ControlModifier);
    // Every entry matches: the selected one is among the matches from the
    // start, before the run has handed over any.
    TypeText(Box(), QStringLiteral("日"));
    EXPECT_EQ(w.SelectedName(), sunny_);
    EXPECT_GE(w.State().selectedIndex, 0);
    EXPECT_EQ(w.PreviewCaption(), w.Entries().DateAt(8) + QStringLiteral(" - Sunny"));
    Settle();
    EXPECT_EQ(w.State().selectedIndex, 8);
}

// Another program changes the folder while nobody touches the window: the
// list, the preview and its caption show it within a moment, with a change
// watch and, without one, at the next poll.
struct OutsideChange {
    const char* name;
    std::function<void(MainWindowTest&, const QString& selectedPath)> apply;
    QString caption;  // of the preview afterwards
    QString body;
    int count;
};

}  // namespace

class LiveFolderTest : public MainWindowTest,
                       public ::testing::WithParamInterface<std::tuple<OutsideChange, bool>> {};

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

const OutsideChange kOutsideChanges[] = {
    {"Added",
     [](MainWindowTest&, const QString& selected) {
         WriteFile(QFileInfo(selected).path() + QStringLiteral("/20030601120000.drf"),
                   EncodeCp932(QStringLiteral("六月\r\n新しい本文\r\n")).bytes);
     },
     QStringLiteral("2003/05/14 21:07 - 無題"), QStringLiteral("元の本文\n"), 4},
    {"SelectedRewritten",
     [](MainWindowTest&, const QString& selected) {
         WriteFile(selected, EncodeCp932(QStringLiteral("書き直し\r\n別の本文\r\n")).bytes);
     },
     QStringLiteral("2003/05/14 21:07 - 書き直し"), QStringLiteral("別の本文\n"), 3},
    {"SelectedRemoved", [](MainWindowTest&, const QString& selected) { QFile::remove(selected); },
     QStringLiteral("Welcome"), QString(), 2},
    {"SelectedRenamed",
     [](MainWindowTest&, const QString& selected) {
         QFile::rename(selected,
                       QFileInfo(selected).path() + QStringLiteral("/20030514210800.drf"));
     },
     QStringLiteral("Welcome"), QString(), 3},
};

}  // namespace

TEST_P(LiveFolderTest, AnOutsideChangeShowsWithoutThePointer) {
    // Named apart: a lambda cannot capture a structured binding in clang's C++20.
    const OutsideChange& change = std::get<0>(GetParam());
    const bool watched = std::get<1>(GetParam());
    if (!watched) {
        diary_.store.SetScanMode(EntryStore::ScanMode::FullRescan);
    }
    const QString name = OpenWithMiddleSelected(QStringLiteral("元の本文"));
    FrmMain& w = Window();
    ASSERT_EQ(w.Controls().txtView->toPlainText(), QStringLiteral("元の本文\n"));
    change.apply(*this, EntryPath(name));
    const int wait = watched ? 1000 : LiveFolder::kPollMs + 1000;
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Entries().Count() == change.count; }, wait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.PreviewCaption() == change.caption; }, wait));
    EXPECT_EQ(w.Controls().txtView->toPlainText(), change.body);
    // The picture is what a full repaint draws.
    const QImage shown = w.Picture().copy();
    const QImage list = PicList().Picture().copy();
    w.PaintMainWindow();
    EXPECT_EQ(w.Picture(), shown);
    EXPECT_EQ(PicList().Picture(), list);
}

INSTANTIATE_TEST_SUITE_P(Changes, LiveFolderTest,
                         ::testing::Combine(::testing::ValuesIn(kOutsideChanges),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Watched" : "Polled");
                         });
