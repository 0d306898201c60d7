// The history window: what it lists and shows, この版に戻す for an entry and
// for a deleted one, and its look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "diary/files/clock.h"
#include "diary/store/entry_edit.h"
#include "diary/text/cp932.h"
#include "history_window/frm_history.h"
#include "shell/window_services.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

const QString kEntry = QStringLiteral("20030514210709.drf");
const QString kGone = QStringLiteral("20030601120000.drf");

// Only for text that CP932 can hold: the characters that can't be encoded are not looked at.
QByteArray Sjis(const QString& text) {
    return EncodeCp932(text).bytes;
}

// SetUp() leaves two entries: kEntry, holding 今の with the versions 二番目 and 最初 behind it, and
// kGone, deleted. Write() puts a file straight on disk, so no version is kept, while Edit() goes
// through the store, which keeps the text it replaces. Tests then open the window, choose rows and
// compare the files, the lists and restored_.
class FrmHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(diary_.settings.WriteSetting(kSettingHistoryId, QStringLiteral("here0001")));
        diary_.store.History().UseSettings(&diary_.settings);
        Write(kEntry, QStringLiteral("最初\r\n一行目\r\n"));
        Edit(kEntry, QStringLiteral("二番目\r\n二行目\r\n"));
        // Moves the clock on between the two edits, so their versions get different times and
        // newest first has one right answer.
        DiaryClock::AdvanceForTesting(qint64(2000) * 1000000);
        Edit(kEntry, QStringLiteral("今の\r\n本文\r\n"));
        Write(kGone, QStringLiteral("消した\r\n中身\r\n"));
        ShownEntry shown;
        shown.name = kGone;
        shown.title = QStringLiteral("消した");
        ASSERT_TRUE(diary_.store.DeleteEntry(shown).ok);
    }
    // The window uses diary_ and its callback holds this, so it has to be gone before the fixture
    // is. Without the clock's reset, the shift made in SetUp() could reach later tests in the same
    // process.
    void TearDown() override {
        if (window_) {
            window_->close();
        }
        FlushDeletes();
        DiaryClock::ResetForTesting();
    }

    void Write(const QString& name, const QString& text) {
        QFile file(diary_.DiaryFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Sjis(text));
    }
    void Edit(const QString& name, const QString& text) {
        const EditableEntry entry = ReadEntryForEdit(diary_.store, name);
        bool changed = false;
        ASSERT_TRUE(diary_.store.ReplaceEntry(name, Sjis(text), entry.stamp, &changed).ok);
    }
    QByteArray Bytes(const QString& name) const {
        return TempDiary::ReadBytes(diary_.DiaryFile(name));
    }

    // An empty entry name opens the window with no entry chosen. The callback collects each name
    // the window reports as restored, so tests can also see that it reports once.
    FrmHistory* Open(const QString& entry) {
        window_ = new FrmHistory(
            diary_.services, entry, [this](const QString& name) { restored_.append(name); },
            nullptr);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }
    template <typename T>
    T* Child(const char* name) const {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }
    QTreeWidget* Versions() const { return Child<QTreeWidget>("lstVersions"); }
    QTreeWidget* Deleted() const { return Child<QTreeWidget>("lstDeleted"); }
    QPlainTextEdit* Text() const { return Child<QPlainTextEdit>("txtVersion"); }
    QPushButton* Restore() const { return Child<QPushButton>("cmdRestore"); }
    // Each row's columns, joined by " | ".
    static QStringList Rows(const QTreeWidget* list) {
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList columns;
            for (int c = 0; c < list->columnCount(); ++c) {
                columns << list->topLevelItem(i)->text(c);
            }
            rows << columns.join(QStringLiteral(" | "));
        }
        return rows;
    }
    static void Choose(QTreeWidget* list, int row) {
        list->setCurrentItem(list->topLevelItem(row));
    }

    TempDiary diary_;
    QPointer<FrmHistory> window_;
    QStringList restored_;
};

TEST_F(FrmHistoryTest, ASmallWhiteWindowInTheProgramsFace) {
    Open(kEntry);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("履歴"));
    EXPECT_EQ(window_->size(), QSize(FrmHistory::kWidth, FrmHistory::kHeight));
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    EXPECT_EQ(window_->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(window_->font().pointSize(), 9);
    EXPECT_EQ(Restore()->text(), QStringLiteral("この版に戻す"));
    EXPECT_TRUE(Restore()->isDefault());
    const QImage shot = window_->grab().toImage();
    for (const QPoint p : {QPoint(4, 4), QPoint(418, 200), QPoint(200, 370)}) {
        EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, 0xFFFFFFu) << p.x() << "," << p.y();
    }
    for (QWidget* w : window_->findChildren<QWidget*>()) {
        if (w->parentWidget() == window_) {
            EXPECT_TRUE(window_->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
    // Normal runs write no picture; with the variable set, the shot goes to the path it holds.
    if (qEnvironmentVariableIsSet("PENLARK_SHOT")) {
        shot.save(qEnvironmentVariable("PENLARK_SHOT"));
    }
    QTest::keyClick(window_, Qt::Key_Escape);
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
}

TEST_F(FrmHistoryTest, VersionsNewestFirstWithTheirTextBeside) {
    Open(kEntry);
    const QStringList rows = Rows(Versions());
    ASSERT_EQ(rows.size(), 2);
    // Sizes are CP932 bytes with line ends: 二番目 and 二行目 take 6 bytes each, plus 2 for each CR LF,
    // 16 in all; 最初 takes 4, so the older version has 4 + 2 + 6 + 2 = 14. The time in front
    // depends on the clock and is not compared.
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("このコンピューター | 16 バイト | 二番目")))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("このコンピューター | 14 バイト | 最初")))
        << rows[1].toStdString();
    EXPECT_EQ(Child<QLabel>("lblVersions")->text(),
              QStringLiteral("2003/05/14 21:07 の日記の版（新しい順）"));
    // The newest version is shown without a choice being made. The text box gives back LF where
    // the file has CR LF.
    EXPECT_EQ(Text()->toPlainText(), QStringLiteral("二番目\n二行目\n"));
    Choose(Versions(), 1);
    EXPECT_EQ(Text()->toPlainText(), QStringLiteral("最初\n一行目\n"));
    EXPECT_EQ(Rows(Deleted()).size(), 1);
    // The entry's time comes from its name: 20030601120000 gives 2003/06/01 12:00. What lies
    // between that and the title is not checked.
    EXPECT_TRUE(Rows(Deleted())[0].startsWith(QStringLiteral("2003/06/01 12:00 | ")));
    EXPECT_TRUE(Rows(Deleted())[0].endsWith(QStringLiteral(" | 消した")));
}

TEST_F(FrmHistoryTest, RestoringKeepsTheTextItReplaces) {
    Open(kEntry);
    Choose(Versions(), 1);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(Restore(), Qt::LeftButton);
    EXPECT_EQ(Bytes(kEntry), Sjis(QStringLiteral("最初\r\n一行目\r\n")));
    EXPECT_EQ(restored_, QStringList{kEntry});
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("この版に戻しました")));
    // The list shows the text just replaced first.
    ASSERT_EQ(Versions()->topLevelItemCount(), 3);
    // The two versions from SetUp() plus 今の, kept when it was overwritten, make three.
    EXPECT_TRUE(Rows(Versions())[0].endsWith(QStringLiteral("| 今の")))
        << Rows(Versions())[0].toStdString();
}

// Enter in the list presses この版に戻す, once.
TEST_F(FrmHistoryTest, EnterRestoresTheChosenVersion) {
    Open(kEntry);
    Versions()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Versions()->hasFocus(); }));
    // Down from the first row reaches 最初; the bytes below would differ if Enter acted on row 0.
    QTest::keyClick(Versions(), Qt::Key_Down);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::keyClick(Versions(), Qt::Key_Return);
    EXPECT_EQ(Bytes(kEntry), Sjis(QStringLiteral("最初\r\n一行目\r\n")));
    EXPECT_EQ(restored_, QStringList{kEntry});
    // Enter could reach both the list and the default button; one box and one name in restored_
    // show that just one restore ran.
    EXPECT_EQ(MessageBoxSeam::Shown().size(), 1u);
}

TEST_F(FrmHistoryTest, ADeletedEntryComesBackFromTheDeletedList) {
    Open(QString());
    EXPECT_EQ(Versions()->topLevelItemCount(), 0);
    EXPECT_FALSE(Restore()->isEnabled());
    // Choosing in the deleted list fills the versions list with what was kept of that entry.
    Choose(Deleted(), 0);
    ASSERT_EQ(Versions()->topLevelItemCount(), 1);
    EXPECT_EQ(Text()->toPlainText(), QStringLiteral("消した\n中身\n"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(Restore(), Qt::LeftButton);
    EXPECT_EQ(Bytes(kGone), Sjis(QStringLiteral("消した\r\n中身\r\n")));
    EXPECT_EQ(restored_, QStringList{kGone});
    EXPECT_EQ(Deleted()->topLevelItemCount(), 0);
}

TEST_F(FrmHistoryTest, AnEntryWithoutVersionsSaysSo) {
    // Put on disk without the store, so the history has nothing for it; the text box carries a
    // notice where a version's text would be.
    Write(QStringLiteral("20040101000000.drf"), QStringLiteral("新しい\r\n"));
    Open(QStringLiteral("20040101000000.drf"));
    EXPECT_EQ(Versions()->topLevelItemCount(), 0);
    EXPECT_EQ(Text()->toPlainText(), QStringLiteral("この日記はまだ変更も削除もされていません。"));
    EXPECT_FALSE(Restore()->isEnabled());
}

}  // namespace
