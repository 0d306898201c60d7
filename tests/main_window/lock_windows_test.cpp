// An encrypted diary in the windows: the passphrase window, 暗号化, Ctrl+L,
// Ctrl+U, the idle time and the strength hint.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>

#include "diary/crypto/diary_conversion.h"
#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/folder_stream.h"
#include "entry_window/frm_add.h"
#include "main_window/entry_card.h"
#include "main_window/frm_encrypt.h"
#include "main_window/frm_passphrase.h"
#include "main_window/lock_commands.h"
#include "main_window/passphrase_strength.h"
#include "shell/diary_lock.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/diary_test_support.h"
#include "tests/support/window_test_support.h"

namespace {

const QString kPassphrase = QStringLiteral("川沿いの桜 2003 spring");
const QString kWrong = QStringLiteral("違うパスフレーズ");
constexpr int kDerivationWaitMs = 30000;

template <typename T>
T* Child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
}

// A press on a drawn button of the window's row.
void Press(LockSurface* window, int button) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      QPoint(window->RowLeft() + 32 + 62 * button + 31, window->RowTop() + 16));
}

QStringList MenuItems(const QMenu* menu) {
    QStringList items;
    for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            items << a->text().section(u'\t', 0, 0);
        }
    }
    return items;
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class LockWindowsTest : public MainWindowTest {
  protected:
    // One key pair for the suite: each derivation at the key file's count
    // takes about a second.
    static void SetUpTestSuite() {
        keyFile_ = new QByteArray(OpenPgpContext::GenerateKeyFile(kPassphrase.toUtf8()));
    }
    static void TearDownTestSuite() { delete keyFile_; }

    // The diary's key file in place, read by the lock the windows use.
    void Encrypt() {
        ASSERT_FALSE(keyFile_->isEmpty());
        const UniqueFd dir = OpenFolder(QFile::encodeName(diary_.DiaryPath()));
        ASSERT_EQ(WriteDiaryKeyFile(dir.Get(), *keyFile_), 0);
        ASSERT_TRUE(lock_.Reload().isEmpty());
        ASSERT_TRUE(lock_.Encrypted());
    }
    void UseLock() { diary_.services.lock = &lock_; }

    // Types text into the passphrase window and presses 開く; waits until the
    // derivation has answered.
    void Give(FrmPassphrase* window, const QString& text) {
        auto* box = Child<QLineEdit>(window, "txtPassphrase");
        box->setFocus();
        TypeText(box, text);
        Press(window, 0);
        EXPECT_TRUE(active_->Unlocking());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !active_->Unlocking(); }, kDerivationWaitMs));
    }
    // Arms an answer for the passphrase window the next call opens.
    static std::function<void(FrmPassphrase*)> Answering(LockWindowsTest* test,
                                                         const QString& text) {
        return [test, text](FrmPassphrase* window) { test->Give(window, text); };
    }

    void RightClickRow(int row, const std::function<void(QMenu*)>& act) {
        const QPoint at(50, row * kCardPitch + 40);
        QTest::mousePress(&PicList(), Qt::RightButton, Qt::NoModifier, at);
        WhenShown<QMenu> menu([&](QMenu* m) { act(m); });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, PicList().mapToGlobal(at));
        QApplication::sendEvent(&PicList(), &event);
        EXPECT_TRUE(menu.Ran());
        QTest::mouseRelease(&PicList(), Qt::RightButton, Qt::NoModifier, at);
    }

    static QByteArray* keyFile_;
    DiaryLock lock_{diary_.store, diary_.settings};
    DiaryLock* active_ = &lock_;  // the lock the passphrase window unlocks
};

QByteArray* LockWindowsTest::keyFile_ = nullptr;

TEST(PassphraseStrengthTest, CountsKindsLengthAndRuns) {
    struct Case {
        const char16_t* passphrase;
        int level;
    };
    const Case cases[] = {
        {u"", 0},
        {u"aaaaaaaa", 0},                      // one letter repeated
        {u"12345678", 0},                      // a run of digits
        {u"password", 1},                      // 8 lower-case letters
        {u"Tr0ub4dor&3", 3},                   // four kinds, 11 characters
        {u"日記を書く", 2},                    // kana and kanji
        {u"correct horse battery staple", 4},  // long
    };
    int lastBits = -1;
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.passphrase);
        EXPECT_EQ(EstimatePassphrase(text).level, c.level) << text.toStdString();
        EXPECT_TRUE(PassphraseHint(text).startsWith(QStringLiteral("強さ: ")));
        if (c.level == 4) {
            EXPECT_GT(EstimatePassphrase(text).bits, lastBits);
        }
        lastBits = std::max(lastBits, EstimatePassphrase(text).bits);
    }
    EXPECT_EQ(PassphraseHint(QStringLiteral("password")),
              QStringLiteral("強さ: 弱い（約 33 ビット）。長くするか、大文字・数字・記号・かなを"
                             "混ぜると強くなります"));
    EXPECT_EQ(PassphraseHint(QStringLiteral("correct horse battery staple")).section(u'（', 0, 0),
              QStringLiteral("強さ: とても強い"));
}

// A wrong passphrase is told and asked again; the right one unlocks and
// closes the window; やめる leaves the diary locked.
TEST_F(LockWindowsTest, PassphraseWindowAsksUntilTheRightOneOrCancel) {
    Encrypt();
    auto* window = new FrmPassphrase(lock_, nullptr);
    const QPointer<FrmPassphrase> guard(window);
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("パスフレーズ"));
    EXPECT_EQ(window->size(), QSize(FrmPassphrase::kWidth, FrmPassphrase::kHeight));
    EXPECT_EQ(Child<QLineEdit>(window, "txtPassphrase")->echoMode(), QLineEdit::Password);

    Press(window, 0);
    EXPECT_EQ(window->NoteAt(FrmPassphrase::kMessageTop),
              QStringLiteral("パスフレーズを入力してください。"));
    EXPECT_FALSE(lock_.Unlocking());

    Give(window, kWrong);
    ASSERT_TRUE(guard);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(lock_.Unlocked());
    EXPECT_EQ(window->NoteAt(FrmPassphrase::kMessageTop),
              QStringLiteral("パスフレーズが違います。もう一度入力してください。"));
    EXPECT_TRUE(Child<QLineEdit>(window, "txtPassphrase")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(window, "txtPassphrase")->text().isEmpty());

    Give(window, kPassphrase);
    FlushDeletes();
    EXPECT_FALSE(guard);
    EXPECT_TRUE(lock_.Unlocked());

    lock_.Forget();
    auto* again = new FrmPassphrase(lock_, nullptr);
    const QPointer<FrmPassphrase> againGuard(again);
    again->show();
    Press(again, 1);
    FlushDeletes();
    EXPECT_FALSE(againGuard);
    EXPECT_FALSE(lock_.Unlocked());
}

// The main window asks once as it opens; Ctrl+L forgets, Ctrl+U asks again,
// and the card menu offers whichever fits.
TEST_F(LockWindowsTest, MainWindowAsksOnceCtrlLForgetsCtrlUAsksAgain) {
    AddEntries(2);
    Encrypt();
    UseLock();
    int forgotten = 0;
    QObject::connect(&lock_, &DiaryLock::Changed, [&] { forgotten += lock_.Unlocked() ? 0 : 1; });
    {
        WhenShown<FrmPassphrase> asked(Answering(this, kPassphrase));
        OpenWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked.Ran(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return lock_.Unlocked(); }, kDerivationWaitMs));
    }
    ASSERT_NE(Window().Lock(), nullptr);
    QStringList items;
    RightClickRow(0, [&](QMenu* m) {
        items = MenuItems(m);
        m->close();
    });
    EXPECT_EQ(items.last(), QStringLiteral("鍵を忘れる"));

    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QTest::keyClick(&Window(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(lock_.Unlocked());
    EXPECT_EQ(forgotten, 1);
    RightClickRow(0, [&](QMenu* m) {
        items = MenuItems(m);
        m->close();
    });
    EXPECT_EQ(items.last(), QStringLiteral("パスフレーズを入力..."));

    {
        WhenShown<FrmPassphrase> asked(Answering(this, kPassphrase));
        QTest::keyClick(&Window(), Qt::Key_U, Qt::ControlModifier);
        EXPECT_TRUE(asked.Ran());
    }
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    EXPECT_TRUE(lock_.Unlocked());
    // Ctrl+U with the key at hand asks nothing.
    QTest::keyClick(&Window(), Qt::Key_U, Qt::ControlModifier);
    FlushDeletes();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<FrmPassphrase*>(w), nullptr);
    }
}

// An encrypted diary's cards: dates only until the passphrase, then titles
// and the preview's text; Ctrl+L takes them away again. A new entry is
// written without the passphrase, sealed, and listed.
TEST_F(LockWindowsTest, EncryptedDiaryShowsTitlesOnlyWhileUnlocked) {
    AddEntries(2);
    {
        OpenPgpContext key;
        ASSERT_EQ(key.LoadKeyFile(*keyFile_), CryptoError::None);
        const UniqueFd dir = OpenFolder(QFile::encodeName(diary_.DiaryPath()));
        ASSERT_EQ(WriteDiaryKeyFile(dir.Get(), *keyFile_), 0);
        ASSERT_EQ(EncryptEntries(dir.Get(), key).converted, 2);
    }
    EntryStore store(diary_.DiaryPath());
    ASSERT_TRUE(store.Encrypted());
    DiaryLock lock(store, diary_.settings);
    ASSERT_TRUE(lock.Reload().isEmpty());
    active_ = &lock;
    AppServices services{store, diary_.settings, &lock};
    std::unique_ptr<FrmMain> window;
    bool datesOnly = false;
    {
        WhenShown<FrmPassphrase> asked([&](FrmPassphrase* w) {
            // Behind the window the cards show their dates only.
            datesOnly = window->Entries().TitleErrorAt(0) == CryptoError::Locked &&
                        ListRowShows(*window->Controls().picList, 0, QString(), DateOf(1), false);
            Give(w, kPassphrase);
        });
        window = std::make_unique<FrmMain>(services);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked.Ran() && lock.Unlocked(); }, 30000));
    }
    EXPECT_TRUE(datesOnly);
    DrawingSurface& list = *window->Controls().picList;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ListRowShows(list, 0, TitleOf(1), DateOf(1), false); }));
    EXPECT_TRUE(ListRowShows(list, 1, TitleOf(0), DateOf(0), false));
    QTest::mouseClick(&list, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    EXPECT_EQ(window->PreviewCaption(), DateOf(1) + QStringLiteral(" - ") + TitleOf(1));
    EXPECT_TRUE(window->Controls().txtView->toPlainText().startsWith(QStringLiteral("本文 1")));

    // An entry window open when the key is forgotten keeps its texts, and
    // its save is sealed without the passphrase.
    bool kept = false;
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);  // saved
    {
        WhenShown<FrmAdd> editing([&](FrmAdd* add) {
            lock.Forget();
            auto* title = add->findChild<QLineEdit*>(QStringLiteral("titleBox"));
            auto* body = add->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
            kept = title->text() == TitleOf(1) && body->toPlainText().startsWith(u"本文 1");
            body->setPlainText(QStringLiteral("鍵を忘れてから書き足した。"));
            QTest::mousePress(add, Qt::LeftButton, Qt::NoModifier,
                              QPoint(add->RowLeft() + 60, add->RowTop() + 16));
        });
        window->EditEntry(0);
        EXPECT_TRUE(editing.Ran());
    }
    FlushDeletes();
    EXPECT_TRUE(kept);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u) << MessageBoxSeam::Shown()[0].text.toStdString();
    {
        OpenPgpContext key;
        ASSERT_EQ(key.LoadKeyFile(*keyFile_), CryptoError::None);
        ASSERT_EQ(key.Unlock(kPassphrase.toUtf8()), CryptoError::None);
        QByteArray plain;
        const QString file = diary_.DiaryFile(window->ViewName(0) + QStringLiteral(".gpg"));
        ASSERT_EQ(key.Decrypt(TempDiary::ReadBytes(file), &plain), CryptoError::None);
        EXPECT_TRUE(
            plain.endsWith(diary_test::Sjis(QStringLiteral("鍵を忘れてから書き足した。\r\n"))));
    }
    MessageBoxSeam::Reset();
    MessageBoxSeam::Arm();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    {
        WhenShown<FrmPassphrase> asked(Answering(this, kPassphrase));
        QTest::keyClick(window.get(), Qt::Key_U, Qt::ControlModifier);
    }
    ASSERT_TRUE(lock.Unlocked());

    // A page of the diary is a plain copy: asked first, No writes nothing.
    int pages = 0;
    window->SetExportOpener([&] { ++pages; });
    window->SetWebExportOpener([&] { ++pages; });
    MessageBoxSeam::QueueAnswer(MsgAnswer::No);
    window->RunToolbarCommand(2);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
    window->OpenWebExport();
    EXPECT_EQ(pages, 1);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("暗号化されず")));
    MessageBoxSeam::Reset();
    MessageBoxSeam::Arm();

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(lock.Unlocked());
    EXPECT_FALSE(store.KeyGiven());
    EXPECT_TRUE(ListRowShows(list, 0, QString(), DateOf(1), false));
    EXPECT_TRUE(ListRowShows(list, 1, QString(), DateOf(0), false));
    EXPECT_FALSE(window->Controls().txtView->toPlainText().contains(QStringLiteral("本文")));
    // Editing needs the texts: the passphrase is asked for first, and
    // やめる opens nothing.
    {
        WhenShown<FrmPassphrase> asked([](FrmPassphrase* w) { w->close(); });
        window->EditEntry(0);
        EXPECT_TRUE(asked.Ran());
    }
    EXPECT_FALSE(lock.Unlocked());
    // So do 統計, タグ and 履歴, which read every entry or its versions.
    int opened = 0;
    window->SetStatsOpener([&] { ++opened; });
    window->SetTagsOpener([&] { ++opened; });
    window->SetHistoryOpener(
        [&](const QString&, const std::function<void(const QString&)>&) { ++opened; });
    for (const auto& open : std::initializer_list<std::function<void()>>{
             [&] { window->OpenStats(); }, [&] { window->OpenTags(); },
             [&] { window->OpenHistory(0); }}) {
        WhenShown<FrmPassphrase> asked([](FrmPassphrase* w) { w->close(); });
        open();
        EXPECT_TRUE(asked.Ran());
    }
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(MessageBoxSeam::Shown().empty());

    const WriteResult written =
        store.WriteEntry(QStringLiteral("鍵なしで"), QStringLiteral("書いた本文"));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_TRUE(QFile::exists(diary_.DiaryFile(written.fileName + QStringLiteral(".gpg"))))
        << written.fileName.toStdString();
    EXPECT_EQ(window->ScanView(), 3);
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());  // no plain file anywhere
    window.reset();
    active_ = &lock_;
}

// Without input for the idle time the key is forgotten; input keeps it.
TEST_F(LockWindowsTest, IdleTimeForgetsTheKeyInputKeepsIt) {
    EXPECT_EQ(lock_.IdleLimit(), std::chrono::minutes(10));
    diary_.settings.WriteSetting(kSettingLockMinutes, QStringLiteral("3"));
    EXPECT_EQ(DiaryLock(diary_.store, diary_.settings).IdleLimit(), std::chrono::minutes(3));
    diary_.settings.WriteSetting(kSettingLockMinutes, QStringLiteral("あ"));
    EXPECT_EQ(DiaryLock(diary_.store, diary_.settings).IdleLimit(), std::chrono::minutes(10));

    Encrypt();
    auto key = std::make_shared<OpenPgpContext>();
    ASSERT_EQ(key->LoadKeyFile(*keyFile_), CryptoError::None);
    ASSERT_EQ(key->Unlock(kPassphrase.toUtf8()), CryptoError::None);
    lock_.SetIdleLimit(std::chrono::milliseconds(400));
    lock_.UseKey(key);
    ASSERT_TRUE(lock_.Unlocked());
    // Key presses more often than the idle time keep the key.
    QWidget target;
    target.show();
    for (int i = 0; i < 8; ++i) {
        QTest::qWait(100);
        QTest::keyClick(&target, Qt::Key_A);
    }
    EXPECT_TRUE(lock_.Unlocked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lock_.Unlocked(); }, 10000));
}

// A new entry of an encrypted diary is written sealed, with no passphrase
// given: only the diary's key opens it.
TEST_F(LockWindowsTest, NewEntriesAreSealedWhileLocked) {
    Encrypt();
    ASSERT_FALSE(lock_.Unlocked());
    const WriteResult written =
        diary_.store.WriteEntry(QStringLiteral("鍵なしで"), QStringLiteral("書いた本文"));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_TRUE(written.fileName.endsWith(QStringLiteral(".drf.gpg")))
        << written.fileName.toStdString();
    const QByteArray message = TempDiary::ReadBytes(diary_.DiaryFile(written.fileName));
    EXPECT_FALSE(message.contains("\x8c\xae"));  // no CP932 of the text
    OpenPgpContext key;
    ASSERT_EQ(key.LoadKeyFile(*keyFile_), CryptoError::None);
    ASSERT_EQ(key.Unlock(kPassphrase.toUtf8()), CryptoError::None);
    QByteArray plain;
    ASSERT_EQ(key.Decrypt(message, &plain), CryptoError::None);
    EXPECT_TRUE(plain.endsWith("\r\n"));
    EXPECT_GT(plain.size(), 10);
}

// 暗号化: the two boxes must agree; then the key file is made, every entry
// converted, the lock holds the new key, and the copy of the key file is
// the same protected file.
TEST_F(LockWindowsTest, EncryptWindowConvertsTheDiaryAndCopiesTheKeyFile) {
    AddEntries(3);
    // A version in the history goes with the entries.
    const QString versions =
        diary_.DiaryPath() + QStringLiteral("/.penlark-history/20030514210709.drf");
    ASSERT_TRUE(QDir().mkpath(versions));
    const QByteArray oldText("old title\r\nold body\r\n");
    {
        QFile version(versions + QStringLiteral("/20260101000000000-abcdefgh.drf"));
        ASSERT_TRUE(version.open(QIODevice::WriteOnly));
        ASSERT_EQ(version.write(oldText), oldText.size());
    }
    const QString copyPath = diary_.dir.filePath(QStringLiteral("usb/penlark-key.asc"));
    QDir().mkpath(diary_.dir.filePath(QStringLiteral("usb")));
    auto* window = new FrmEncrypt(diary_.store, lock_, nullptr);
    const QPointer<FrmEncrypt> guard(window);
    QString suggested;
    window->SetCopyChooser([&](QWidget*, const QString& offered) {
        suggested = offered;
        return copyPath;
    });
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("暗号化"));
    EXPECT_TRUE(window->NoteAt(FrmEncrypt::kWarningTop).contains(QStringLiteral("誰にも")));
    auto* first = Child<QLineEdit>(window, "txtPassphrase");
    auto* second = Child<QLineEdit>(window, "txtConfirm");
    first->setFocus();
    TypeText(first, QStringLiteral("password"));
    EXPECT_EQ(window->NoteAt(FrmEncrypt::kStrengthTop), PassphraseHint(QStringLiteral("password")));
    first->clear();
    TypeText(first, kPassphrase);
    TypeText(second, kPassphrase + u'x');
    Press(window, 0);
    EXPECT_FALSE(window->Converting());
    EXPECT_EQ(window->NoteAt(FrmEncrypt::kStatusTop),
              QStringLiteral("二つのパスフレーズが違います。同じものを入力してください。"));
    EXPECT_EQ(diary_.EntryFiles().size(), 3);

    second->clear();
    TypeText(second, kPassphrase);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);  // save a copy
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);   // saved
    Press(window, 0);
    EXPECT_TRUE(window->Converting());
    window->close();  // waits for the conversion
    EXPECT_TRUE(guard);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Converting(); }, kDerivationWaitMs));
    EXPECT_EQ(window->NoteAt(FrmEncrypt::kStatusTop), QStringLiteral("3 件を暗号化しました。"));
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());
    const QStringList files = FilesIn(diary_.DiaryPath());
    EXPECT_EQ(files.filter(QStringLiteral(".drf.gpg")).size(), 3) << files.join(u' ').toStdString();
    EXPECT_TRUE(lock_.Encrypted());
    EXPECT_TRUE(lock_.Unlocked());
    EXPECT_TRUE(files.contains(QString::fromLatin1(kEncryptionMarkName)));
    EXPECT_FALSE(QFile::exists(versions));
    const QString sealedVersion = versions + QStringLiteral(".gpg/20260101000000000-abcdefgh.drf");
    const QByteArray sealed = TempDiary::ReadBytes(sealedVersion);
    ASSERT_FALSE(sealed.isEmpty());
    EXPECT_FALSE(sealed.contains("old body"));
    QByteArray opened;
    EXPECT_EQ(lock_.Key()->Decrypt(sealed, &opened), CryptoError::None);
    EXPECT_EQ(opened, oldText);

    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.contains(QStringLiteral("写し")));
    EXPECT_EQ(suggested.section(u'/', -1), QStringLiteral("penlark-key.asc"));
    const QByteArray keyFile = TempDiary::ReadBytes(lock_.KeyFilePath());
    EXPECT_TRUE(keyFile.startsWith("-----BEGIN PGP PRIVATE KEY BLOCK-----"));
    EXPECT_EQ(TempDiary::ReadBytes(copyPath), keyFile);
    EXPECT_EQ(QFile::permissions(copyPath) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    // The copy opens with the passphrase, as the key file does.
    OpenPgpContext copy;
    ASSERT_EQ(copy.LoadKeyFile(TempDiary::ReadBytes(copyPath)), CryptoError::None);
    EXPECT_EQ(copy.Unlock(kWrong.toUtf8()), CryptoError::WrongPassphrase);

    // A new entry is sealed to the new key.
    const WriteResult written =
        diary_.store.WriteEntry(QStringLiteral("後"), QStringLiteral("本文"));
    EXPECT_TRUE(written.fileName.endsWith(QStringLiteral(".drf.gpg")));
    Press(window, 1);
    FlushDeletes();
    EXPECT_FALSE(guard);
}

// The card menu of a plain diary offers 暗号化 (with its key) once the
// windows hold a lock; without one the menu is as it always was.
TEST_F(LockWindowsTest, PlainDiaryMenuOffersEncryption) {
    AddEntries(1);
    UseLock();
    OpenWindow();
    QStringList items;
    QStringList keys;
    RightClickRow(0, [&](QMenu* m) {
        items = MenuItems(m);
        keys << m->actions().last()->text().section(u'\t', 1);
        m->close();
    });
    EXPECT_EQ(items.last(), QStringLiteral("暗号化..."));
    EXPECT_EQ(keys, QStringList{QStringLiteral("Ctrl+Shift+L")});
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    WhenShown<FrmEncrypt> opened([](FrmEncrypt* w) { w->close(); });
    QTest::keyClick(&Window(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(opened.Ran());
}

}  // namespace
