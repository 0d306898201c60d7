// What a screen reader finds in the new entry window: the drawn heading,
// field bars and buttons, the named text boxes; a title set through the
// editable text interface and 書く pressed through its action save the
// entry as the keyboard and the mouse do.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "diary/store/entry_edit.h"
#include "diary/text/cp932.h"
#include "entry_window/frm_add.h"
#include "shell/window_services.h"
#include "tests/support/accessible_tree.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// Reads and operates FrmAdd solely through Qt's accessibility interfaces, then checks the outcome
// in the temporary diary. Part searches the window's tree by role and name, while TitleBox goes
// straight to the line edit's own interface. Presses are queued by the window, so a test must run
// processEvents before it looks for their effect. The callback given to the window counts saves in
// saved_, which tells a save from a mere close.
class EntryAccessibilityTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (window_) {
            window_->close();
        }
        // The window's callback and services point into this fixture, so the window has to be
        // deleted before the fixture is.
        FlushDeletes();
    }

    FrmAdd& Open() {
        window_ = new FrmAdd(
            diary_.services, [this] { ++saved_; }, nullptr);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return *window_;
    }
    QAccessibleInterface* Part(QAccessible::Role role, const QString& name) {
        return FindAccessible(AccessibleOf(window_), role, name);
    }
    QAccessibleInterface* TitleBox() {
        return AccessibleOf(window_->findChild<QLineEdit*>(QStringLiteral("titleBox")));
    }

    TempDiary diary_;
    QPointer<FrmAdd> window_;
    int saved_ = 0;
};

TEST_F(EntryAccessibilityTest, DrawnTextsButtonsAndBoxesInReadingOrder) {
    FrmAdd& w = Open();
    QAccessibleInterface* window = AccessibleOf(&w);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("新しいページ"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    // The lists are compared in sequence, so a change in reading order fails as well as a wrong
    // name.
    EXPECT_EQ(ChildNames(window, QAccessible::StaticText),
              (QStringList{QStringLiteral("NEW PAGE"), QStringLiteral("TITLE"),
                           QStringLiteral("DATE ") + today}));
    EXPECT_EQ(ChildNames(window, QAccessible::Button),
              (QStringList{QStringLiteral("書く"), QStringLiteral("やめる")}));
    EXPECT_EQ(ChildNames(window, QAccessible::EditableText),
              (QStringList{QStringLiteral("タイトル"), QStringLiteral("本文")}));

    // Each button lies over its face, and a reader's point finds it.
    struct Case {
        QString caption;
        QString keys;
        // Position of the button in the row, counted from 0; it sets where the face is expected.
        int k;
    };
    for (const Case& c : {Case{QStringLiteral("書く"), QStringLiteral("Ctrl+Enter"), 0},
                          Case{QStringLiteral("やめる"), QStringLiteral("Esc"), 1}}) {
        QAccessibleInterface* button = Part(QAccessible::Button, c.caption);
        // A lookup that finds nothing has to stop the test here, as the lines below dereference
        // the result.
        ASSERT_NE(button, nullptr);
        // Faces are 62 wide and start 32 right of the row's origin. With the origin at (180, 387)
        // they begin at x 212 for k = 0 and 274 for k = 1. Accessible rectangles are in screen
        // coordinates, hence mapToGlobal.
        const QRect face(w.mapToGlobal(QPoint(w.RowLeft() + 32 + 62 * c.k, w.RowTop())),
                         QSize(62, 32));
        EXPECT_EQ(button->rect(), face);
        EXPECT_EQ(window->childAt(face.center().x(), face.center().y()), button);
        EXPECT_EQ(button->actionInterface()->keyBindingsForAction(
                      QAccessibleActionInterface::pressAction()),
                  QStringList{c.keys});
    }
}

TEST_F(EntryAccessibilityTest, AnEditedEntryIsReadWithItsOwnDate) {
    const QString name = QStringLiteral("20030514210709.drf");
    QFile file(diary_.DiaryFile(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An entry file holds the title on its first line and the body after it, in code page 932.
    file.write(EncodeCp932(QStringLiteral("晴れ\r\n散歩した。\r\n")).bytes);
    // Closing flushes the buffered bytes, so the read that follows sees the whole file.
    file.close();
    const EditableEntry entry = ReadEntryForEdit(diary_.store, name);
    ASSERT_TRUE(entry.ok) << entry.error.toStdString();
    window_ = new FrmAdd(
        diary_.services, entry, [](const QString&) {}, nullptr);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    QAccessibleInterface* window = AccessibleOf(window_);
    // The heading says EDIT PAGE, and the date comes from the file's name, not from today.
    EXPECT_EQ(ChildNames(window, QAccessible::StaticText),
              (QStringList{QStringLiteral("EDIT PAGE"), QStringLiteral("TITLE"),
                           QStringLiteral("DATE 2003/05/14")}));
    EXPECT_EQ(TitleBox()->text(QAccessible::Value), QStringLiteral("晴れ"));
}

TEST_F(EntryAccessibilityTest, TitleSetThroughTheReaderAndWrittenWithItsPress) {
    FrmAdd& w = Open();
    // Kept to show later that an accessible press leaves the drawn window as it was, with no
    // button painted as pressed.
    const QImage before = w.Picture();
    QAccessibleInterface* title = TitleBox();
    ASSERT_NE(title->editableTextInterface(), nullptr);
    // As AT-SPI's SetTextContents: the whole text, the default with it.
    title->editableTextInterface()->replaceText(0, title->textInterface()->characterCount(),
                                                QStringLiteral("晴れ"));
    EXPECT_EQ(title->text(QAccessible::Value), QStringLiteral("晴れ"));

    // Queued before the press, since the save and its message box both run inside processEvents
    // below.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    ASSERT_TRUE(PressAccessible(Part(QAccessible::Button, QStringLiteral("書く"))));
    // Queued: the reader has its answer before the save and its message.
    EXPECT_EQ(saved_, 0);
    EXPECT_EQ(w.Picture(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(saved_, 1);
    // Deferred deletion may still be pending after processEvents, so a hidden window counts as
    // closed too.
    EXPECT_TRUE(window_.isNull() || !window_->isVisible());

    const QStringList names = diary_.EntryFiles();
    ASSERT_EQ(names.size(), 1);
    // The title replaced 無題 completely. The untouched default body is saved with its own line
    // break, and the save adds one more line end, which gives the empty last line.
    EXPECT_EQ(TempDiary::ReadBytes(diary_.DiaryFile(names[0])),
              EncodeCp932(QStringLiteral("晴れ\r\n本文をここに書いてください\r\n\r\n")).bytes);
}

TEST_F(EntryAccessibilityTest, CancelPressedThroughTheReaderClosesWithoutSaving) {
    Open();
    // No answer is queued, because unchanged texts are discarded without a question.
    ASSERT_TRUE(PressAccessible(Part(QAccessible::Button, QStringLiteral("やめる"))));
    QCoreApplication::processEvents();
    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
    // The file check below would miss a callback made without a write, so the count is checked
    // too.
    EXPECT_EQ(saved_, 0);
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());
}

}  // namespace
