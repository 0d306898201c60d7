#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "diary/store/conflict_resolve.h"
#include "diary/store/entry_conflicts.h"
#include "shell/app_services.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// 競合を解決: an entry and a sync tool's copy of it side by side, the
// lines that differ marked in both, each text named by when it was written
// (and, where the copy's name tells, the other computer). 左を残す keeps
// the entry's text, 右を残す the copy's, 両方を残す both (the copy's as an
// entry at the next free second after the entry); the text not kept goes
// to the history. With several copies, cboCopy picks the one shown. Meant
// to be opened with ShowModal; deleted when it closes.
class FrmConflict : public QDialog {
    Q_OBJECT
  public:
    FrmConflict(AppServices& services, EntryConflict conflict, QWidget* parent);

    static constexpr int kWidth = 720;
    static constexpr int kHeight = 480;

    // What the last choice made of the entry; empty until one succeeded.
    const ResolveResult& Result() const { return result_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowCopy(int index);
    void Keep(ConflictKeep keep);

    AppServices& services_;
    EntryConflict conflict_;
    int copyIndex_ = 0;
    ResolveResult result_;
    QComboBox* cboCopy_ = nullptr;
    QLabel* lblEntry_ = nullptr;
    QLabel* lblCopy_ = nullptr;
    QPlainTextEdit* txtEntry_ = nullptr;
    QPlainTextEdit* txtCopy_ = nullptr;
};
