// Every window under a dark desktop palette (qt6ct's bundled "darker"
// scheme): text on the grounds the program fixes keeps its black,
// and what follows the desktop stays readable on the desktop's own grounds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "entry_window/frm_add.h"
#include "export/frm_output.h"
#include "export/frm_web_export.h"
#include "intro/frm_introduction.h"
#include "main_window/frm_main.h"
#include "shell/window_services.h"
#include "tests/desktop/ink.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// qt6ct's darker.conf, role by role.
QPalette DarkerPalette() {
    // Roles not listed keep what a default QPalette has.
    QPalette p;
    const std::pair<QPalette::ColorRole, QRgb> roles[] = {
        {QPalette::WindowText, 0xffffff},    {QPalette::Button, 0x424245},
        {QPalette::Light, 0x979797},         {QPalette::Midlight, 0x5e5c5b},
        {QPalette::Dark, 0x302f2e},          {QPalette::Mid, 0x4a4947},
        {QPalette::Text, 0xffffff},          {QPalette::BrightText, 0xffffff},
        {QPalette::ButtonText, 0xffffff},    {QPalette::Base, 0x3d3d3d},
        {QPalette::Window, 0x222020},        {QPalette::Shadow, 0xe7e4e0},
        {QPalette::Highlight, 0x12608a},     {QPalette::HighlightedText, 0xf9f9f9},
        {QPalette::AlternateBase, 0x5c5b5a}, {QPalette::ToolTipBase, 0x3f3f36},
        {QPalette::ToolTipText, 0xffffff},   {QPalette::PlaceholderText, 0x808080},
    };
    for (const auto& [role, rgb] : roles) {
        // Without a colour group the colour goes to the active, inactive and disabled groups
        // alike. fromRgb ignores the alpha byte, so 0xffffff gives opaque white, not a transparent
        // one.
        p.setColor(role, QColor::fromRgb(rgb));
    }
    return p;
}

// With the alpha byte set, as QImage::pixel returns it for the RGB32 pictures taken here; 0xffffff
// would not equal such a pixel.
constexpr QRgb kWhite = 0xffffffff;

// A control's rectangle in its window's coordinates.
QRect InWindow(const QWidget* control) {
    // The pictures are taken of whole windows, so a control's rectangle has to be moved from its
    // own origin to the window's before it can be used on them.
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

std::string Describe(const Ink& ink) {
    return "darker " + std::to_string(ink.darker) + ", lighter " + std::to_string(ink.lighter) +
           ", darkest luma " + std::to_string(ink.darkest);
}

// Text on a ground the program fixes: black and plenty of it, nothing light.
void ExpectTextOnFixedGround(const QImage& shot, const QWidget* control, QRgb ground, int minimum) {
    SCOPED_TRACE(control->objectName().toStdString());
    const QRect rect = InWindow(control);
    // White text taken from the desktop palette fails in one of two ways: on a white ground it
    // vanishes and the darker count misses the minimum, on RGB(224, 224, 224) it shows up as
    // lighter ink.
    const Ink ink = InkOn(shot, rect, ground);
    EXPECT_GE(ink.darker, minimum) << Describe(ink);
    EXPECT_EQ(ink.lighter, 0) << Describe(ink);
    // Asks for real black in the strokes: text drawn in mid grey, with a luma of 128, would pass
    // the two counts above but not this.
    EXPECT_LE(ink.darkest, 40) << Describe(ink);
}

// Text that follows the desktop palette: it stands out from the control's
// own ground, whichever way.
void ExpectReadable(const QImage& shot, QRect rect, QRgb ground, int minimum,
                    const std::string& what) {
    SCOPED_TRACE(what);
    const Ink ink = InkOn(shot, rect, ground);
    // The sum, because the text may be lighter or darker than its ground; white text on a dark
    // field counts just as black text on a light one does. Text in the ground's own colour leaves
    // nothing to count.
    EXPECT_GE(ink.darker + ink.lighter, minimum) << Describe(ink);
}

QImage Shot(QWidget* window) {
    // One fixed pixel format, so that colours compare the same whatever format the grab comes in.
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The palette belongs to the whole application, so it is saved and put back around each test;
// otherwise later tests in the same process would run dark as well.
class DarkPaletteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        // Set before a test makes its window, so the window is built under the dark palette, as on
        // a desktop that was dark from the start.
        QApplication::setPalette(DarkerPalette());
    }
    void TearDown() override {
        // Closing a window that deletes itself just schedules the delete, so the pointers in this
        // list stay valid until the loop is done and FlushDeletes runs.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->close();
        }
        FlushDeletes();
        // The time scale is static and outlives the window; the welcome screen test sets it to 0.
        FrmIntroduction::SetTimeScaleForTesting(1.0);
        QApplication::setPalette(saved_);
    }

    template <typename T>
    T* Open(T* window) {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        // Being active is more than being shown: ExpectReadableMessageBox relies on it. These are
        // not assertions that return, since the function has to give the window back.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // A real message box over `parent`, the active window: its text against
    // its own ground.
    void ExpectReadableMessageBox(QWidget* parent) {
        SCOPED_TRACE(std::string("message box over ") + parent->metaObject()->className());
        // An assertion in the callback leaves just the callback. The flag is set after the
        // measurement, so it tells whether the box appeared and was looked at.
        bool checked = false;
        // Must be in place before MessageBox is called, as that call does not return until the box
        // has been answered.
        WhenShown<QMessageBox> look([&](QMessageBox* box) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            const QImage shot = Shot(box);
            // The object name Qt itself gives the label with a message box's text.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            ExpectReadable(shot, InWindow(label), box->palette().color(QPalette::Window).rgb(), 30,
                           "the box's text");
            checked = true;
            // Comes last: the click closes the box and lets the waiting MessageBox call return.
            box->buttons().constFirst()->click();
        });
        // MessageBox is not handed `parent`, so the box can be said to stand over it just when it
        // is the active window.
        ASSERT_EQ(QApplication::activeWindow(), parent);
        MessageBox(QStringLiteral("日付：2003/05/14 21:07\r\n題名：無題\r削除しますか？"), {},
                   MsgIcon::None, MsgButtons::YesNo);
        EXPECT_TRUE(checked);
    }

    TempDiary diary_;

  private:
    QPalette saved_;
};

TEST_F(DarkPaletteTest, MainWindowKeepsBlackTextOnItsWhiteAndGreyGrounds) {
    // Gives the list a card to press; without an entry the preview would stay empty.
    ASSERT_TRUE(diary_.store
                    .WriteEntryAt(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)),
                                  QStringLiteral("晴れ"),
                                  QStringLiteral("朝から散歩した。\r\n夕方は雨。"))
                    .ok);
    auto* main = Open(new FrmMain(diary_.services));
    // A press on the card fills the preview box.
    auto* picList = main->findChild<DrawingSurface*>(QStringLiteral("picList"));
    QTest::mouseClick(picList, Qt::LeftButton, {}, QPoint(50, 40));
    auto* view = main->findChild<QPlainTextEdit*>(QStringLiteral("txtView"));
    // Makes sure that the preview has its text before ink is counted in it; a press beside the
    // card would otherwise look like a colour fault.
    ASSERT_TRUE(view->toPlainText().startsWith(QStringLiteral("朝から")));

    // Taken after the press, so one picture serves the three controls below.
    const QImage shot = Shot(main);
    // 使い方 and its note; the preview text on RGB(224, 224, 224).
    ExpectTextOnFixedGround(shot, main->findChild<QGroupBox*>(QStringLiteral("fraHowTo")), kWhite,
                            300);
    ExpectTextOnFixedGround(shot, main->findChild<QLabel*>(QStringLiteral("lblHowTo")), kWhite,
                            300);
    // The viewport rather than the whole box, so that the frame's lines do not count as ink.
    ExpectTextOnFixedGround(shot, view->viewport(), qRgb(224, 224, 224), 60);
    // A box can inherit a style sheet from the window it belongs to, so the fixed colours of each
    // window might reach it; hence the same check over several windows.
    ExpectReadableMessageBox(main);
}

TEST_F(DarkPaletteTest, SearchBoxKeepsBlackTextOnItsWhiteField) {
    auto* main = Open(new FrmMain(diary_.services));
    // The search field is brought up by the shortcut, as a user would, and must be visible before
    // keys are sent to it.
    QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
    auto* find = main->findChild<QLineEdit*>(QStringLiteral("txtFind"));
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isVisible());
    // Four broad letters leave enough strokes for the minimum of 20 pixels. The picture is taken
    // afterwards, in the call below.
    QTest::keyClicks(find, QStringLiteral("WWWW"));
    ExpectTextOnFixedGround(Shot(main), find, kWhite, 20);
}

TEST_F(DarkPaletteTest, NewEntryWindowKeepsBlackTextInItsWhiteBoxes) {
    auto* entry = Open(new FrmAdd(diary_.services, {}, nullptr));
    // Nothing is typed first: the ink counted is what the boxes show as the window opens.
    const QImage shot = Shot(entry);
    ExpectTextOnFixedGround(shot, entry->findChild<QLineEdit*>(QStringLiteral("titleBox")), kWhite,
                            20);
    ExpectTextOnFixedGround(
        shot, entry->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"))->viewport(), kWhite, 60);
    ExpectReadableMessageBox(entry);
}

TEST_F(DarkPaletteTest, ExportDialogKeepsBlackTextOnWhiteAndItsBoxesFollowTheDesktop) {
    auto* dialog = Open(new FrmOutput(diary_.services, nullptr));
    const QImage shot = Shot(dialog);
    // The minimum follows the amount of text: 20 pixels for a short label, 400 for the group and
    // its explanation below.
    ExpectTextOnFixedGround(shot, dialog->findChild<QLabel*>(QStringLiteral("lblPath")), kWhite,
                            20);
    ExpectTextOnFixedGround(shot, dialog->findChild<QLabel*>(QStringLiteral("lblTitle")), kWhite,
                            20);
    // The group's title and its explanation.
    ExpectTextOnFixedGround(shot, dialog->findChild<QGroupBox*>(QStringLiteral("fraAbout")), kWhite,
                            400);
    ExpectTextOnFixedGround(shot, dialog->findChild<QLabel*>(QStringLiteral("lblAbout")), kWhite,
                            400);
    // The text boxes and the button keep the desktop's colours, readable.
    for (const char* name : {"txtPath", "txtTitle"}) {
        const auto* box = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        // Three pixels are cut from every side to leave out the frame, whose lines differ from the
        // ground and would count as ink even with unreadable text: a box of 100 x 20 is measured
        // over 94 x 14.
        ExpectReadable(shot, InWindow(box).adjusted(3, 3, -3, -3),
                       box->palette().color(QPalette::Base).rgb(), 20, name);
    }
    const auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    // The style draws the button's face, which need not be the palette's plain Button colour, so
    // the ground is read from the picture. The point (6, 6) lies inside the 4-pixel inset, past
    // the border; it has to stay clear of the caption, or the caption's colour would be taken for
    // the ground.
    ExpectReadable(shot, InWindow(ok).adjusted(4, 4, -4, -4),
                   shot.pixel(InWindow(ok).topLeft() + QPoint(6, 6)), 20, "cmdOK");
    ExpectReadableMessageBox(dialog);
}

TEST_F(DarkPaletteTest, WebPageWindowKeepsBlackTextOnWhiteAndItsBoxesFollowTheDesktop) {
    auto* window = Open(new FrmWebExport(diary_.services, nullptr));
    const QImage shot = Shot(window);
    // The names serve as traces too, so a failure in the loop tells which control it was.
    for (const char* name : {"lblPath", "lblTitle"}) {
        ExpectTextOnFixedGround(shot, window->findChild<QLabel*>(QString::fromLatin1(name)), kWhite,
                                20);
    }
    ExpectTextOnFixedGround(shot, window->findChild<QGroupBox*>(QStringLiteral("fraAbout")), kWhite,
                            400);
    ExpectTextOnFixedGround(shot, window->findChild<QLabel*>(QStringLiteral("lblAbout")), kWhite,
                            400);
    for (const char* name : {"txtPath", "txtTitle"}) {
        const auto* box = window->findChild<QLineEdit*>(QString::fromLatin1(name));
        // The ground comes from the box's own palette: should the window give its boxes a palette
        // of their own, the text is still measured against the right colour.
        ExpectReadable(shot, InWindow(box).adjusted(3, 3, -3, -3),
                       box->palette().color(QPalette::Base).rgb(), 20, name);
    }
    // Both buttons are sampled separately, since the style may draw one of them, such as a default
    // button, with a different face.
    for (const char* name : {"cmdOK", "cmdClose"}) {
        const auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        ExpectReadable(shot, InWindow(button).adjusted(4, 4, -4, -4),
                       shot.pixel(InWindow(button).topLeft() + QPoint(6, 6)), 20, name);
    }
    ExpectReadableMessageBox(window);
}

TEST_F(DarkPaletteTest, WelcomeScreenCheckBoxLabelIsBlackOnItsWhiteGround) {
    // Set before the window is made and drawn, so that the drawing does not take its normal time.
    FrmIntroduction::SetTimeScaleForTesting(0.0);
    auto* intro = Open(new FrmIntroduction(diary_.services, {}));
    // The window could be gone when DrawIntro returns; the guard is checked before `intro` is used
    // again.
    const QPointer<FrmIntroduction> guard(intro);
    intro->DrawIntro();
    ASSERT_FALSE(guard.isNull());
    const QImage shot = Shot(intro);
    const QCheckBox* check = intro->ChkShowAgain();
    // The label right of the indicator.
    const QRect label = InWindow(check).adjusted(22, 0, 0, 0);
    // Measured directly and not with ExpectTextOnFixedGround, which takes the whole control: the
    // 22 pixels cut off on the left hold the indicator, whose own colours would spoil the count of
    // lighter ink.
    const Ink ink = InkOn(shot, label, kWhite);
    EXPECT_GE(ink.darker, 60) << Describe(ink);
    EXPECT_EQ(ink.lighter, 0) << Describe(ink);
    // The buttons follow the desktop, unlike the label, so their text may stand out either way
    // from the sampled face.
    for (const QPushButton* button : {intro->CmdCont(), intro->CmdCancel()}) {
        ExpectReadable(shot, InWindow(button).adjusted(4, 4, -4, -4),
                       shot.pixel(InWindow(button).topLeft() + QPoint(6, 6)), 20,
                       button->objectName().toStdString());
    }
}

}  // namespace
