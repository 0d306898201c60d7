// What a user can type: characters CP932 cannot hold, a title of 100,000
// characters, and markup in titles (written unchanged into the page, drawn
// as plain text in the program).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "diary/text/cp932.h"
#include "entry_window/frm_add.h"
#include "export/frm_output.h"
#include "shell/window_services.h"
#include "tests/reliability/rel_gui_support.h"
#include "tests/reliability/rel_support.h"
#include "tests/support/window_test_support.h"

namespace {

using namespace std::chrono_literals;
using diary_test::Sjis;

constexpr QPoint kOnWrite{240, 400};  // inside the new entry window's "書く"

// Types title and body into a new entry window and presses "書く"; the
// boxes are answered OK. Gives whether the window closed (the entry saved).
bool SaveTyped(rel::GuiDiary& diary, const QString& title, const QString& body) {
    QPointer<FrmAdd> window = new FrmAdd(diary.Services(), {}, nullptr);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* titleBox = window->findChild<QLineEdit*>(QStringLiteral("titleBox"));
    auto* bodyBox = window->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
    titleBox->setText(title);
    bodyBox->setPlainText(body);
    EXPECT_EQ(titleBox->text(), title) << "the title box did not take the whole title";
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mousePress(window, Qt::LeftButton, {}, kOnWrite);
    FlushDeletes();
    const bool closed = window.isNull();
    if (!closed) {
        EXPECT_EQ(titleBox->text(), title);
        EXPECT_EQ(bodyBox->toPlainText(), body);
        window->close();
        FlushDeletes();
    }
    return closed;
}

// Exports through the dialog with the given page title; gives the page.
QByteArray ExportTyped(rel::GuiDiary& diary, const QString& pageTitle) {
    MessageBoxSeam::Reset();
    QPointer<FrmOutput> dialog = new FrmOutput(diary.Services(), nullptr);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* txtTitle = dialog->findChild<QLineEdit*>(QStringLiteral("txtTitle"));
    txtTitle->setText(pageTitle);
    EXPECT_EQ(txtTitle->text(), pageTitle) << "the page title box did not take the whole title";
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    FlushDeletes();
    EXPECT_TRUE(dialog.isNull());
    if (dialog) {
        dialog->close();
        FlushDeletes();
    }
    return diary_test::ReadAll(diary.File(QStringLiteral("mydiary.html")));
}

TEST(TypedInput, CharactersCp932CannotHoldAreRefusedInEntriesAndReferencedInThePageTitle) {
    rel::GuiDiary diary;
    struct Case {
        QString title, body;
    };
    for (const Case& c : {Case{QStringLiteral("誕生日🎂"), QStringLiteral("本文")},
                          Case{QStringLiteral("題"), QStringLiteral("楽しかった😀\n二行目")},
                          Case{QStringLiteral("旗🇯🇵"), QStringLiteral("한국어")},
                          // A zero-width no-break space, pasted from elsewhere.
                          Case{QStringLiteral("見えない\uFEFF文字"), QStringLiteral("本文")}}) {
        MessageBoxSeam::Reset();
        EXPECT_FALSE(SaveTyped(diary, c.title, c.body)) << c.title.toStdString();
        ASSERT_FALSE(MessageBoxSeam::Shown().empty());
        EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("保存できません")));
        EXPECT_TRUE(diary.Store().ReadListing().isEmpty());
    }

    MessageBoxSeam::Reset();
    ASSERT_TRUE(SaveTyped(diary, QStringLiteral("晴れ"), QStringLiteral("散歩した。")));
    const QByteArray page = ExportTyped(diary, QStringLiteral("旅の記録😀"));
    // The page cannot hold the emoji in CP932; a browser shows the reference
    // as the emoji itself.
    const QByteArray title = Sjis(QStringLiteral("旅の記録")) + "&#128512;";
    EXPECT_TRUE(page.startsWith(
        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
        "charset=Shift_JIS\"><TITLE>\r\n" +
        title + "\r\n</TITLE></HEAD><BODY><CENTER><H1>\r\n" + title + "\r\n</H1><HR>\r\n"))
        << page.left(200).toStdString();
}

TEST(TypedInput, AHundredThousandCharacterTitleIsSavedWholeShownAndExported) {
    rel::GuiDiary diary;
    QString title;
    while (title.size() < 100000) {
        title += QStringLiteral("とても長い題名ABC");
    }
    title.truncate(100000);
    {
        rel::Watchdog watchdog(60s, QStringLiteral("saving a long title"));
        ASSERT_TRUE(SaveTyped(diary, title, QStringLiteral("本文")));
    }
    const QStringList listing = diary.Store().ReadListing();
    ASSERT_EQ(listing.size(), 1);
    // The file holds the whole title.
    EXPECT_EQ(diary_test::ReadAll(diary.File(listing[0])),
              Sjis(title + QStringLiteral("\r\n本文\r\n")));

    FrmMain* main = nullptr;
    {
        rel::Watchdog watchdog(60s, QStringLiteral("drawing the long title"));
        main = &diary.OpenMain();
        diary.HoverRow(0);
        diary.PressRow(0);
        main->grab();
    }
    ASSERT_EQ(main->State().selectedIndex, 0);
    // The list and caption show its beginning (a scan reads a bounded part of
    // each title); the preview shows the body.
    const QString shown = main->Entries().TitleAt(0);
    EXPECT_GE(shown.size(), 1000);
    EXPECT_TRUE(title.startsWith(shown));
    EXPECT_EQ(main->PreviewCaption(), main->Entries().DateAt(0) + QStringLiteral(" - ") + shown);
    EXPECT_EQ(main->Controls().txtView->toPlainText(), QStringLiteral("本文\n"));

    // The real confirmation box comes up with it and can be answered.
    {
        rel::Watchdog watchdog(60s, QStringLiteral("the delete box with the long title"));
        MessageBoxSeam::Reset();
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            EXPECT_TRUE(box->text().contains(shown));
            box->button(QMessageBox::No)->click();
            answered = true;
        });
        diary.PressToolbar(1);
        EXPECT_TRUE(answered);
        EXPECT_EQ(diary.Store().ReadListing().size(), 1);
    }

    // The page carries the title whole, and a page title as long.
    rel::Watchdog watchdog(60s, QStringLiteral("exporting the long title"));
    const QByteArray page = ExportTyped(diary, title);
    EXPECT_TRUE(page.contains("\x81\xA1" + Sjis(title) + "</B> <FONT SIZE=2>("));
    EXPECT_TRUE(
        page.startsWith("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                        "charset=Shift_JIS\"><TITLE>\r\n" +
                        Sjis(title) + "\r\n</TITLE>"))
        << "the page title was cut";
}

TEST(TypedInput, MarkupInTitlesGoesIntoThePageUnchangedAndIsDrawnAsPlainText) {
    rel::GuiDiary diary;
    const QString title = QStringLiteral("<B>太字</B> & <I>斜体</I> <script>x</script>");
    const QString body = QStringLiteral("<HR>本文 &amp; 続き");
    ASSERT_TRUE(SaveTyped(diary, title, body));

    FrmMain& main = diary.OpenMain();
    ASSERT_EQ(main.Entries().TitleAt(0), title);
    diary.PressRow(0);
    EXPECT_EQ(main.PreviewCaption(), main.Entries().DateAt(0) + QStringLiteral(" - ") + title);
    EXPECT_EQ(main.Controls().txtView->toPlainText(), body + QLatin1Char('\n'));

    // The real confirmation box shows the tags as text, not as markup.
    MessageBoxSeam::Reset();
    QString boxText;
    Qt::TextFormat boxFormat = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        boxText = box->text();
        boxFormat = box->textFormat();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().contains(QStringLiteral("太字"))) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        box->button(QMessageBox::No)->click();
    });
    diary.PressToolbar(1);
    EXPECT_TRUE(boxText.contains(QStringLiteral("題名：<B>太字</B> & <I>斜体</I>")))
        << boxText.toStdString();
    EXPECT_EQ(boxFormat, Qt::PlainText);
    EXPECT_EQ(main.Entries().Count(), 1) << "answering No deleted the entry";

    // The page title and the entry go into the page unchanged.
    const QByteArray page = ExportTyped(diary, QStringLiteral("<I>日記</I> & more"));
    EXPECT_TRUE(
        page.contains("<TITLE>\r\n" + Sjis(QStringLiteral("<I>日記</I> & more")) + "\r\n</TITLE>"));
    EXPECT_TRUE(page.contains("<B>\x81\xA1" + Sjis(title) + "</B> <FONT SIZE=2>("));
    EXPECT_TRUE(page.contains("<TR><TD>" + Sjis(body) + "\r\n</TD></TR>"));
}

}  // namespace
