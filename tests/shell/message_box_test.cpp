/*
 * Tests MessageBox in two ways. Real boxes are answered by a WhenShown handler set up before the
 * call, since the call returns only once the box is answered; Noting copies the box's look into a
 * SeenBox and then acts on it. The other way is MessageBoxSeam, whose queued answers are used up
 * without a box and which, while armed, records what was asked. The last test starts this same
 * program again, to see that the test main fails a test that leaves an answer queued and clears
 * the seam for the next.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "shell/window_services.h"
#include "tests/support/window_test_support.h"

namespace {

// What a real box looked like when it came up.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
};

// Notes how the real box looks when it has come up, then lets `answer`
// act on it.
std::function<void(QMessageBox*)> Noting(SeenBox& seen, std::function<void(QMessageBox*)> answer) {
    // seen is held by reference and must outlive the handler, while answer is copied. The look is
    // read before answer runs, since answering closes the box.
    return [&seen, answer](QMessageBox* box) {
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << b->text();
        }
        // Sorted, so the expected lists do not depend on the order in which the box keeps its
        // buttons.
        seen.buttons.sort();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.icon = box->icon();
        seen.modal = box->windowModality() == Qt::ApplicationModal;
        answer(box);
    };
}

// Matches the whole label, and gives null when no button has it.
QAbstractButton* ButtonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// Mixes a CR LF with a lone CR. The box must show each as a single line feed, so the pair may not
// turn into two.
const QString kConfirm = QStringLiteral("日付：2003/05/14 21:07\r\n題名：無題\r削除しますか？");

TEST(MessageBoxTest, YesNoBoxLooksRightAndEveryKeyAnswers) {
    struct Case {
        const char* how;
        std::function<void(QMessageBox*)> act;
        MsgAnswer expected;
    };
    // No is the default button and also what Escape and closing give, so only Y or a click on はい
    // answers Yes.
    const Case cases[] = {
        {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, MsgAnswer::No},
        {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, MsgAnswer::No},
        {"Y", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Y); }, MsgAnswer::Yes},
        {"N", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_N); }, MsgAnswer::No},
        {"click はい", [](QMessageBox* b) { ButtonNamed(b, QStringLiteral("はい"))->click(); },
         MsgAnswer::Yes},
        {"click いいえ", [](QMessageBox* b) { ButtonNamed(b, QStringLiteral("いいえ"))->click(); },
         MsgAnswer::No},
        {"close box", [](QMessageBox* b) { b->close(); }, MsgAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SeenBox seen;
        // Declared after seen and so destroyed before it, which keeps the handler's reference
        // valid.
        WhenShown<QMessageBox> when(Noting(seen, c.act));
        const MsgAnswer answer = MessageBox(kConfirm, QString(), MsgIcon::None, MsgButtons::YesNo);
        // Checked first, because without a real box the fields below would only hold their initial
        // values.
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seen.title, QStringLiteral("Penlark"));
        EXPECT_EQ(seen.text, QStringLiteral("日付：2003/05/14 21:07\n題名：無題\n削除しますか？"));
        EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("いいえ"), QStringLiteral("はい")}));
        EXPECT_EQ(seen.defaultButton, QStringLiteral("いいえ"));
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
        EXPECT_TRUE(seen.modal);
    }
}

TEST(MessageBoxTest, OkBoxWithCaptionAndIcon) {
    for (const auto& [icon, shown] : {std::pair{MsgIcon::Information, QMessageBox::Information},
                                      std::pair{MsgIcon::Warning, QMessageBox::Warning},
                                      std::pair{MsgIcon::Critical, QMessageBox::Critical}}) {
        SeenBox seen;
        WhenShown<QMessageBox> when(
            Noting(seen, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }));
        const MsgAnswer answer = MessageBox(QStringLiteral("今日の日記の保存に成功しました!"),
                                            QStringLiteral("Pen Lark"), icon, MsgButtons::Ok);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(answer, MsgAnswer::Ok);
        EXPECT_EQ(seen.title, QStringLiteral("Pen Lark"));
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(seen.defaultButton, QStringLiteral("OK"));
        EXPECT_EQ(seen.icon, shown);
    }
    // Escape answers an OK box with OK; markup is shown as typed.
    SeenBox seen;
    WhenShown<QMessageBox> when(
        Noting(seen, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }));
    // Text alone gives an OK box without a caption, which takes the title Penlark.
    EXPECT_EQ(MessageBox(QStringLiteral("<b>a</b> & b")), MsgAnswer::Ok);
    EXPECT_EQ(seen.text, QStringLiteral("<b>a</b> & b"));
    EXPECT_EQ(seen.title, QStringLiteral("Penlark"));
}

TEST(MessageBoxTest, SeamAnswersAheadAndRecordsEveryBox) {
    // Answers are used in the order they were queued: Yes goes to the question, Ok to the notice.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    EXPECT_EQ(MessageBoxSeam::PendingAnswers(), 2);
    EXPECT_EQ(MessageBox(kConfirm, QString(), MsgIcon::None, MsgButtons::YesNo), MsgAnswer::Yes);
    EXPECT_EQ(MessageBoxSeam::PendingAnswers(), 1);
    EXPECT_EQ(MessageBox(QStringLiteral("x.htmlを生成しました。"), QString(), MsgIcon::Information),
              MsgAnswer::Ok);
    EXPECT_EQ(MessageBoxSeam::PendingAnswers(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // With the queue empty the real box comes up, and is recorded as well.
    SeenBox seen;
    WhenShown<QMessageBox> when(
        Noting(seen, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Y); }));
    EXPECT_EQ(MessageBox(QStringLiteral("もう一度？"), QStringLiteral("題"), MsgIcon::None,
                         MsgButtons::YesNo),
              MsgAnswer::Yes);
    EXPECT_TRUE(seen.seen);

    // Entries stand in the order of the calls, for queued and real boxes alike. They hold the
    // arguments as given, so the empty caption is not replaced by the title.
    const auto& shown = MessageBoxSeam::Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, kConfirm);  // exactly as passed, CR LF and CR kept
    EXPECT_EQ(shown[0].caption, QString());
    EXPECT_EQ(shown[0].icon, MsgIcon::None);
    EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(shown[1].text, QStringLiteral("x.htmlを生成しました。"));
    EXPECT_EQ(shown[1].icon, MsgIcon::Information);
    EXPECT_EQ(shown[1].buttons, MsgButtons::Ok);
    EXPECT_EQ(shown[2].caption, QStringLiteral("題"));

    // Queued first, so that Reset has a pending answer to drop as well as the records.
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    MessageBoxSeam::Reset();
    EXPECT_EQ(MessageBoxSeam::PendingAnswers(), 0);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
}

// As in the program, a disarmed seam shows every box and records none;
// queueing an answer arms it.
TEST(MessageBoxTest, DisarmedSeamRecordsNothingAndQueueingArmsIt) {
    MessageBoxSeam::Disarm();
    SeenBox seen;
    {
        // The block ends this handler before the queued answer below, which brings up no box for
        // it to act on.
        WhenShown<QMessageBox> when(
            Noting(seen, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }));
        EXPECT_EQ(MessageBox(QStringLiteral("記録されない")), MsgAnswer::Ok);
    }
    EXPECT_TRUE(seen.seen);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());

    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    // Queueing alone turned recording on. The box shown while disarmed is not added afterwards,
    // hence a single entry.
    EXPECT_EQ(MessageBox(kConfirm, QString(), MsgIcon::None, MsgButtons::YesNo), MsgAnswer::Yes);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kConfirm);
}

// Run only by the test below, in a process of their own and in this order:
// the first leaves an answer unused, the second must start clean.
TEST(SeamLeftovers, DISABLED_A_LeavesAnAnswerAndARecord) {
    // Two queued and one used leaves a single Ok behind, the 1 in the message looked for below.
    // The DISABLED_ prefix keeps this test out of normal runs, where it would fail.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    EXPECT_EQ(MessageBox(kConfirm, QString(), MsgIcon::None, MsgButtons::YesNo), MsgAnswer::Yes);
}

TEST(SeamLeftovers, DISABLED_B_StartsClean) {
    // Holds only if the test main cleared the seam after the test above. gtest runs a suite's
    // tests in the order they are defined unless told to shuffle them.
    EXPECT_EQ(MessageBoxSeam::PendingAnswers(), 0);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    EXPECT_EQ(MessageBox(QStringLiteral("次")), MsgAnswer::Ok);
}

TEST(GuiTestMain, FailsATestThatLeavesAQueuedAnswerAndResetsTheSeamAfterIt) {
    QProcess run;
    // Both output channels become one, so the searches below find a text whichever channel it was
    // printed to.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The filter keeps this test out of the child process, which would otherwise start itself
    // again without end.
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=SeamLeftovers.*")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_NE(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("1 queued message-box answer(s) left unused")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  FAILED  ] SeamLeftovers.DISABLED_A_")))
        << output.toStdString();
    // B passes in the same run, so the failure stays with the test that left the answer.
    EXPECT_TRUE(
        output.contains(QStringLiteral("[       OK ] SeamLeftovers.DISABLED_B_StartsClean")))
        << output.toStdString();
}

}  // namespace
