// A desktop with a larger user-interface font (qt6ct's 12 points, say):
// the welcome screen's controls, fixed in size, still show their whole
// captions; at the toolkit's usual 9 points nothing changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QPushButton>

#include "intro/frm_introduction.h"
#include "tests/support/temp_diary.h"

namespace {

TEST(LargeDesktopFont, WelcomeScreenCaptionsFitTheirFixedBoxes) {
    const QFont saved = QApplication::font();
    for (const double points : {9.0, 12.0, 16.0}) {
        SCOPED_TRACE(points);
        QFont desktop = saved;
        desktop.setPointSizeF(points);
        QApplication::setFont(desktop);
        TempDiary diary;
        FrmIntroduction intro(diary.services, {});
        const QCheckBox* check = intro.ChkShowAgain();
        EXPECT_LE(check->sizeHint().width(), check->width());
        EXPECT_LE(QFontMetrics(check->font()).height(), check->height());
        for (const QPushButton* button : {intro.CmdCont(), intro.CmdCancel()}) {
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()),
                      button->width() - 8);
        }
        if (points == 9.0) {
            EXPECT_EQ(check->font().pointSizeF(), 9.0) << "the usual font is kept";
        } else {
            EXPECT_LT(check->font().pointSizeF(), points);
        }
        EXPECT_EQ(check->font().family(), desktop.family());
    }
    QApplication::setFont(saved);
}

}  // namespace
