// Editing an entry from the main window: the ways in, the window, the save
// that replaces only the unchanged file, and the files not opened at all.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "diary/text/cp932.h"
#include "entry_window/frm_add.h"
#include "main_window/entry_card.h"
#include "shell/window_services.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

const QString kEditSaved = QStringLiteral("日記の変更を保存しました。");

// Entry files are compared as CP932 bytes, so expected texts written as QString go through the
// same encoder.
QByteArray Sjis(const QString& text) {
    return EncodeCp932(text).bytes;
}

// Replaces the whole file, as another program would. A failed ASSERT leaves only this function,
// not the test that called it, though the test is still marked as failed.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The boxes are found by object name; findChild gives nullptr if no such child exists, and the
// tests use the result without checking it.
QLineEdit* TitleBox(FrmAdd* w) {
    return w->findChild<QLineEdit*>(QStringLiteral("titleBox"));
}
QPlainTextEdit* BodyBox(FrmAdd* w) {
    return w->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
}
// The buttons are reached by position rather than as child widgets: button 0 (save) is pressed 60
// pixels from the row's left edge, button 1 (cancel) at 60 + 62 = 122. Only a press is sent,
// without a release.
void Press(FrmAdd* w, int button) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier,
                      QPoint(w->RowLeft() + 60 + 62 * button, w->RowTop() + 16));
}

}  // namespace

// OpenWithSelection sets name_, so it has to run before Bytes or any check that uses the name. The
// selected entry is in row 1 because the list starts with the newest.
class EditCommandTest : public MainWindowTest {
  protected:
    // Two entries; the older, 2003/05/14 21:07 散歩, is selected.
    FrmMain& OpenWithSelection() {
        name_ = AddEntry(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)), QStringLiteral("散歩"),
                         QStringLiteral("公園を歩いた。\r\n晴れ"));
        AddEntry(QDateTime(QDate(2003, 5, 15), QTime(9, 0, 0)), QStringLiteral("新しい"),
                 QString());
        return OpenSelecting(1);
    }
    // Runs `act` on the entry window once `open` has opened it; gives
    // whether it opened.
    bool WhileEditing(const std::function<void()>& open, const std::function<void(FrmAdd*)>& act) {
        // The helper must exist before open runs, since the entry window is handled while open is
        // still at work. Deferred deletions are flushed before returning, so the pointer given to
        // act must not be kept for later.
        WhenShown<FrmAdd> edit(act);
        open();
        FlushDeletes();
        return edit.Ran();
    }
    QByteArray Bytes() const { return TempDiary::ReadBytes(EntryPath(name_)); }

    QString name_;
};

TEST_F(EditCommandTest, DoubleClickEnterAndTheMenuOpenTheEntryPrefilled) {
    FrmMain& w = OpenWithSelection();
    const QPoint card(50, kCardPitch + 40);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"double-click", [&] { QTest::mouseDClick(&PicList(), Qt::LeftButton, {}, card); }},
        {"Enter",
         [&] {
             // The main window has the keyboard again once the edit window
             // has gone.
             Window().activateWindow();
             // Activation can take a moment and is up to the window system. Checking it here
             // separates a window that did not become active from an Enter key that does nothing.
             EXPECT_TRUE(QTest::qWaitForWindowActive(&Window()));
             QTest::keyClick(&Window(), Qt::Key_Return);
         }},
        {"the card menu", [&] { w.EditEntry(1); }},
    };
    // The pair is taken apart into plain variables because a lambda cannot capture a structured
    // binding before C++20.
    for (const auto& item : ways) {
        const char* const way = item.first;
        const std::function<void()>& open = item.second;
        SCOPED_TRACE(way);
        bool checked = false;
        const bool opened = WhileEditing(
            [&] {
                open();
                // A double-click's edit opens once the press has been handled.
                QTest::qWait(50);
            },
            [&](FrmAdd* add) {
                EXPECT_EQ(add->windowTitle(), QStringLiteral("ページの編集"));
                EXPECT_EQ(TitleBox(add)->text(), QStringLiteral("散歩"));
                EXPECT_EQ(BodyBox(add)->toPlainText(), QStringLiteral("公園を歩いた。\n晴れ"));
                // Set at the end of the callback, so that a window which opened but was not looked
                // at does not pass.
                checked = true;
                Press(add, 1);  // やめる: nothing changed, nothing asked
            });
        EXPECT_TRUE(opened);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(MessageBoxSeam::Shown().empty());
        // The selection has to survive each cancelled edit, as the next way in relies on it: Enter
        // names no entry of its own.
        EXPECT_EQ(w.State().selectedIndex, 1);
    }
}

TEST_F(EditCommandTest, TheDateBarShowsTheEntrysDate) {
    OpenWithSelection();
    WhileEditing([&] { Window().EditEntry(1); },
                 [&](FrmAdd* add) {
                     // The date bar's text region of an entry window opened
                     // for a new entry today differs from this one.
                     FrmAdd today(
                         diary_.services, [] {}, nullptr);
                     // Two comparisons are needed. The region must differ from that of a new
                     // entry, which shows that the date is not today's, and must equal that of a
                     // second window for the same entry, which shows that the difference comes
                     // from the entry and not from chance.
                     const QRect date(103, 84, 120, 20);
                     EXPECT_NE(add->Picture().copy(date), today.Picture().copy(date));
                     FrmAdd same(
                         diary_.services, ReadEntryForEdit(diary_.store, name_),
                         [](const QString&) {}, nullptr);
                     EXPECT_EQ(add->Picture().copy(date), same.Picture().copy(date));
                     Press(add, 1);
                 });
}

TEST_F(EditCommandTest, SavingReplacesTheFileAndTheListAndPreviewShowIt) {
    FrmMain& w = OpenWithSelection();
    // Answers a single box, the one that reports the save. Replacing the unchanged file must not
    // raise a question first.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    WhileEditing([&] { w.EditEntry(1); },
                 [&](FrmAdd* add) {
                     TitleBox(add)->setText(QStringLiteral("雨の散歩"));
                     BodyBox(add)->setPlainText(QStringLiteral("傘をさして歩いた。\n雨"));
                     Press(add, 0);
                 });
    // The editor's \n became CR LF, the title is the first line, and the last line is closed with
    // CR LF too.
    EXPECT_EQ(Bytes(), Sjis(QStringLiteral("雨の散歩\r\n傘をさして歩いた。\r\n雨\r\n")));
    // Still two files: the edit went into the existing one and did not add an entry.
    EXPECT_EQ(diary_.EntryFiles().size(), 2);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kEditSaved);
    EXPECT_NE(diary_.LastTime(), TempDiary::kAbsent);
    // At once: the card, the caption and the preview body.
    EXPECT_EQ(w.State().selectedIndex, 1);
    // The entry keeps its file name, and with it its date and its place in row 1; only the title
    // on the card changes.
    EXPECT_TRUE(ListRowShows(PicList(), 1, QStringLiteral("雨の散歩"),
                             QStringLiteral("2003/05/14 21:07"), w.State().hotIndex == 1));
    EXPECT_EQ(w.PreviewCaption(), QStringLiteral("2003/05/14 21:07 - 雨の散歩"));
    EXPECT_EQ(w.Controls().txtView->toPlainText(), QStringLiteral("傘をさして歩いた。\n雨\n"));
}

// The text an edit replaces is kept in the history, exactly.
TEST_F(EditCommandTest, SavingKeepsTheTextItReplacesInTheHistory) {
    FrmMain& w = OpenWithSelection();
    // Read before the edit, as this is the text that the save is about to replace.
    const QByteArray before = Bytes();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    WhileEditing([&] { w.EditEntry(1); },
                 [&](FrmAdd* add) {
                     TitleBox(add)->setText(QStringLiteral("雨の散歩"));
                     Press(add, 0);
                 });
    // The history is asked by file name in bytes, hence encodeName. The size is asserted next
    // because versions[0] would be out of range on an empty list.
    const QList<HistoryVersion> versions =
        diary_.store.History().Versions(QFile::encodeName(name_));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(diary_.store.History().ReadVersion(versions[0]), before);
    EXPECT_NE(Bytes(), before);
}

// Another program changes or removes the file while the window is open:
// nothing is overwritten, the user is asked, and the text can become a new
// entry or stay in the window.
TEST_F(EditCommandTest, AFileChangedMeanwhileIsNeverOverwritten) {
    // One outside change and the answer given to the question it causes. Yes saves the text as a
    // new entry, No leaves the window open with the text in it.
    struct Case {
        const char* what;
        bool removeIt;
        MsgAnswer answer;
    };
    for (const Case& c : {Case{"changed, saved as new", false, MsgAnswer::Yes},
                          Case{"removed, saved as new", true, MsgAnswer::Yes},
                          Case{"changed, kept open", false, MsgAnswer::No}}) {
        SCOPED_TRACE(c.what);
        for (const QString& n : diary_.EntryFiles()) {
            QFile::remove(EntryPath(n));
        }
        // Boxes and queued answers are cleared for each round, so that Shown()[0] below is this
        // round's question.
        MessageBoxSeam::Reset();
        FrmMain& w = OpenWithSelection();
        const QByteArray theirs = Sjis(QStringLiteral("他のプログラム\r\n"));
        bool stillOpen = false;
        // Answers are used in the order queued: the question first, then the box that reports the
        // save. After No there is no second box, so nothing more is queued for it.
        MessageBoxSeam::QueueAnswer(c.answer);
        if (c.answer == MsgAnswer::Yes) {
            MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);  // saved as a new entry
        }
        WhileEditing([&] { w.EditEntry(1); },
                     [&](FrmAdd* add) {
                         // The change is made after the window has read the entry and before the
                         // save, which is the moment the save has to notice.
                         if (c.removeIt) {
                             ASSERT_TRUE(QFile::remove(EntryPath(name_)));
                         } else {
                             WriteFile(EntryPath(name_), theirs);
                         }
                         TitleBox(add)->setText(QStringLiteral("私の変更"));
                         Press(add, 0);
                         // Asked inside the callback, because the window can be gone once
                         // WhileEditing has flushed the deletions.
                         stillOpen = add->isVisible();
                         if (stillOpen) {
                             EXPECT_EQ(TitleBox(add)->text(), QStringLiteral("私の変更"));
                             CloseWindow(add);
                         }
                     });
        ASSERT_GE(MessageBoxSeam::Shown().size(), 1u);
        EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("新しい日記として")));
        // In place of the entry there is either the other program's text or still no file: the
        // save neither overwrites the one nor brings back the other. A missing file reads as empty
        // bytes.
        EXPECT_EQ(Bytes(), c.removeIt ? QByteArray() : theirs);
        const QStringList files = diary_.EntryFiles();
        if (c.answer == MsgAnswer::Yes) {
            EXPECT_FALSE(stillOpen);
            // The entry of 05/15 and the new one make 2; when the other program's version is still
            // there as well, 3.
            ASSERT_EQ(files.size(), c.removeIt ? 2 : 3);
            // The new entry is named from now, and shows selected.
            const QString mine = files.last();
            // Only the title was edited, so the body is the one read when the window opened, not
            // what the other program wrote.
            EXPECT_EQ(TempDiary::ReadBytes(EntryPath(mine)),
                      Sjis(QStringLiteral("私の変更\r\n公園を歩いた。\r\n晴れ\r\n")));
            EXPECT_EQ(w.Entries().NameAt(w.State().selectedIndex), mine);
        } else {
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(files.size(), 2);
            // The question is the only box. Closing the window afterwards asked nothing, although
            // the title had been changed.
            EXPECT_EQ(MessageBoxSeam::Shown().size(), 1u);
        }
        // The window goes before the next round removes the files it lists.
        window_.reset();
    }
}

TEST_F(EditCommandTest, FilesAnEditWouldChangeAreNotOpened) {
    struct Case {
        const char* what;
        QByteArray file;
        QString told;
    };
    // Both files would lose bytes even in an unchanged save. 82 FF is no CP932 character, as FF
    // cannot be a second byte. ED 40 can be read, but its character has a second code, and that is
    // the one the encoder writes.
    const Case cases[] = {
        {"bytes CP932 cannot read", "t\r\n\x82\xff\r\n", QStringLiteral("読めないバイト")},
        {"a character with two codes", "t\r\n\xed\x40\r\n", QStringLiteral("別のバイト")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxSeam::Reset();
        for (const QString& n : diary_.EntryFiles()) {
            QFile::remove(EntryPath(n));
        }
        const QString name = QStringLiteral("20030514210709.drf");
        WriteFile(EntryPath(name), c.file);
        FrmMain& w = OpenWindow();
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        // No window is expected. The callback is there only to close one that opens all the same,
        // so that the test can go on and report it.
        EXPECT_FALSE(WhileEditing([&] { w.EditEntry(0); }, [](FrmAdd* add) { CloseWindow(add); }));
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
        EXPECT_EQ(MessageBoxSeam::Shown()[0].icon, MsgIcon::Warning);
        EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(c.told))
            << MessageBoxSeam::Shown()[0].text.toStdString();
        EXPECT_EQ(TempDiary::ReadBytes(EntryPath(name)), c.file);
        window_.reset();
    }
}

TEST_F(EditCommandTest, LoneLineEndsAreToldBeforeTheyBecomeCrLf) {
    const QString name = QStringLiteral("20030514210709.drf");
    WriteFile(EntryPath(name), "t\nb\n");
    FrmMain& w = OpenWindow();
    // The first try declines: no window opens and the file keeps its lone \n.
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    EXPECT_FALSE(WhileEditing([&] { w.EditEntry(0); }, [](FrmAdd* add) { CloseWindow(add); }));
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("CR LF")));
    EXPECT_EQ(MessageBoxSeam::Shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(TempDiary::ReadBytes(EntryPath(name)), QByteArray("t\nb\n"));

    // The second try accepts: Yes for the line ends, then Ok for the report of the save. Saving
    // without a change turns the 4 bytes of the file into 6, with a \r before each \n.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    EXPECT_TRUE(WhileEditing([&] { w.EditEntry(0); }, [](FrmAdd* add) { Press(add, 0); }));
    EXPECT_EQ(TempDiary::ReadBytes(EntryPath(name)), QByteArray("t\r\nb\r\n"));
}

TEST_F(EditCommandTest, CancellingAChangedEditAsksFirst) {
    FrmMain& w = OpenWithSelection();
    const QByteArray before = Bytes();
    bool keptOpen = false;
    // One answer for each press of cancel below. The first press must use up the No and leave the
    // window open, or the second would have nothing to press.
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    WhileEditing([&] { w.EditEntry(1); },
                 [&](FrmAdd* add) {
                     BodyBox(add)->setPlainText(QStringLiteral("書きかけ"));
                     Press(add, 1);  // No: stay
                     keptOpen = add->isVisible();
                     Press(add, 1);  // Yes: discard
                 });
    EXPECT_TRUE(keptOpen);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("保存されません")));
    EXPECT_EQ(Bytes(), before);
}

// The boxes hold every character of the code page as it is: an edit saved
// unchanged gives the file back byte for byte.
TEST_F(EditCommandTest, AnUnchangedSaveKeepsEveryCharacterOfTheCodePage) {
    // The title line carries a tab and the first and last of the single-byte printable and
    // katakana codes, since the title goes through a different box from the body.
    QByteArray file = "t\t" + QByteArray("\x20\x7e\xa1\xdf") + "\r\n";
    QByteArray line;
    // Tries every pair of bytes in the range. First bytes from A1 to DF are characters by
    // themselves, so such a pair can pass as two characters.
    for (int lead = 0x81; lead <= 0xfc; ++lead) {
        for (int trail = 0x40; trail <= 0xfc; ++trail) {
            const char pair[2] = {char(lead), char(trail)};
            const QByteArray code(pair, 2);
            const QString c = DecodeCp932(code);
            // Leaves out pairs that cannot be read and those that encode back to other bytes, such
            // as ED 40. With one of them in the file, the edit window would not open.
            if (c.contains(QChar::ReplacementCharacter) || EncodeCp932(c).bytes != code) {
                continue;
            }
            line += code;
            // Breaks the text after 64 pairs, so a line end falls between pairs and not inside
            // one.
            if (line.size() >= 128) {
                file += line + "\r\n";
                line.clear();
            }
        }
    }
    // Writes the pairs left over since the last full line. The single-byte codes follow on a line
    // of their own, 95 from 20 to 7E and 63 from A1 to DF.
    file += line + "\r\n";
    for (int b = 0x20; b < 0x7f; ++b) {
        file += char(b);
    }
    for (int b = 0xa1; b <= 0xdf; ++b) {
        file += char(b);
    }
    file += "\r\n";
    // Guards the filter above. If it had dropped every pair, the file would hold only 8 + 2 + 160
    // = 170 bytes and the test would prove very little.
    ASSERT_GT(file.size(), 15000);
    const QString name = QStringLiteral("20030514210709.drf");
    WriteFile(EntryPath(name), file);
    FrmMain& w = OpenWindow();
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    EXPECT_TRUE(WhileEditing([&] { w.EditEntry(0); }, [](FrmAdd* add) { Press(add, 0); }));
    // The report of the save is the only box, so opening the file raised neither a warning nor the
    // question about line ends.
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kEditSaved);
    EXPECT_EQ(TempDiary::ReadBytes(EntryPath(name)), file);
}
