// The new entry window's count of what it holds, and its 定型文.
#include <gtest/gtest.h>

#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "diary/settings/entry_template.h"
#include "entry_window/frm_add.h"
#include "tests/entry_window/typing.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// Types into the two text boxes of a real FrmAdd window and reads back the character count, which
// appears in both boxes' tool tips and in the window's accessible description. The count follows
// typing with a delay, so CountShows polls for it. Templates are written to the temporary diary's
// settings before Open, because the window fills its body when it is created.
class EntryCountTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (window_) {
            window_->close();
        }
        FlushDeletes();
    }
    FrmAdd* Open() {
        window_ = new FrmAdd(
            diary_.services, [] {}, nullptr);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }
    QLineEdit* TitleBox() const {
        return window_->findChild<QLineEdit*>(QStringLiteral("titleBox"));
    }
    QPlainTextEdit* BodyBox() const {
        return window_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
    }
    // Until the count has followed the typing.
    bool CountShows(const QString& text) const {
        // Returns as soon as the tip matches and gives up after five seconds.
        return QTest::qWaitFor([&] { return BodyBox()->toolTip() == text; }, 5000);
    }

    TempDiary diary_;
    FrmAdd* window_ = nullptr;
};

TEST_F(EntryCountTest, TheBoxesTipsCountAsTheUserTypes) {
    Open();
    // 無題 and 本文をここに書いてください, as they stand at opening.
    const QString opening = QStringLiteral("15 文字（空白と改行を除く）");
    // 2 characters of title and 13 of body make 15; read without waiting, so the count must be
    // there from the start.
    EXPECT_EQ(BodyBox()->toolTip(), opening);
    EXPECT_EQ(TitleBox()->toolTip(), opening);
    EXPECT_EQ(window_->accessibleDescription(), opening);
    TitleBox()->selectAll();
    TypeText(TitleBox(), QStringLiteral("散歩 #walk"));
    BodyBox()->selectAll();
    // Four half-width code units, but each kana and its voiced mark count as one character.
    TypeText(BodyBox(), QStringLiteral("ｶﾞｷﾞ"));
    QTest::keyClick(BodyBox(), Qt::Key_Return);
    TypeText(BodyBox(), QStringLiteral("公園　漢字"));
    // 散歩#walk 7, ｶﾞｷﾞ 2, 公園漢字 4; spaces and line ends are not counted.
    EXPECT_TRUE(CountShows(QStringLiteral("13 文字（空白と改行を除く）")))
        << BodyBox()->toolTip().toStdString();
    EXPECT_EQ(window_->accessibleDescription(), BodyBox()->toolTip());
}

TEST_F(EntryCountTest, ANewEntryStartsWithTheDaysTemplate) {
    // Number 0 is the template used when the weekday has none of its own.
    ASSERT_TRUE(WriteTemplate(diary_.settings, 0, QStringLiteral("天気:\n気分:\n")));
    Open();
    EXPECT_EQ(BodyBox()->toPlainText(), QStringLiteral("天気:\n気分:\n"));
    window_->close();
    FlushDeletes();
    // dayOfWeek gives 1 for Monday to 7 for Sunday, so it never meets number 0, and the day's own
    // template wins over that one.
    ASSERT_TRUE(WriteTemplate(diary_.settings, QDate::currentDate().dayOfWeek(),
                              QStringLiteral("今日の文")));
    Open();
    EXPECT_EQ(BodyBox()->toPlainText(), QStringLiteral("今日の文"));
    EXPECT_EQ(TitleBox()->text(), QStringLiteral("無題"));
}

}  // namespace
