// 統計, タグ and 定型文, the caption's tool tip and the tag search.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include "diary/settings/entry_template.h"
#include "main_window/entry_card.h"
#include "main_window/frm_stats.h"
#include "main_window/frm_tags.h"
#include "main_window/frm_template.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

class FactsWindowsTest : public MainWindowTest {
  protected:
    // Four entries over three days; two carry #散歩, one #walk.
    void AddDiary() {
        names_.append(AddEntry(QDateTime(QDate(2003, 5, 13), QTime(9, 0)), QStringLiteral("朝"),
                               QStringLiteral("＃散歩 した")));
        names_.append(AddEntry(QDateTime(QDate(2003, 5, 14), QTime(9, 0)),
                               QStringLiteral("昼 #Walk"), QStringLiteral("公園を #散歩。")));
        names_.append(AddEntry(QDateTime(QDate(2003, 5, 14), QTime(21, 0)), QStringLiteral("夜"),
                               QStringLiteral("mail a@b.com")));
        names_.append(AddEntry(QDateTime(QDate(2003, 5, 16), QTime(9, 0)), QStringLiteral("雨"),
                               QStringLiteral("本文")));
    }
    template <typename T>
    static T* Child(QWidget* w, const char* name) {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    QStringList Shown() {
        QStringList names;
        for (int i = 0; i < Window().ViewCount(); ++i) {
            names << Window().ViewName(i);
        }
        return names;
    }
    void SettleSearch() {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !Window().SearchRunning() && Window().SearchShown(); }, 10000));
    }
    QStringList names_;  // oldest first
};

TEST_F(FactsWindowsTest, StatsWindowCountsTheDiary) {
    AddDiary();
    auto* stats = new FrmStats(diary_.services, nullptr);
    stats->show();
    EXPECT_EQ(stats->windowTitle(), QStringLiteral("統計"));
    EXPECT_EQ(stats->size(), QSize(FrmStats::kWidth, FrmStats::kHeight));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stats->Counted(); }, 10000));
    EXPECT_EQ(stats->Stats().entries, 4);
    // 朝＃散歩した 6, 昼#Walk公園を#散歩。 13, 夜maila@b.com 12, 雨本文 3.
    EXPECT_EQ(stats->Stats().characters, 34);
    const QString summary = Child<QLabel>(stats, "lblSummary")->text();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("日記 4 件、34 文字"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("最長 2 日（2003/05/13〜2003/05/14）")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("よく書く曜日: 水曜 2 件")))
        << summary.toStdString();
    // Years hold their months, months their days.
    auto* periods = Child<QTreeWidget>(stats, "lstPeriods");
    ASSERT_EQ(periods->topLevelItemCount(), 1);
    const QTreeWidgetItem* year = periods->topLevelItem(0);
    EXPECT_EQ(year->text(0), QStringLiteral("2003年"));
    EXPECT_EQ(year->text(1), QStringLiteral("4"));
    ASSERT_EQ(year->childCount(), 1);
    const QTreeWidgetItem* month = year->child(0);
    EXPECT_EQ(month->text(0), QStringLiteral("5月"));
    ASSERT_EQ(month->childCount(), 3);
    EXPECT_EQ(month->child(0)->text(0), QStringLiteral("16日（金）"));
    EXPECT_EQ(month->child(1)->text(1), QStringLiteral("2"));
    EXPECT_EQ(month->child(1)->text(2), QStringLiteral("25"));
    QTest::keyClick(stats, Qt::Key_Escape);
    EXPECT_FALSE(stats->isVisible());
    FlushDeletes();
}

// Closing the window while it counts stops the count; nothing is left over.
TEST_F(FactsWindowsTest, StatsWindowClosedWhileCounting) {
    AddEntries(300);
    for (int i = 0; i < 3; ++i) {
        auto* stats = new FrmStats(diary_.services, nullptr);
        stats->show();
        CloseWindow(stats);
        FlushDeletes();
    }
    QApplication::processEvents();
}

TEST_F(FactsWindowsTest, TagsWindowListsTagsAndSearchesTheChosenOne) {
    AddDiary();
    OpenWindow();
    QString chosen;
    auto* tags = new FrmTags(
        diary_.services, [&](const QString& text) { chosen = text; }, nullptr);
    tags->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tags->Counted(); }, 10000));
    auto* list = Child<QListWidget>(tags, "lstTags");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("#散歩（2 件）"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("#walk（1 件）"));
    EXPECT_EQ(Child<QLabel>(tags, "lblCount")->text(),
              QStringLiteral("タグ 2 個。選ぶと、そのタグの日記を探します。"));
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringLiteral("#散歩"));
    EXPECT_FALSE(tags->isVisible());
    FlushDeletes();

    // The main window searches the tag as typed in the search box.
    Window().SearchFor(chosen);
    SettleSearch();
    EXPECT_EQ(Shown(), (QStringList{names_[1], names_[0]}));
    EXPECT_EQ(Window().findChild<QLineEdit*>(QStringLiteral("txtFind"))->text(), chosen);
}

TEST_F(FactsWindowsTest, TagsWindowOfADiaryWithoutTags) {
    AddEntries(2);
    auto* tags = new FrmTags(diary_.services, {}, nullptr);
    tags->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tags->Counted(); }, 10000));
    EXPECT_EQ(Child<QLabel>(tags, "lblCount")->text(),
              QStringLiteral("タグのついた日記はまだありません。"));
    EXPECT_FALSE(Child<QPushButton>(tags, "cmdSearch")->isEnabled());
    CloseWindow(tags);
    FlushDeletes();
}

TEST_F(FactsWindowsTest, SearchBoxTakesTagsAndQuotedText) {
    AddDiary();
    FrmMain& w = OpenWindow();
    struct Case {
        QString text;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("#散歩"), {names_[1], names_[0]}},
        {QStringLiteral("＃散歩 #WALK"), {names_[1]}},
        {QStringLiteral("公園 #散歩"), {names_[1]}},
        {QStringLiteral("@b"), {}},
        {QStringLiteral("\"@b\""), {names_[2]}},
        {QStringLiteral("#雨"), {}},
    };
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    auto* box = w.findChild<QLineEdit*>(QStringLiteral("txtFind"));
    ASSERT_NE(box, nullptr);
    for (const Case& c : cases) {
        box->selectAll();
        TypeText(box, c.text);
        SettleSearch();
        EXPECT_EQ(Shown(), c.shown) << c.text.toStdString();
    }
    // A tag added from outside shows while the search is on.
    names_.append(AddEntry(QDateTime(QDate(2003, 5, 17), QTime(9, 0)), QStringLiteral("新"),
                           QStringLiteral("#雨 だった")));
    w.ScanView();
    SettleSearch();
    EXPECT_EQ(Shown(), QStringList{names_[4]});
}

TEST_F(FactsWindowsTest, CaptionToolTipGivesTheCountAndTags) {
    AddDiary();
    FrmMain& w = OpenWindow();
    EXPECT_EQ(w.PreviewCaptionTip(), QString());
    PressListRow(2);  // 2003/05/14 09:00 昼 #Walk
    ASSERT_EQ(w.SelectedName(), names_[1]);
    EXPECT_EQ(w.PreviewCaptionTip(),
              QStringLiteral("13 文字（空白と改行を除く）\nタグ: #walk #散歩"));
    // Asked over the caption, the window shows it.
    const QPoint over(300, 88);
    QHelpEvent help(QEvent::ToolTip, over, w.mapToGlobal(over));
    QApplication::sendEvent(&w, &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), w.PreviewCaptionTip());
    QToolTip::hideText();
    // The caption itself says what it always said.
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("2003/05/14 09:00 - 昼 #Walk"));
}

TEST_F(FactsWindowsTest, CardMenuAndKeysOpenTheWindows) {
    AddEntries(2);
    FrmMain& w = OpenWithListFocus();
    int stats = 0;
    int tags = 0;
    int templates = 0;
    w.SetStatsOpener([&] { ++stats; });
    w.SetTagsOpener([&] { ++tags; });
    w.SetTemplateOpener([&] { ++templates; });
    QTest::keyClick(&w, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(stats, 1);
    EXPECT_EQ(tags, 1);
    for (const QString& item :
         {QStringLiteral("統計"), QStringLiteral("タグ"), QStringLiteral("定型文")}) {
        const QPoint at(50, 40);
        WhenShown<QMenu> menu([&](QMenu* m) {
            for (QAction* a : m->actions()) {
                if (a->text().section(u'\t', 0, 0) == item) {
                    m->setActiveAction(a);
                    QTest::keyClick(m, Qt::Key_Return);
                    return;
                }
            }
            ADD_FAILURE() << "no menu item " << item.toStdString();
            m->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, PicList().mapToGlobal(at));
        QApplication::sendEvent(&PicList(), &event);
        EXPECT_TRUE(menu.Ran());
    }
    EXPECT_EQ(stats, 2);
    EXPECT_EQ(tags, 2);
    EXPECT_EQ(templates, 1);
}

TEST_F(FactsWindowsTest, TemplateWindowKeepsATextForEveryDayAndEachWeekday) {
    auto* window = new FrmTemplate(diary_.services, nullptr);
    window->show();
    auto* day = Child<QComboBox>(window, "cboDay");
    auto* text = Child<QPlainTextEdit>(window, "txtTemplate");
    ASSERT_EQ(day->count(), 8);
    EXPECT_EQ(day->itemText(1), QStringLiteral("月曜日だけ"));
    EXPECT_EQ(text->toPlainText(), QString());
    text->setPlainText(QStringLiteral("天気:\n気分:"));
    day->setCurrentIndex(7);
    EXPECT_EQ(text->toPlainText(), QString());
    text->setPlainText(QStringLiteral("日曜の文"));
    day->setCurrentIndex(0);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("天気:\n気分:"));
    QTest::mouseClick(Child<QPushButton>(window, "cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    FlushDeletes();
    EXPECT_EQ(ReadTemplate(diary_.settings, 0), QStringLiteral("天気:\n気分:"));
    EXPECT_EQ(ReadTemplate(diary_.settings, 7), QStringLiteral("日曜の文"));
    EXPECT_EQ(ReadTemplate(diary_.settings, 1), QString());
    EXPECT_EQ(TemplateFor(diary_.settings, QDate(2003, 5, 18)), QStringLiteral("日曜の文"));
    EXPECT_EQ(TemplateFor(diary_.settings, QDate(2003, 5, 19)), QStringLiteral("天気:\n気分:"));

    // 閉じる after a change asks; いいえ keeps the window open.
    window = new FrmTemplate(diary_.services, nullptr);
    window->show();
    Child<QPlainTextEdit>(window, "txtTemplate")->setPlainText(QStringLiteral("変えた"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    QTest::mouseClick(Child<QPushButton>(window, "cmdClose"), Qt::LeftButton);
    EXPECT_TRUE(window->isVisible());
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    QTest::mouseClick(Child<QPushButton>(window, "cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    FlushDeletes();
    EXPECT_EQ(ReadTemplate(diary_.settings, 0), QStringLiteral("天気:\n気分:"));
}

TEST_F(FactsWindowsTest, NoTemplateSetLeavesTheSettingsFileAlone) {
    auto* window = new FrmTemplate(diary_.services, nullptr);
    window->show();
    QTest::mouseClick(Child<QPushButton>(window, "cmdOK"), Qt::LeftButton);
    FlushDeletes();
    EXPECT_FALSE(QFile::exists(diary_.settings.Path()));
}

}  // namespace
