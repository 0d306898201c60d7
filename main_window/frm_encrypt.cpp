#include "main_window/frm_encrypt.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <cstring>

#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/folder_stream.h"
#include "diary/store/entry_store.h"
#include "main_window/passphrase_strength.h"
#include "main_window/small_window.h"
#include "shell/diary_lock.h"
#include "shell/fixed_ground.h"
#include "shell/window_services.h"

namespace {

constexpr int kProgressPollMs = 300;

// The plain entries left in the folder, by their names alone (a cheap look
// the progress bar takes while the conversion runs).
int PlainEntriesLeft(const QString& folder) {
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder));
    if (!dir.Valid()) {
        return 0;
    }
    int count = 0;
    FolderStream stream(dir.Get());
    while (const dirent* entry = stream.Valid() ? stream.Next() : nullptr) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith('.') && name.size() > 4 &&
            name.last(4).compare(".drf", Qt::CaseInsensitive) == 0) {
            ++count;
        }
    }
    return count;
}

QString ChooseCopyWithDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(
        parent, QStringLiteral("鍵ファイルの写しを保存"), suggested,
        QStringLiteral("OpenPGP の鍵 (*.asc);;すべてのファイル (*)"));
}

QLineEdit* AddPassphraseBox(QDialog* window, const QString& name, int top) {
    auto* box = new QLineEdit(window);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    SetFixedGround(box, QPalette::Base, Qt::white);
    PlaceControl(box, 108, top, 300, 22);
    return box;
}

QLabel* AddLabel(QDialog* window, const QString& text, const QString& name, QRect at) {
    auto* label = new QLabel(text, window);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceControl(label, at.x(), at.y(), at.width(), at.height());
    return label;
}

}  // namespace

FrmEncrypt::FrmEncrypt(EntryStore& store, DiaryLock& lock, QWidget* parent)
    : QDialog(parent), store_(store), lock_(lock), chooseCopy_(ChooseCopyWithDialog) {
    SetupSmallWindow(this, QStringLiteral("暗号化"), QSize(kWidth, kHeight));

    lblAbout_ = AddLabel(this,
                         QStringLiteral("日記の題名と本文を、パスフレーズで暗号化します。"
                                        "日付（ファイルの名前）は暗号化されません。"
                                        "新しい日記はパスフレーズなしで書けます。"),
                         QStringLiteral("lblAbout"), QRect(12, 10, 396, 44));
    lblPassphrase_ = AddLabel(this, QStringLiteral("パスフレーズ"), QStringLiteral("lblPassphrase"),
                              QRect(12, 64, 92, 17));
    txtPassphrase_ = AddPassphraseBox(this, QStringLiteral("txtPassphrase"), 60);
    lblPassphrase_->setBuddy(txtPassphrase_);
    lblConfirm_ = AddLabel(this, QStringLiteral("もう一度"), QStringLiteral("lblConfirm"),
                           QRect(12, 94, 92, 17));
    txtConfirm_ = AddPassphraseBox(this, QStringLiteral("txtConfirm"), 90);
    lblConfirm_->setBuddy(txtConfirm_);
    lblStrength_ = AddLabel(this, {}, QStringLiteral("lblStrength"), QRect(108, 116, 300, 30));
    lblWarning_ = AddLabel(
        this,
        QStringLiteral("パスフレーズを忘れると、暗号化した日記は誰にも（作者にも）元に戻せません。"
                       "パスフレーズはどこにも保存されません。書き留めて、安全な場所にしまって"
                       "ください。"),
        QStringLiteral("lblWarning"), QRect(12, 152, 396, 44));

    prgConvert_ = new QProgressBar(this);
    prgConvert_->setObjectName(QStringLiteral("prgConvert"));
    prgConvert_->setTextVisible(false);
    PlaceControl(prgConvert_, 12, 208, 396, 16);
    prgConvert_->hide();
    lblProgress_ = AddLabel(this, {}, QStringLiteral("lblProgress"), QRect(12, 230, 396, 40));

    cmdOK_ =
        AddSmallButton(this, QStringLiteral("暗号化する"), QStringLiteral("cmdOK"), 210, 282, true);
    connect(cmdOK_, &QPushButton::clicked, this, &FrmEncrypt::Start);
    cmdCancel_ = AddSmallButton(this, QStringLiteral("やめる"), QStringLiteral("cmdCancel"), 315,
                                282, false);
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmEncrypt::Leave);

    progressPoll_ = new QTimer(this);
    progressPoll_->setInterval(kProgressPollMs);
    connect(progressPoll_, &QTimer::timeout, this, &FrmEncrypt::ShowProgress);
    connect(txtPassphrase_, &QLineEdit::textChanged, this, &FrmEncrypt::ShowHint);
    ShowHint();
    txtPassphrase_->setFocus();
}

FrmEncrypt::~FrmEncrypt() {
    worker_ = {};  // never before the conversion has finished
}

void FrmEncrypt::ShowHint() {
    lblStrength_->setText(PassphraseHint(txtPassphrase_->text()));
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
        lblProgress_->setText(refusal);
        return;
    }
    converting_ = true;
    for (QWidget* control :
         std::initializer_list<QWidget*>{txtPassphrase_, txtConfirm_, cmdOK_, cmdCancel_}) {
        control->setEnabled(false);
    }
    total_ = PlainEntriesLeft(store_.Folder());
    prgConvert_->setRange(0, std::max(total_, 1));
    prgConvert_->setValue(0);
    prgConvert_->show();
    lblProgress_->setText(QStringLiteral("鍵を作っています…"));
    QByteArray secret = passphrase.toUtf8();
    txtPassphrase_->clear();
    txtConfirm_->clear();
    worker_ = std::jthread([this, folder = store_.Folder(), secret = std::move(secret)]() mutable {
        Outcome outcome;
        outcome.keyFile = OpenPgpContext::GenerateKeyFile(secret);
        auto key = std::make_shared<OpenPgpContext>();
        const UniqueFd dir = OpenFolder(QFile::encodeName(folder));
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
        } else {
            QMetaObject::invokeMethod(
                this, [this] { lblProgress_->setText(QStringLiteral("日記を暗号化しています…")); },
                Qt::QueuedConnection);
            outcome.result = EncryptEntries(dir.Get(), *key);
            outcome.key = std::move(key);
        }
        secret.fill('\0');
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)] { Finish(outcome); }, Qt::QueuedConnection);
    });
    progressPoll_->start();
}

void FrmEncrypt::ShowProgress() {
    prgConvert_->setValue(std::clamp(total_ - PlainEntriesLeft(store_.Folder()), 0, total_));
}

void FrmEncrypt::Finish(const Outcome& outcome) {
    progressPoll_->stop();
    converting_ = false;
    cmdCancel_->setEnabled(true);
    if (!outcome.error.isEmpty()) {
        prgConvert_->hide();
        lblProgress_->setText(outcome.error);
        for (QWidget* control :
             std::initializer_list<QWidget*>{txtPassphrase_, txtConfirm_, cmdOK_}) {
            control->setEnabled(true);
        }
        return;
    }
    prgConvert_->setValue(prgConvert_->maximum());
    cmdCancel_->setText(QStringLiteral("閉じる"));
    // From now on new entries are sealed and the windows read the entries
    // with the key just made; this run needs no passphrase again until the
    // key is forgotten.
    const QString keyError = lock_.Reload();
    lock_.UseKey(outcome.key);
    QString report = QStringLiteral("%1 件を暗号化しました。").arg(outcome.result.converted);
    if (!outcome.result.Ok()) {
        report += QStringLiteral("\n暗号化できなかった日記があります:\n") +
                  outcome.result.errors.join(u'\n');
        MessageBox(report, {}, MsgIcon::Warning, MsgButtons::Ok);
    }
    lblProgress_->setText(report.section(u'\n', 0, 0) + keyError);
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
    if (!saved) {
        OfferCopy();
    }
}

void FrmEncrypt::Leave() {
    CloseWindow(this);
}

void FrmEncrypt::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        Leave();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmEncrypt::closeEvent(QCloseEvent* event) {
    // The conversion runs to its end: the window waits for it.
    if (converting_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
