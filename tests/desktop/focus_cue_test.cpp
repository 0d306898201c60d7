// Where the keyboard is shows in the windows of standard controls too: Tab
// to a control draws its focus frame (the drawn list and the text boxes
// have their own tests).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "export/frm_output.h"
#include "intro/frm_introduction.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

QImage Look(QWidget* control) {
    return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class FocusCueTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->close();
        }
        FlushDeletes();
        FrmIntroduction::SetTimeScaleForTesting(1.0);
    }
    TempDiary diary_;
};

TEST_F(FocusCueTest, TabDrawsTheWelcomeScreensCheckBoxFocus) {
    FrmIntroduction::SetTimeScaleForTesting(0.0);
    auto* intro = new FrmIntroduction(diary_.services, {});
    intro->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(intro));
    const QPointer<FrmIntroduction> guard(intro);
    intro->DrawIntro();
    ASSERT_FALSE(guard.isNull());
    QCheckBox* check = intro->ChkShowAgain();
    const QImage unfocused = Look(check);
    // 起動する, 終了する, the check box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(check->hasFocus());
    EXPECT_NE(Look(check), unfocused);
}

TEST_F(FocusCueTest, TabDrawsTheExportButtonsFocus) {
    auto* dialog = new FrmOutput(diary_.services, nullptr);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    QLineEdit* path = dialog->findChild<QLineEdit*>(QStringLiteral("txtPath"));
    const QImage unfocused = Look(ok);
    // The focus a click gives shows nothing of the keyboard's.
    ok->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(ok->hasFocus());
    EXPECT_EQ(Look(ok), unfocused);
    path->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(path, Qt::Key_Tab);
    ASSERT_TRUE(ok->hasFocus());
    EXPECT_NE(Look(ok), unfocused);
    QTest::keyClick(ok, Qt::Key_Tab);
    EXPECT_EQ(Look(ok), unfocused);
}

}  // namespace
