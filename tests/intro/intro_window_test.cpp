/*
 * Checks how the introduction window looks when it opens, going through the fixture's OpenIntro()
 * for the first three tests and OpenAnimatedIntro() for the last. The window's frame, its picture,
 * its controls and their fonts are each tested on a newly opened window, so no test depends on
 * another having run. Places and sizes are exact pixel values, so a change to the window's layout
 * has to be made here as well.
 */
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "shell/skin.h"
#include "tests/intro/intro_fixture.h"

namespace {

using IntroWindow = IntroTest;

TEST_F(IntroWindow, IsAFixedCentredWindowWithOnlyACloseBox) {
    FrmIntroduction* intro = OpenIntro();

    EXPECT_EQ(intro->windowTitle(), QStringLiteral("Welcome to Penlark!"));
    EXPECT_TRUE(intro->isWindow());
    // A window of its own in the task bar, not a tool or dialog window.
    EXPECT_EQ(intro->windowType(), Qt::Window);
    // Size, minimum and maximum all agree, which is what keeps the user from resizing the window.
    EXPECT_EQ(intro->size(), QSize(312, 213));
    EXPECT_EQ(intro->minimumSize(), QSize(312, 213));
    EXPECT_EQ(intro->maximumSize(), QSize(312, 213));
    const Qt::WindowFlags flags = intro->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(intro->testAttribute(Qt::WA_DeleteOnClose));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame is measured, title bar included, and QRect::center() rounds down, so two pixels of
    // difference are allowed. On a screen 1920 wide starting at 0, a frame 312 wide placed at 804
    // has its centre at 959, as the screen has.
    const QPoint centre = intro->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - screen.center().x()), 2) << centre.x();
    EXPECT_LE(std::abs(centre.y() - screen.center().y()), 2) << centre.y();
}

TEST_F(IntroWindow, OpensWhiteWithEveryControlHidden) {
    FrmIntroduction* intro = OpenIntro();

    const QImage& picture = intro->Picture();
    // The picture may be larger than the window but not smaller, or the loop below would read
    // outside it.
    ASSERT_GE(picture.width(), 312);
    ASSERT_GE(picture.height(), 213);
    for (int y = 0; y < 213; ++y) {
        for (int x = 0; x < 312; ++x) {
            // The mask drops the alpha byte and compares colour alone. ASSERT stops at the first
            // wrong pixel, where EXPECT could report 66456 of them.
            ASSERT_EQ(intro->PixelAt(x, y) & 0xffffff, 0xffffffu) << x << "," << y;
        }
    }
    // isHidden() asks about the control itself; isVisible() would also be false merely because a
    // parent was not shown.
    EXPECT_TRUE(intro->ChkShowAgain()->isHidden());
    EXPECT_TRUE(intro->CmdCont()->isHidden());
    EXPECT_TRUE(intro->CmdCancel()->isHidden());
    EXPECT_TRUE(intro->ImgWriteButton()->isHidden());
}

TEST_F(IntroWindow, ControlsHaveTheirPlacesTextsAndRoles) {
    FrmIntroduction* intro = OpenIntro();

    struct Expected {
        QWidget* control;
        QString name;
        QRect geometry;
    };
    // Geometry is relative to the window. The check box spans both buttons: 72 + 169 and 160 + 81
    // both end at 241.
    const Expected table[] = {
        {intro->ChkShowAgain(), QStringLiteral("chkShowAgain"), QRect(72, 160, 169, 17)},
        {intro->CmdCont(), QStringLiteral("cmdCont"), QRect(72, 180, 81, 29)},
        {intro->CmdCancel(), QStringLiteral("cmdCancel"), QRect(160, 180, 81, 29)},
    };
    for (const Expected& e : table) {
        ASSERT_NE(e.control, nullptr) << e.name.toStdString();
        EXPECT_EQ(e.control->objectName(), e.name);
        EXPECT_EQ(e.control->geometry(), e.geometry) << e.name.toStdString();
        EXPECT_EQ(e.control->parentWidget(), intro);
    }
    EXPECT_EQ(intro->ChkShowAgain()->text(), QStringLiteral("この画面を次回も表示する"));
    EXPECT_TRUE(intro->ChkShowAgain()->isChecked());
    EXPECT_EQ(intro->CmdCont()->text(), QStringLiteral("起動する"));
    EXPECT_EQ(intro->CmdCancel()->text(), QStringLiteral("終了する"));
    EXPECT_TRUE(intro->CmdCont()->isDefault());
    EXPECT_FALSE(intro->CmdCancel()->isDefault());

    // imgWriteButton holds the button picture at its natural size.
    const QImage& picture = Skin::Get().introButton;
    ASSERT_EQ(picture.size(), QSize(62, 22));
    EXPECT_EQ(intro->ImgWriteButton()->size(), QSize(62, 22));
    EXPECT_EQ(intro->ImgWriteButton()->y(), 98);
    // QImage's comparison also fails on differing formats, so both sides are brought to RGB32
    // first.
    EXPECT_EQ(intro->ImgWriteButton()->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));
}

// The drawing's fonts are set on the window; the controls keep the toolkit's
// own font all through the animation.
TEST_F(IntroWindow, ControlsKeepTheToolkitFontThroughTheAnimation) {
    FrmIntroduction* intro = OpenAnimatedIntro();
    const QFont ui = QApplication::font();
    // The casts give the braced list one element type; three different pointer types would not
    // compile here.
    for (QWidget* control :
         {static_cast<QWidget*>(intro->ChkShowAgain()), static_cast<QWidget*>(intro->CmdCont()),
          static_cast<QWidget*>(intro->CmdCancel())}) {
        // Qt hands a parent's font down to children that set none, so a font set on the window
        // would show up here unless the controls are given their own.
        EXPECT_EQ(control->font().family(), ui.family()) << control->objectName().toStdString();
        EXPECT_EQ(control->font().pointSizeF(), ui.pointSizeF());
        EXPECT_FALSE(control->font().bold());
    }
}

}  // namespace
