// The new entry window by keyboard: the keys of "書く" and "やめる", the
// question before changed texts are discarded, and the buttons' tool tips.
#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolTip>

#include "diary/cp932.h"
#include "entry_window/frm_add.h"
#include "entry_window/save_messages.h"
#include "shell/window_services.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// The window sits in a QPointer because it deletes itself after closing: the pointer turns null
// once the deferred deletion has run, and Gone() reads exactly that. The save callback captures
// this fixture and the services belong to diary, so the window has to be gone before either is
// destroyed.
class EntryKeysTest : public ::testing::Test {
  protected:
    // A test may already have closed the window, in which case the QPointer is null. Otherwise
    // close() only schedules the deletion, and FlushDeletes carries it out while diary and
    // savedCalls still exist.
    void TearDown() override {
        if (window) {
            window->close();
        }
        FlushDeletes();
    }

    // Waiting for the window to be active, not merely exposed, matters here: without activation
    // setFocus has no immediate effect and QApplication::focusWidget() may be null.
    void Open() {
        window = new FrmAdd(
            diary.services, [this] { ++savedCalls; }, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QLineEdit* Text1() const { return window->findChild<QLineEdit*>(QStringLiteral("Text1")); }
    QPlainTextEdit* Text2() const {
        return window->findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
    }
    // Whether the window has gone (closed and deleted).
    bool Gone() {
        // The flush comes first: a closed window whose deletion is still queued would otherwise
        // count as present.
        FlushDeletes();
        return window.isNull();
    }
    // Sends a close request as the window system does.
    void RequestClose() {
        // QWidget::close() sends a non-spontaneous event, which this window takes as its own
        // decision and does not question. The flag is therefore set by hand, and notify() is
        // called directly because sendEvent() would clear it again. That route also skips Qt's
        // delete-on-close step, so an accepted request is followed by an explicit deleteLater().
        QCloseEvent request;
        QSpontaneKeyEvent::setSpontaneous(&request);
        QCoreApplication::instance()->notify(window, &request);
        if (request.isAccepted()) {
            window->deleteLater();
        }
    }

    TempDiary diary;
    QPointer<FrmAdd> window;
    int savedCalls = 0;
};

// One key press and the box it is made in. PrintTo gives failures the case's name instead of a
// dump of bytes.
struct SaveKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool inBody;  // pressed while the caret is in Text2
    friend void PrintTo(const SaveKeyCase& c, std::ostream* os) { *os << c.name; }
};

class SaveKeyTest : public EntryKeysTest, public ::testing::WithParamInterface<SaveKeyCase> {};

// Each key saves what was typed, exactly, and the window closes with the
// success message, as a press on "書く" does.
TEST_P(SaveKeyTest, PressesWrite) {
    const SaveKeyCase& c = GetParam();
    Open();
    Text1()->setText(QStringLiteral("晴れ"));
    Text2()->setPlainText(QStringLiteral("散歩した。\n夕方は雨。"));
    // The cast gives both branches of the conditional a common type; QPlainTextEdit* and
    // QLineEdit* do not convert to each other.
    QWidget* focus = c.inBody ? static_cast<QWidget*>(Text2()) : Text1();
    focus->setFocus();
    // The answer has to be queued before the key: the message comes up inside keyClick, before it
    // returns.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::keyClick(focus, c.key, c.modifiers);

    EXPECT_TRUE(Gone());
    // The expected file is title, CR LF, body with each line feed turned into CR LF, and one
    // closing CR LF. A line break that Ctrl+Enter slipped into the body would show as an extra CR
    // LF.
    const QStringList files = diary.EntryFiles();
    ASSERT_EQ(files.size(), 1);
    // Nothing of the key itself reached the texts.
    EXPECT_EQ(diary.ReadBytes(diary.DiaryFile(files[0])),
              EncodeCp932(QStringLiteral("晴れ\r\n散歩した。\r\n夕方は雨。\r\n")).bytes);
    EXPECT_EQ(savedCalls, 1);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kSaveSucceeded);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SaveKeyTest,
    ::testing::Values(SaveKeyCase{"CtrlReturnInTitle", Qt::Key_Return, Qt::ControlModifier, false},
                      SaveKeyCase{"CtrlReturnInBody", Qt::Key_Return, Qt::ControlModifier, true},
                      SaveKeyCase{"CtrlKeypadEnterInBody", Qt::Key_Enter,
                                  Qt::ControlModifier | Qt::KeypadModifier, true},
                      SaveKeyCase{"CtrlSInTitle", Qt::Key_S, Qt::ControlModifier, false},
                      SaveKeyCase{"CtrlSInBody", Qt::Key_S, Qt::ControlModifier, true}),
    CaseName());

// Counterpart of the Ctrl+Return cases: without the modifier the key belongs to the text box and
// must neither save nor close.
TEST_F(EntryKeysTest, PlainReturnStillBreaksTheBodyLine) {
    Open();
    Text2()->setPlainText(QString());
    Text2()->setFocus();
    QTest::keyClicks(Text2(), QStringLiteral("a"));
    QTest::keyClick(Text2(), Qt::Key_Return);
    QTest::keyClicks(Text2(), QStringLiteral("b"));
    EXPECT_EQ(Text2()->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_FALSE(Gone());
    EXPECT_TRUE(diary.EntryFiles().isEmpty());
}

TEST_F(EntryKeysTest, EscapeWithTheOpeningTextsClosesWithoutAsking) {
    for (const bool inBody : {false, true}) {
        SCOPED_TRACE(inBody ? "in the body" : "in the title");
        // Clears the previous round's messages, so that Shown() speaks for this round alone.
        // Open() may overwrite the pointer because the round before ended with the window gone.
        MessageBoxSeam::Reset();
        Open();
        QWidget* focus = inBody ? static_cast<QWidget*>(Text2()) : Text1();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(Gone());
        EXPECT_TRUE(MessageBoxSeam::Shown().empty());
        EXPECT_TRUE(diary.EntryFiles().isEmpty());
    }
}

// Escape and a close request from the window system ask only when a text
// differs from what the window opened with; No keeps everything typed.
TEST_F(EntryKeysTest, ChangedTextsAskBeforeTheyAreDiscarded) {
    struct Case {
        const char* name;
        bool byEscape;
        bool changeBody;
        MsgAnswer answer;
    };
    // Four of the eight combinations, chosen so that each way of closing meets both texts and both
    // answers.
    const Case cases[] = {
        {"Escape, title, No", true, false, MsgAnswer::No},
        {"Escape, body, Yes", true, true, MsgAnswer::Yes},
        {"close request, title, Yes", false, false, MsgAnswer::Yes},
        {"close request, body, No", false, true, MsgAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxSeam::Reset();
        Open();
        if (c.changeBody) {
            Text2()->setFocus();
            QTest::keyClicks(Text2(), QStringLiteral("x"));
        } else {
            Text1()->setText(QStringLiteral("書きかけ"));
        }
        // Taken after the change, so the later comparison holds wherever the caret put the typed
        // character.
        const QString title = Text1()->text();
        const QString body = Text2()->toPlainText();
        MessageBoxSeam::QueueAnswer(c.answer);
        if (c.byEscape) {
            // In the title case no focus was set, so the key goes to the box that holds the focus
            // at opening.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            RequestClose();
        }
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
        EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kDiscardQuestion);
        EXPECT_EQ(MessageBoxSeam::Shown()[0].buttons, MsgButtons::YesNo);
        if (c.answer == MsgAnswer::Yes) {
            EXPECT_TRUE(Gone());
        } else {
            ASSERT_FALSE(Gone());
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(Text1()->text(), title);
            EXPECT_EQ(Text2()->toPlainText(), body);
            // A close from code asks nothing, so no further answer is queued. The window must go
            // before the next round reuses the pointer.
            window->close();
            EXPECT_TRUE(Gone());
        }
        EXPECT_TRUE(diary.EntryFiles().isEmpty());
    }
}

// What counts is the text compared with its opening, not whether keys were pressed: the title
// grows by two characters and loses them again.
TEST_F(EntryKeysTest, TextsTypedBackToTheirOpeningsCloseWithoutAsking) {
    Open();
    Text1()->setFocus();
    QTest::keyClicks(Text1(), QStringLiteral("ab"));
    QTest::keyClick(Text1(), Qt::Key_Backspace);
    QTest::keyClick(Text1(), Qt::Key_Backspace);
    ASSERT_EQ(Text1()->text(), QStringLiteral("無題"));
    RequestClose();
    EXPECT_TRUE(Gone());
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
}

TEST_F(EntryKeysTest, ThePointerOnEachButtonShowsItsKeys) {
    Open();
    // Sends the tool tip event straight to the window, without waiting for the hover delay. An
    // empty result means that no tip is up.
    const auto tipAt = [this](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, window->mapToGlobal(at));
        QCoreApplication::sendEvent(window, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt({240, 400}), QStringLiteral("書く (Ctrl+Enter、Ctrl+S)"));
    EXPECT_EQ(tipAt({300, 400}), QStringLiteral("やめる (Esc)"));
    // Off the faces (a cap, the first column of a face) the tip goes.
    for (const QPoint off : {QPoint(190, 400), QPoint(212, 400), QPoint(300, 300)}) {
        // The tip is brought up again before each point; otherwise the second and third points
        // would pass merely because the tip was already hidden.
        tipAt({240, 400});
        tipAt(off);
        // Qt takes a tool tip down on a short timer, so the check polls instead of looking once.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            << off.x() << "," << off.y();
    }
}

}  // namespace
