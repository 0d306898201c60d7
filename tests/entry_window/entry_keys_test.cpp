// The new entry window by keyboard: the keys of "書く" and "やめる", the
// question before changed texts are discarded, the buttons' tool tips, and
// the default texts giving way to what is typed.
#include <gtest/gtest.h>

#include <vector>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "diary/store/entry_edit.h"
#include "diary/text/cp932.h"
#include "entry_window/frm_add.h"
#include "entry_window/save_messages.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

class EntryKeysTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (window_) {
            window_->close();
        }
        FlushDeletes();
    }

    void Open() {
        window_ = new FrmAdd(
            diary_.services, [this] { ++savedCalls_; }, nullptr);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    // The window editing the entry `name` of the diary.
    void OpenEdit(const QString& name) {
        window_ = new FrmAdd(
            diary_.services, ReadEntryForEdit(diary_.store, name),
            [this](const QString&) { ++savedCalls_; }, nullptr);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    }
    QLineEdit* TitleBox() const {
        return window_->findChild<QLineEdit*>(QStringLiteral("titleBox"));
    }
    QPlainTextEdit* BodyBox() const {
        return window_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
    }
    // Whether the window has gone (closed and deleted).
    bool Gone() {
        FlushDeletes();
        return window_.isNull();
    }
    // Sends a close request as the window system does.
    void RequestClose() {
        QCloseEvent request;
        QSpontaneKeyEvent::setSpontaneous(&request);
        QCoreApplication::instance()->notify(window_, &request);
        if (request.isAccepted()) {
            window_->deleteLater();
        }
    }

    TempDiary diary_;
    QPointer<FrmAdd> window_;
    int savedCalls_ = 0;
};

struct SaveKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool inBody;  // pressed while the caret is in the body box
    friend void PrintTo(const SaveKeyCase& c, std::ostream* os) { *os << c.name; }
};

class SaveKeyTest : public EntryKeysTest, public ::testing::WithParamInterface<SaveKeyCase> {};

// Each key saves what was typed, exactly, and the window closes with the
// success message, as a press on "書く" does.
TEST_P(SaveKeyTest, PressesWrite) {
    const SaveKeyCase& c = GetParam();
    Open();
    TitleBox()->setText(QStringLiteral("晴れ"));
    BodyBox()->setPlainText(QStringLiteral("散歩した。\n夕方は雨。"));
    QWidget* focus = c.inBody ? static_cast<QWidget*>(BodyBox()) : TitleBox();
    focus->setFocus();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::keyClick(focus, c.key, c.modifiers);

    EXPECT_TRUE(Gone());
    const QStringList files = diary_.EntryFiles();
    ASSERT_EQ(files.size(), 1);
    // Nothing of the key itself reached the texts.
    EXPECT_EQ(diary_.ReadBytes(diary_.DiaryFile(files[0])),
              EncodeCp932(QStringLiteral("晴れ\r\n散歩した。\r\n夕方は雨。\r\n")).bytes);
    EXPECT_EQ(savedCalls_, 1);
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

TEST_F(EntryKeysTest, PlainReturnStillBreaksTheBodyLine) {
    Open();
    BodyBox()->setPlainText(QString());
    BodyBox()->setFocus();
    QTest::keyClicks(BodyBox(), QStringLiteral("a"));
    QTest::keyClick(BodyBox(), Qt::Key_Return);
    QTest::keyClicks(BodyBox(), QStringLiteral("b"));
    EXPECT_EQ(BodyBox()->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_FALSE(Gone());
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());
}

TEST_F(EntryKeysTest, EscapeWithTheOpeningTextsClosesWithoutAsking) {
    for (const bool inBody : {false, true}) {
        SCOPED_TRACE(inBody ? "in the body" : "in the title");
        MessageBoxSeam::Reset();
        Open();
        QWidget* focus = inBody ? static_cast<QWidget*>(BodyBox()) : TitleBox();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(Gone());
        EXPECT_TRUE(MessageBoxSeam::Shown().empty());
        EXPECT_TRUE(diary_.EntryFiles().isEmpty());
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
            BodyBox()->setFocus();
            QTest::keyClicks(BodyBox(), QStringLiteral("x"));
        } else {
            TitleBox()->setText(QStringLiteral("書きかけ"));
        }
        const QString title = TitleBox()->text();
        const QString body = BodyBox()->toPlainText();
        MessageBoxSeam::QueueAnswer(c.answer);
        if (c.byEscape) {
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
            EXPECT_TRUE(window_->isVisible());
            EXPECT_EQ(TitleBox()->text(), title);
            EXPECT_EQ(BodyBox()->toPlainText(), body);
            window_->close();
            EXPECT_TRUE(Gone());
        }
        EXPECT_TRUE(diary_.EntryFiles().isEmpty());
    }
}

TEST_F(EntryKeysTest, TextsTypedBackToTheirOpeningsCloseWithoutAsking) {
    Open();
    TitleBox()->setFocus();
    // End places the caret: what is typed then goes after the default text.
    QTest::keyClick(TitleBox(), Qt::Key_End);
    QTest::keyClicks(TitleBox(), QStringLiteral("ab"));
    QTest::keyClick(TitleBox(), Qt::Key_Backspace);
    QTest::keyClick(TitleBox(), Qt::Key_Backspace);
    ASSERT_EQ(TitleBox()->text(), QStringLiteral("無題"));
    RequestClose();
    EXPECT_TRUE(Gone());
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());
}

TEST_F(EntryKeysTest, ThePointerOnEachButtonShowsItsKeys) {
    Open();
    const auto tipAt = [this](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, window_->mapToGlobal(at));
        QCoreApplication::sendEvent(window_, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt({240, 400}), QStringLiteral("書く (Ctrl+Enter、Ctrl+S)"));
    EXPECT_EQ(tipAt({300, 400}), QStringLiteral("やめる (Esc)"));
    // Off the faces (a cap, the first column of a face) the tip goes.
    for (const QPoint off : {QPoint(190, 400), QPoint(212, 400), QPoint(300, 300)}) {
        tipAt({240, 400});
        tipAt(off);
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            << off.x() << "," << off.y();
    }
}

// What a user does in the window, one step after another; keys and input
// method events go where the focus is, as from a real keyboard.
struct Step {
    enum Kind { Type, Key, Click, Compose, Commit, Clipboard } kind = Type;
    QString text;                     // Type, Compose, Commit, Clipboard
    Qt::Key key = Qt::Key_unknown;    // Key
    Qt::KeyboardModifiers modifiers;  // Key
    const char* box = nullptr;        // Click: "titleBox", or "bodyBox" (its view)
    QPoint at;                        // Click, in the box
};

Step WithText(Step::Kind kind, const char* text) {
    Step step;
    step.kind = kind;
    step.text = QString::fromUtf8(text);
    return step;
}
Step Type(const char* text) {
    return WithText(Step::Type, text);
}
// An input method's text under way, shown in the box.
Step Compose(const char* text) {
    return WithText(Step::Compose, text);
}
// An input method's text handed to the box.
Step Commit(const char* text) {
    return WithText(Step::Commit, text);
}
Step SetClipboard(const char* text) {
    return WithText(Step::Clipboard, text);
}
Step Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Step step;
    step.kind = Step::Key;
    step.key = key;
    step.modifiers = modifiers;
    return step;
}
Step ClickIn(const char* box, QPoint at) {
    Step step;
    step.kind = Step::Click;
    step.box = box;
    step.at = at;
    return step;
}

void Perform(QWidget* window, const Step& step) {
    QWidget* focus = QApplication::focusWidget();
    switch (step.kind) {
        case Step::Type: {
            bool ascii = true;
            for (const QChar c : step.text) {
                ascii = ascii && c.unicode() < 0x80;
            }
            if (ascii) {
                QTest::keyClicks(focus, step.text);
            } else {
                TypeText(focus, step.text);
            }
            break;
        }
        case Step::Key:
            QTest::keyClick(focus, step.key, step.modifiers);
            break;
        case Step::Click: {
            auto* box = window->findChild<QWidget*>(QString::fromLatin1(step.box));
            if (auto* edit = qobject_cast<QPlainTextEdit*>(box)) {
                box = edit->viewport();
            }
            QTest::mouseClick(box, Qt::LeftButton, {}, step.at);
            break;
        }
        case Step::Compose: {
            QInputMethodEvent preedit(step.text, {});
            QCoreApplication::sendEvent(focus, &preedit);
            break;
        }
        case Step::Commit: {
            QInputMethodEvent commit;
            commit.setCommitString(step.text);
            QCoreApplication::sendEvent(focus, &commit);
            break;
        }
        case Step::Clipboard:
            QGuiApplication::clipboard()->setText(step.text);
            break;
    }
}

struct DefaultTextCase {
    const char* name;
    std::vector<Step> steps;
    const char* file;  // the saved entry file's text
    friend void PrintTo(const DefaultTextCase& c, std::ostream* os) { *os << c.name; }
};

class DefaultTextTest : public EntryKeysTest,
                        public ::testing::WithParamInterface<DefaultTextCase> {};

// The steps from the opening of the window, then Ctrl+S: the file holds
// exactly what was written over or kept of each default text.
TEST_P(DefaultTextTest, SavesWhatTheStepsLeave) {
    const DefaultTextCase& c = GetParam();
    Open();
    for (const Step& step : c.steps) {
        Perform(window_, step);
    }
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(Gone());
    const QStringList files = diary_.EntryFiles();
    ASSERT_EQ(files.size(), 1);
    const QByteArray saved = diary_.ReadBytes(diary_.DiaryFile(files[0]));
    EXPECT_EQ(DecodeCp932(saved).toStdString(), c.file);
    EXPECT_EQ(saved, EncodeCp932(QString::fromUtf8(c.file)).bytes);
}

// The title box holds "無題", caret after it; the body box's first line "本文をここに書い
// てください" ends before x 200 of its view.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DefaultTextTest,
    ::testing::Values(
        DefaultTextCase{"TitleTabBody",
                        {Type("Keyboard day"), Press(Qt::Key_Tab), Type("Typed body")},
                        "Keyboard day\r\nTyped body\r\n"},
        // A real keyboard sends Shift on its own before a capital.
        DefaultTextCase{"ShiftFirst",
                        {Press(Qt::Key_Shift, Qt::ShiftModifier), Type("K")},
                        "K\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"JapaneseTitleAndBody",
                        {Type("晴れ"), Press(Qt::Key_Tab), Type("散歩した。")},
                        "晴れ\r\n散歩した。\r\n"},
        DefaultTextCase{"TabStraightToTheBody",
                        {Press(Qt::Key_Tab), Type("Only the body")},
                        "無題\r\nOnly the body\r\n"},
        DefaultTextCase{"BacktabToTheBody",
                        {Press(Qt::Key_Backtab, Qt::ShiftModifier), Type("b")},
                        "無題\r\nb\r\n"},
        DefaultTextCase{"TabThereAndBackThenBoth",
                        {Press(Qt::Key_Tab), Press(Qt::Key_Backtab, Qt::ShiftModifier),
                         Type("Title"), Press(Qt::Key_Tab), Type("Body")},
                        "Title\r\nBody\r\n"},
        DefaultTextCase{"BodyLinesAfterTab",
                        {Press(Qt::Key_Tab), Type("one"), Press(Qt::Key_Return), Type("two")},
                        "無題\r\none\r\ntwo\r\n"},
        // Deleting takes the whole default, as over a selection.
        DefaultTextCase{"BackspaceFirst",
                        {Press(Qt::Key_Backspace), Type("x")},
                        "x\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"PasteFirst",
                        {SetClipboard("貼った"), Press(Qt::Key_V, Qt::ControlModifier)},
                        "貼った\r\n本文をここに書いてください\r\n\r\n"},
        // The caret placed by the keyboard or the mouse: typing goes there,
        // the default text stays.
        DefaultTextCase{"ArrowThenType",
                        {Press(Qt::Key_Left), Type("x")},
                        "無x題\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"ClickInTheTitleThenType",
                        {ClickIn("titleBox", {300, 7}), Type("x")},
                        "無題x\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"ClickInTheBodyThenType",
                        {ClickIn("bodyBox", {300, 8}), Type("x")},
                        "無題\r\n本文をここに書いてくださいx\r\n\r\n"},
        // Clicked once, the body is like any text: Tab no longer selects it,
        // the caret stays where the click put it.
        DefaultTextCase{"ClickedBodyReachedByTab",
                        {ClickIn("bodyBox", {300, 8}), Press(Qt::Key_Backtab, Qt::ShiftModifier),
                         Press(Qt::Key_Tab), Type("x")},
                        "無題\r\n本文をここに書いてくださいx\r\n\r\n"},
        // Once changed, the title is like any text, even typed back.
        DefaultTextCase{"TitleTypedBack",
                        {Type("a"), Press(Qt::Key_Backspace), Type("無題"), Type("b")},
                        "無題b\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"NothingTyped", {}, "無題\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"TabsOnly",
                        {Press(Qt::Key_Tab), Press(Qt::Key_Tab), Press(Qt::Key_Tab)},
                        "無題\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"InputMethodCommitInTheTitle",
                        {Commit("日記")},
                        "日記\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"InputMethodConversionInTheTitle",
                        {Compose("にっき"), Compose("日記"), Commit("日記")},
                        "日記\r\n本文をここに書いてください\r\n\r\n"},
        DefaultTextCase{"InputMethodInTheBody",
                        {Press(Qt::Key_Tab), Compose("さんぽ"), Commit("散歩")},
                        "無題\r\n散歩\r\n"},
        // A conversion still under way at Ctrl+S is saved in place of the
        // default.
        DefaultTextCase{"InputMethodUnderWayAtTheSave",
                        {Compose("にっき")},
                        "にっき\r\n本文をここに書いてください\r\n\r\n"}),
    CaseName());

// The window opens as it always has: nothing selected, the caret after the
// title. Tab shows the untouched body selected whole, and leaving it takes
// the selection away.
TEST_F(EntryKeysTest, TabSelectsOnlyAnUntouchedDefault) {
    Open();
    EXPECT_FALSE(TitleBox()->hasSelectedText());
    EXPECT_EQ(TitleBox()->cursorPosition(), 2);

    QTest::keyClick(TitleBox(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), BodyBox());
    EXPECT_EQ(BodyBox()->textCursor().selectedText(),
              QStringLiteral("本文をここに書いてください\u2029"));

    QTest::keyClick(BodyBox(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), TitleBox());
    EXPECT_FALSE(BodyBox()->textCursor().hasSelection());
    EXPECT_EQ(TitleBox()->selectedText(), QStringLiteral("無題"));

    // The title written: the body, still untouched, is selected again.
    QTest::keyClicks(TitleBox(), QStringLiteral("Day"));
    QTest::keyClick(TitleBox(), Qt::Key_Tab);
    EXPECT_TRUE(BodyBox()->textCursor().hasSelection());
}

// The window closed at once from its own modal loop goes quietly: a box it
// deletes can still hold the focus, and lose it, in QWidget's destructor.
TEST_F(EntryKeysTest, ClosedAtOnceGoesQuietly) {
    bool closed = false;
    QTimer::singleShot(0, [&closed] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            closed = modal->close();
        }
    });
    ShowModal(new FrmAdd(
        diary_.services, [] {}, nullptr));
    EXPECT_TRUE(closed);
}

// An entry being edited has no default texts: what is typed goes in at the
// caret and the entry's own texts stay.
TEST_F(EntryKeysTest, AnEditedEntryKeepsItsTexts) {
    const WriteResult written = diary_.store.WriteEntry(
        QStringLiteral("無題"), QStringLiteral("本文をここに書いてください\n"));
    ASSERT_TRUE(written.ok);
    OpenEdit(written.fileName);
    ASSERT_EQ(TitleBox()->text(), QStringLiteral("無題"));
    QTest::keyClicks(TitleBox(), QStringLiteral("A"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日記"));
    QCoreApplication::sendEvent(TitleBox(), &commit);
    QTest::keyClick(TitleBox(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), BodyBox());
    EXPECT_FALSE(BodyBox()->textCursor().hasSelection());
    QTest::keyClicks(BodyBox(), QStringLiteral("B"));

    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::keyClick(BodyBox(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(Gone());
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kEditSaved);
    EXPECT_EQ(diary_.EntryFiles(), QStringList{written.fileName});
    EXPECT_EQ(DecodeCp932(diary_.ReadBytes(diary_.DiaryFile(written.fileName))).toStdString(),
              "無題A日記\r\nB本文をここに書いてください\r\n\r\n");
}

}  // namespace
