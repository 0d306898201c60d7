#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

#include "tests/main_window/main_window_fixture.h"

// Renders the whole window (surface and controls) at its start size with ten
// entries. With PENLARK_RENDER_DIR set, the picture is also written there as
// main_window.png and main_window_2x.png.
TEST_F(MainWindowTest, RendersTheStartWindowWithTenEntries) {
    const QString titles[] = {
        QStringLiteral("春の散歩"), QStringLiteral("図書館で"),     QStringLiteral("雨の日"),
        QStringLiteral("新しい靴"), QStringLiteral("友だちと昼食"), QStringLiteral("夕焼け"),
        QStringLiteral("朝の市場"), QStringLiteral("映画を見た"),   QStringLiteral("庭の手入れ"),
        QStringLiteral("旅の計画"),
    };
    for (int k = 0; k < 10; ++k) {
        AddEntry(QDateTime(QDate(2003, 5, 5 + k), QTime(21, 7 + k, 9)), titles[k],
                 QStringLiteral("今日は%1。\r\nまた明日。").arg(titles[k]));
    }
    FrmMain& w = OpenWindow();
    w.SetPanelSteps({6, 4, 2});
    w.PaintMainWindow();
    PressListRow(1);

    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(600, 464));
    // The cards show through picList at (5, 100), the preview box at (236, 102).
    EXPECT_EQ(PixelOf(shot, 5 + 100, 100 + 30), (Rgb{202, 202, 250}));
    EXPECT_EQ(PixelOf(shot, 5 + 193, 100 + 6), (Rgb{161, 63, 217}));
    EXPECT_EQ(PixelOf(shot, 400, 430), (Rgb{224, 224, 224}));
    EXPECT_EQ(PixelOf(shot, 10, 20), PixelOf(w, 10, 20));  // the logo

    const QString dir = qEnvironmentVariable("PENLARK_RENDER_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("main_window.png"))));
        EXPECT_TRUE(shot.scaled(shot.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .save(QDir(dir).filePath(QStringLiteral("main_window_2x.png"))));
    }
}
