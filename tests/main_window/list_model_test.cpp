// The list model on its own: its rows are the whole diary or, with a search
// in front, the search's matches, and they follow the folder at each scan,
// also when it changed before the search knew what it started from.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTest>

#include "diary/text/cp932.h"
#include "main_window/list_model.h"
#include "main_window/list_search.h"
#include "tests/support/temp_diary.h"

namespace {

class ListModelTest : public ::testing::Test {
  protected:
    QString Add(int minute, const QString& title, const QString& body) {
        const WriteResult r =
            diary_.store.WriteEntryAt(QDateTime(QDate(2003, 5, 14), QTime(9, minute)), title, body);
        EXPECT_TRUE(r.ok);
        return r.fileName;
    }
    // Until the run has ended and the rows hold every match it handed over.
    void Settle() {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                model_.Scan();
                return !search_.Running() && model_.UpToDate();
            },
            10000));
    }
    QStringList Rows() const {
        QStringList names;
        for (int row = 0; row < model_.Count(); ++row) {
            names << model_.NameAt(row);
        }
        return names;
    }

    TempDiary diary_;
    ListModel model_{diary_.store};
    ListSearch search_{diary_.store, nullptr};
};

TEST_F(ListModelTest, RowsAreTheDiaryOrTheMatchesAndFollowTheFolder) {
    const QString walk = Add(0, QStringLiteral("朝"), QStringLiteral("散歩した"));
    const QString work = Add(1, QStringLiteral("仕事"), QStringLiteral("会議"));
    const QString river = Add(2, QStringLiteral("散歩の記録"), QStringLiteral("川"));
    ASSERT_EQ(model_.Scan(), 3);
    EXPECT_EQ(Rows(), (QStringList{river, work, walk}));

    search_.Start(QStringLiteral("散歩"), model_.Entries());
    model_.SetFilter(&search_);
    Settle();
    EXPECT_EQ(Rows(), (QStringList{river, walk}));
    EXPECT_EQ(model_.RowOf(walk), 1);
    EXPECT_EQ(model_.RowOf(work), -1) << "filtered out";
    EXPECT_EQ(model_.NameAt(2), QString()) << "past the last row";
    EXPECT_EQ(model_.DateAt(1), QStringLiteral("2003/05/14 09:00"));
    EXPECT_EQ(model_.TitleAt(1), QStringLiteral("朝"));

    // Another program adds a match, rewrites one so that it no longer
    // matches, and one that did not so that it does.
    const QString added = Add(3, QStringLiteral("夕方の散歩"), {});
    QFile rewritten(diary_.DiaryFile(river));
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rewritten.write("river\r\n");
    rewritten.close();
    QFile nowMatching(diary_.DiaryFile(work));
    ASSERT_TRUE(nowMatching.open(QIODevice::WriteOnly | QIODevice::Truncate));
    nowMatching.write(EncodeCp932(QStringLiteral("仕事\r\n帰りに散歩\r\n")).bytes);
    nowMatching.close();
    const std::uint64_t before = model_.Version();
    model_.Scan();
    EXPECT_NE(model_.Version(), before);
    EXPECT_EQ(Rows(), (QStringList{added, work, walk}));
    EXPECT_EQ(model_.RowOf(river), -1);

    // Without the filter, the whole diary again.
    model_.SetFilter(nullptr);
    EXPECT_EQ(Rows(), (QStringList{added, river, work, walk}));
    EXPECT_EQ(model_.RowOf(river), 1);
}

// The run hands over the files' states it started from through the event
// loop: a folder that changes before that arrives starts the run again, from
// the folder as it is then.
TEST_F(ListModelTest, AFolderChangedBeforeTheRunTookItsStatesStartsItAgain) {
    const QString walk = Add(0, QStringLiteral("朝"), QStringLiteral("散歩した"));
    Add(1, QStringLiteral("仕事"), QStringLiteral("会議"));
    model_.Scan();
    search_.Start(QStringLiteral("散歩"), model_.Entries());
    model_.SetFilter(&search_);
    const quint64 started = search_.Version();
    // No event has been taken yet: the run's states have not arrived.
    const QString added = Add(2, QStringLiteral("散歩"), {});
    model_.Scan();
    EXPECT_GT(search_.Version(), started) << "started again";
    Settle();
    EXPECT_EQ(Rows(), (QStringList{added, walk}));
}

}  // namespace
