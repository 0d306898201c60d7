// The road of one entry through the real windows, in one process: the main
// window's "日記を書く" opens the new entry window, the entry is typed and
// saved, shows as card 0, a press on the card previews it, and "HTML化"
// publishes it; the page file is checked byte for byte.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "diary/text/cp932.h"
#include "entry_window/frm_add.h"
#include "export/frm_output.h"
#include "export/html_diary.h"
#include "main_window/frm_main.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

bool RowHasInk(const DrawingSurface& list, int row) {
    for (int y = row * 80; y < row * 80 + 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            if ((list.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                return true;
            }
        }
    }
    return false;
}

constexpr QPoint kWriteCommand{60, 64};    // toolbar "日記を書く"
constexpr QPoint kExportCommand{186, 64};  // toolbar "HTML化"

TEST(EntryRoadTest, WriteSeePreviewAndPublishOneEntry) {
    TempDiary diary;
    QPointer<FrmMain> main = new FrmMain(diary.services);
    Show(main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    DrawingSurface& picList = *main->Controls().picList;
    ASSERT_FALSE(RowHasInk(picList, 0));

    const QString title = QStringLiteral("晴れの日");
    // While the success message is up, the state of things.
    struct {
        bool boxSeen = false;
        bool entryWindowOpen = true;
        int listed = -1;
        bool cardDrawn = true;
        QString lastTime;
    } atMessage;

    WhenShown<QMessageBox> answerSuccess([&](QMessageBox* box) {
        atMessage.boxSeen = box->text() == QStringLiteral("今日の日記の保存に成功しました!");
        atMessage.entryWindowOpen = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<FrmAdd*>(w) != nullptr && w->isVisible()) {
                atMessage.entryWindowOpen = true;
            }
        }
        atMessage.listed = main->Entries().Count();
        atMessage.cardDrawn = RowHasInk(picList, 0);
        atMessage.lastTime = diary.LastTime();
        box->buttons().constFirst()->click();
    });
    WhenShown<FrmAdd> writeEntry([&](FrmAdd* add) {
        auto* titleBox = add->findChild<QLineEdit*>(QStringLiteral("titleBox"));
        auto* bodyBox = add->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
        ASSERT_TRUE(titleBox && bodyBox);
        titleBox->selectAll();
        TypeText(titleBox, title);
        QTest::keyClick(titleBox, Qt::Key_Tab);
        bodyBox->selectAll();
        TypeText(bodyBox, QStringLiteral("朝から散歩した。"));
        QTest::keyClick(bodyBox, Qt::Key_Return);
        TypeText(bodyBox, QStringLiteral("夕方は<b>雨</b>。"));
        QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(240, 400));  // "書く"
    });
    QTest::mouseClick(main, Qt::LeftButton, {}, kWriteCommand);
    ASSERT_TRUE(writeEntry.Ran());
    ASSERT_TRUE(answerSuccess.Ran());

    // The message came after the window had closed and the listing had been
    // read again, but before the list was redrawn and lasttime written.
    EXPECT_TRUE(atMessage.boxSeen);
    EXPECT_FALSE(atMessage.entryWindowOpen);
    EXPECT_EQ(atMessage.listed, 1);
    EXPECT_FALSE(atMessage.cardDrawn);
    EXPECT_EQ(atMessage.lastTime, QStringLiteral("<absent>"));
    EXPECT_NE(diary.LastTime(), QStringLiteral("<absent>"));

    // Card 0 shows the new entry.
    const QStringList files = diary.EntryFiles();
    ASSERT_EQ(files.size(), 1);
    const QString name = files[0];
    ASSERT_EQ(main->Entries().Count(), 1);
    EXPECT_EQ(main->Entries().TitleAt(0), title);
    EXPECT_TRUE(RowHasInk(picList, 0));
    EXPECT_FALSE(RowHasInk(picList, 1));

    // A press on it: caption and body in the preview.
    QTest::mouseClick(&picList, Qt::LeftButton, {}, QPoint(100, 40));
    EXPECT_EQ(main->PreviewCaption(),
              EntryStore::EntryDisplayDate(name) + QStringLiteral(" - ") + title);
    EXPECT_EQ(main->Controls().txtView->toPlainText(),
              QStringLiteral("朝から散歩した。\n夕方は<b>雨</b>。\n"));

    // "HTML化" with the dialog's defaults.
    QString shownPath;
    WhenShown<FrmOutput> publish([&](FrmOutput* dialog) {
        shownPath = dialog->findChild<QLineEdit*>(QStringLiteral("txtPath"))->text();
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    });
    QTest::mouseClick(main, Qt::LeftButton, {}, kExportCommand);
    ASSERT_TRUE(publish.Ran());
    EXPECT_EQ(shownPath, diary.store.FolderPrefix() + QStringLiteral("mydiary.html"));
    ASSERT_FALSE(MessageBoxSeam::Shown().empty());
    EXPECT_EQ(MessageBoxSeam::Shown().back().text, shownPath + QStringLiteral("を生成しました。"));

    const QString date = name.left(4) + u'/' + name.mid(4, 2) + u'/' + name.mid(6, 2);
    const QString page =
        QStringLiteral(
            "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
            "charset=Shift_JIS\"><TITLE>\r\n日記帳\r\n</TITLE></HEAD><BODY><CENTER><H1>\r\n"
            "日記帳\r\n</H1><HR>\r\n") +
        QStringLiteral(
            "<TABLE BORDER=0 CELLSPACING=0 WIDTH=80%><TR><TD BGCOLOR=#888888>"
            "<FONT COLOR=#FFFFFF><B>■") +
        title + QStringLiteral("</B> <FONT SIZE=2>(") + date +
        QStringLiteral(
            ")</FONT></FONT></TD></TR><TR><TD>"
            "朝から散歩した。\r\n夕方は<b>雨</b>。\r\n</TD></TR></TABLE><BR>\r\n") +
        QStringLiteral("<HR>Made with <A HREF=\"") + HomePageAddress() +
        QStringLiteral("\">Penlark</A>.\r\n</CENTER></BODY></HTML>\r\n");
    const QByteArray bytes = diary.ReadBytes(shownPath);
    EXPECT_EQ(bytes, EncodeCp932(page).bytes);
    // The black square is 81 A1 in CP932.
    EXPECT_TRUE(bytes.contains(QByteArray::fromHex("81a1")));

    main->close();
    FlushDeletes();
    EXPECT_TRUE(main.isNull());
}

}  // namespace
