#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "diary/crypto/diary_conversion.h"
#include "main_window/lock_surface.h"

class DiaryLock;
class EntryStore;
class OpenPgpContext;
class QCloseEvent;
class QLineEdit;
class QTimer;

// 暗号化 (Ctrl+Shift+L, the card menu of a plain diary): the passphrase twice
// with a hint of its strength, what a lost passphrase means, and 暗号化,
// which makes the diary's key file and converts every entry in place off
// the window's thread, showing how far it has gone. A kill at any moment
// leaves every entry readable (see ConvertDiary). Then it offers to save
// a copy of the key file elsewhere: the same file, protected by the same
// passphrase. It is meant to be opened with ShowModal and is deleted when
// it closes.
class FrmEncrypt : public LockSurface {
    Q_OBJECT
  public:
    FrmEncrypt(EntryStore& store, DiaryLock& lock, QWidget* parent);
    ~FrmEncrypt() override;

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 340;
    // The tops of the notes: the strength hint, the warning, how it went.
    static constexpr int kStrengthTop = 116;
    static constexpr int kWarningTop = 152;
    static constexpr int kStatusTop = 224;

    // Where the copy of the key file goes: a file dialog; tests put their
    // own. Empty for none.
    using CopyChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
    void SetCopyChooser(CopyChooser chooser) { chooseCopy_ = std::move(chooser); }

    bool Converting() const { return converting_; }

  protected:
    void PressButton(int button) override;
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
    void DrawProgress(int done);
    void ShowStatus(const QString& text, bool error);
    void Finish(const Outcome& outcome);
    void OfferCopy();

    EntryStore& store_;
    DiaryLock& lock_;
    CopyChooser chooseCopy_;
    QLineEdit* txtPassphrase_ = nullptr;
    QLineEdit* txtConfirm_ = nullptr;
    QTimer* progressPoll_ = nullptr;
    int total_ = 0;  // the plain entries when the conversion started
    bool converting_ = false;
    bool done_ = false;
    std::jthread worker_;
};
