/*
 * Turns a plain diary into an encrypted one from a small window. Start checks the two passphrase
 * fields on the window's thread, then hands the folder and the passphrase bytes to a worker
 * thread, which makes the key, writes the key file and the mark, and converts the entries. The
 * worker touches no widget: status texts and the final Outcome come back as queued calls on the
 * window. Meanwhile a timer counts the plain entries still in the folder to draw the bar. Finish
 * ends the busy state, passes the key to the lock and offers a copy of the key file.
 */
#include "main_window/frm_encrypt.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QSaveFile>
#include <QTimer>
#include <cstring>

#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/folder_stream.h"
#include "diary/store/diary_conversion_run.h"
#include "diary/store/entry_store.h"
#include "main_window/passphrase_strength.h"
#include "shell/diary_lock.h"
#include "shell/window_services.h"

namespace {

constexpr int kProgressPollMs = 300;

// The plain entries left in the folder, by their names alone (a cheap look
// the progress bar takes while the conversion runs).
int PlainEntriesLeft(const QString& folder) {
    // A folder that can't be opened counts as holding no plain entries, so callers need no error
    // path.
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder));
    if (!dir.Valid()) {
        return 0;
    }
    int count = 0;
    FolderStream stream(dir.Get());
    while (const dirent* entry = stream.Valid() ? stream.Next() : nullptr) {
        const QByteArrayView name(entry->d_name);
        // The length test comes before last(4), which needs at least four bytes. "a.DRF" counts,
        // since case is ignored; names with a leading dot do not, so hidden files stay out of the
        // total.
        if (!name.startsWith('.') && name.size() > 4 &&
            name.last(4).compare(".drf", Qt::CaseInsensitive) == 0) {
            ++count;
        }
    }
    return count;
}

// The default for chooseCopy_. A cancelled dialog gives an empty string, which OfferCopy takes as
// no copy wanted.
QString ChooseCopyWithDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(
        parent, QStringLiteral("鍵ファイルの写しを保存"), suggested,
        QStringLiteral("OpenPGP の鍵 (*.asc);;すべてのファイル (*)"));
}

constexpr QColor kErrorColour(204, 0, 0);
constexpr QColor kProgressColour(88, 88, 174);
// The bar takes 206 to 216, between the warning, which ends at 202, and the status note, which
// starts at 224. Moving one of them means checking the others.
constexpr int kProgressTop = 206;

}  // namespace

FrmEncrypt::FrmEncrypt(EntryStore& store, DiaryLock& lock, QWidget* parent)
    : LockSurface(QStringLiteral("暗号化"), QStringLiteral("LOCK"), QSize(kWidth, kHeight),
                  {QStringLiteral("暗号化"), QStringLiteral("やめる")}, parent),
      store_(store),
      lock_(lock),
      chooseCopy_(ChooseCopyWithDialog) {
    txtPassphrase_ = AddPassphraseBar(QStringLiteral("txtPassphrase"), QStringLiteral("PASS"), 48);
    txtConfirm_ = AddPassphraseBar(QStringLiteral("txtConfirm"), QStringLiteral("AGAIN"), 80);
    DrawNote(kWarningTop, kProgressTop - 4,
             QStringLiteral("パスフレーズを忘れると、暗号化した日記は誰にも（作者にも）元に戻せ"
                            "ません。パスフレーズはどこにも保存されません。書き留めて、安全な場所"
                            "にしまってください。"),
             kErrorColour);
    ShowStatus(QStringLiteral("日記の題名と本文を暗号化します。日付（ファイルの名前）は暗号化され"
                              "ません。新しい日記はパスフレーズなしで書けます。"),
               false);

    // Made here but idle: Start sets it going and Finish stops it.
    progressPoll_ = new QTimer(this);
    progressPoll_->setInterval(kProgressPollMs);
    connect(progressPoll_, &QTimer::timeout, this, &FrmEncrypt::ShowProgress);
    connect(txtPassphrase_, &QLineEdit::textChanged, this, &FrmEncrypt::ShowHint);
    ShowHint();
    txtPassphrase_->setFocus();
}

// Assigning an empty jthread joins the running one. The worker takes no stop token, so the stop
// request that goes with it cuts nothing short. The join has to happen in this body, while the
// window that the worker posts its calls to still exists.
FrmEncrypt::~FrmEncrypt() {
    worker_ = {};  // never before the conversion has finished
}

void FrmEncrypt::ShowHint() {
    DrawNote(kStrengthTop, kWarningTop - 4, PassphraseHint(txtPassphrase_->text()));
}

void FrmEncrypt::ShowStatus(const QString& text, bool error) {
    DrawNote(kStatusTop, RowTop() - 4, text, error ? kErrorColour : QColor(Qt::black));
}

// Draws done out of total_. At the width of 400 the bar runs from 36 to 364, so 326 pixels can
// fill: 5 of 10 entries give 163. A diary with no plain entries shows a full bar, which also
// avoids dividing by zero. Outside a run, and after a failed one, only the white ground is drawn,
// which wipes the old bar.
void FrmEncrypt::DrawProgress(int done) {
    const int left = 36;
    const int right = width() - 36;
    FillBox(left, kProgressTop, right, kProgressTop + 10, Qt::white);
    if (total_ >= 0 && (converting_ || done_)) {
        DrawBox(left, kProgressTop, right, kProgressTop + 10, Qt::black);
        const int filled = total_ == 0 ? right - left - 2 : (right - left - 2) * done / total_;
        if (filled > 0) {
            FillBox(left + 1, kProgressTop + 1, left + filled, kProgressTop + 9, kProgressColour);
        }
    }
    RefreshSurface();
}

// Closing goes through closeEvent, so this button can't end a running conversion either.
void FrmEncrypt::PressButton(int button) {
    if (button == 0) {
        Start();
    } else if (button == 1) {
        CloseWindow(this);
    }
}

void FrmEncrypt::Start() {
    if (converting_) {
        return;
    }
    const QString passphrase = txtPassphrase_->text();
    QString refusal;
    if (passphrase.isEmpty()) {
        refusal = QStringLiteral("パスフレーズを入力してください。");
    } else if (passphrase != txtConfirm_->text()) {
        refusal = QStringLiteral("二つのパスフレーズが違います。同じものを入力してください。");
    } else if (lock_.Encrypted()) {
        refusal = QStringLiteral("この日記はもう暗号化されています。");
    }
    if (!refusal.isEmpty()) {
        ShowStatus(refusal, true);
        return;
    }
    // Set before the worker starts: from here a second Start returns at once and closeEvent
    // refuses to close.
    converting_ = true;
    SetBusy(true);
    txtPassphrase_->setEnabled(false);
    txtConfirm_->setEnabled(false);
    // Counted before the first entry is converted, because ShowProgress measures against this
    // number.
    total_ = PlainEntriesLeft(store_.Folder());
    DrawProgress(0);
    ShowStatus(QStringLiteral("鍵を作っています…"), false);
    QByteArray secret = passphrase.toUtf8();
    txtPassphrase_->clear();
    txtConfirm_->clear();
    // The folder is copied into the lambda, so the worker never reads store_. After a failed run,
    // this assignment also joins the previous worker, whose last act was to post Finish.
    worker_ = std::jthread([this, folder = store_.Folder(), secret = std::move(secret)]() mutable {
        Outcome outcome;
        outcome.keyFile = OpenPgpContext::GenerateKeyFile(secret);
        auto key = std::make_shared<OpenPgpContext>();
        const UniqueFd dir = OpenFolder(QFile::encodeName(folder));
        // The new key file is loaded and unlocked from memory before anything is written, so a key
        // that the passphrase doesn't open never reaches the folder.
        if (outcome.keyFile.isEmpty() || key->LoadKeyFile(outcome.keyFile) != CryptoError::None ||
            key->Unlock(secret) != CryptoError::None) {
            outcome.error = QStringLiteral("鍵を作れませんでした。何も変えていません。");
        } else if (!dir.Valid()) {
            outcome.error = QStringLiteral(
                                "日記のフォルダー「%1」を開けませんでした。"
                                "何も変えていません。")
                                .arg(folder);
        } else if (const int err = WriteDiaryKeyFile(dir.Get(), outcome.keyFile); err != 0) {
            outcome.error = QStringLiteral(
                                "鍵ファイル「%1/%2」を書けませんでした (%3)。"
                                "何も変えていません。")
                                .arg(folder, QString::fromLatin1(kDiaryKeyFileName),
                                     QString::fromLocal8Bit(strerror(err)));
        } else if (const int err = WriteEncryptionMark(dir.Get()); err != 0) {
            // The key file is written by now, but no entry has been converted. The mark has to
            // succeed before ConvertDiary runs.
            outcome.error = QStringLiteral("「%1/%2」を書けませんでした (%3)。日記はそのままです。")
                                .arg(folder, QString::fromLatin1(kEncryptionMarkName),
                                     QString::fromLocal8Bit(strerror(err)));
        } else {
            QMetaObject::invokeMethod(
                this, [this] { ShowStatus(QStringLiteral("日記を暗号化しています…"), false); },
                Qt::QueuedConnection);
            // The history and the conflict copies go with the entries.
            outcome.result = ConvertDiary(dir.Get(), *key, Conversion::Encrypt);
            // Moved only after ConvertDiary has finished using it. An empty error tells Finish
            // that the conversion ran; entries that failed one by one are listed in result.
            outcome.key = std::move(key);
        }
        // Reached from every branch, so the passphrase bytes held here are overwritten after
        // failures too.
        secret.fill('\0');
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)] { Finish(outcome); }, Qt::QueuedConnection);
    });
    progressPoll_->start();
}

// Entries that arrive during the run can push the difference below zero: with a total of 10 and 12
// left, -2 is clamped to 0. With 4 left the bar shows 6.
void FrmEncrypt::ShowProgress() {
    DrawProgress(std::clamp(total_ - PlainEntriesLeft(store_.Folder()), 0, total_));
}

// Runs on the window's thread. After an error the emptied fields open again for another try; after
// success they stay disabled.
void FrmEncrypt::Finish(const Outcome& outcome) {
    progressPoll_->stop();
    converting_ = false;
    SetBusy(false);
    if (!outcome.error.isEmpty()) {
        DrawProgress(0);
        ShowStatus(outcome.error, true);
        txtPassphrase_->setEnabled(true);
        txtConfirm_->setEnabled(true);
        return;
    }
    done_ = true;
    DrawProgress(total_);
    SetButtonCaption(1, QStringLiteral("閉じる"));
    // From now on new entries are sealed and the windows read the entries
    // with the key just made; this run needs no passphrase again until the
    // key is forgotten.
    const QString keyError = lock_.Reload();
    lock_.Converted(outcome.key);
    QString report = QStringLiteral("%1 件を暗号化しました。").arg(outcome.result.converted);
    if (!outcome.result.Ok()) {
        report += QStringLiteral("\n暗号化できなかった日記があります:\n") +
                  outcome.result.errors.join(u'\n');
        MessageBox(report, {}, MsgIcon::Warning, MsgButtons::Ok);
    }
    // Only the first line, the count, fits the status note; the failed entries were already listed
    // in the message box. A key error is appended and turns the note red.
    ShowStatus(report.section(u'\n', 0, 0) + keyError, !keyError.isEmpty());
    OfferCopy();
}

void FrmEncrypt::OfferCopy() {
    const QString keyPath = lock_.KeyFilePath();
    const MsgAnswer answer = MessageBox(
        QStringLiteral("鍵ファイル「%1」がなくなると、パスフレーズがあっても日記は読めません。\n"
                       "USB メモリーなど別の場所に、鍵ファイルの写しを保存しますか？\n"
                       "（写しも同じパスフレーズで守られています）")
            .arg(keyPath),
        {}, MsgIcon::None, MsgButtons::YesNo);
    if (answer != MsgAnswer::Yes) {
        return;
    }
    const QString target =
        chooseCopy_(this, QDir::homePath() + u'/' + QString::fromLatin1(kDiaryKeyFileName));
    if (target.isEmpty()) {
        return;
    }
    QFile source(keyPath);
    QSaveFile copy(target);
    // Each step runs only if the one before succeeded. QSaveFile replaces the target at commit, so
    // a short or failed write leaves a file already there as it was.
    const bool saved = source.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly) &&
                       copy.write(source.readAll()) == source.size() && copy.commit();
    if (saved) {
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    MessageBox(saved ? QStringLiteral("鍵ファイルの写しを「%1」に保存しました。").arg(target)
                     : QStringLiteral("鍵ファイルの写しを「%1」に保存できませんでした。"
                                      "別の場所を選んでください。")
                           .arg(target),
               {}, saved ? MsgIcon::Information : MsgIcon::Warning, MsgButtons::Ok);
    // Asks the whole question again, so the user can pick another place; answering no or
    // cancelling the dialog ends the round.
    if (!saved) {
        OfferCopy();
    }
}

void FrmEncrypt::closeEvent(QCloseEvent* event) {
    // The conversion runs to its end: the window waits for it.
    if (converting_) {
        event->ignore();
        return;
    }
    LockSurface::closeEvent(event);
}
