#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "diary/crypto/diary_conversion.h"

class DiaryLock;
class EntryStore;
class OpenPgpContext;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// 暗号化 (Ctrl+Shift+L, the card menu of a plain diary): the passphrase twice
// with a hint of its strength, what a lost passphrase means, and 暗号化する,
// which makes the diary's key file and converts every entry in place off
// the window's thread, showing how far it has gone. A kill at any moment
// leaves every entry readable (see EncryptEntries). Then it offers to save
// a copy of the key file elsewhere: the same file, protected by the same
// passphrase. It is meant to be opened with ShowModal and is deleted when
// it closes.
class FrmEncrypt : public QDialog {
    Q_OBJECT
  public:
    FrmEncrypt(EntryStore& store, DiaryLock& lock, QWidget* parent);
    ~FrmEncrypt() override;

    static constexpr int kWidth = 420;
    static constexpr int kHeight = 318;

    // Where the copy of the key file goes: a file dialog; tests put their
    // own. Empty for none.
    using CopyChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
    void SetCopyChooser(CopyChooser chooser) { chooseCopy_ = std::move(chooser); }

    bool Converting() const { return converting_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    struct Outcome {
        QString error;  // why nothing was converted
        QByteArray keyFile;
        std::shared_ptr<const OpenPgpContext> key;
        ConversionResult result;
    };

    void ShowHint();
    void Start();
    void ShowProgress();
    void Finish(const Outcome& outcome);
    void OfferCopy();
    void Leave();

    EntryStore& store_;
    DiaryLock& lock_;
    CopyChooser chooseCopy_;
    QLabel* lblAbout_ = nullptr;
    QLabel* lblPassphrase_ = nullptr;
    QLineEdit* txtPassphrase_ = nullptr;
    QLabel* lblConfirm_ = nullptr;
    QLineEdit* txtConfirm_ = nullptr;
    QLabel* lblStrength_ = nullptr;
    QLabel* lblWarning_ = nullptr;
    QProgressBar* prgConvert_ = nullptr;
    QLabel* lblProgress_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QTimer* progressPoll_ = nullptr;
    int total_ = 0;  // the plain entries when the conversion started
    bool converting_ = false;
    std::jthread worker_;
};
