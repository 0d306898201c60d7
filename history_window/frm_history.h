#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

#include "diary/history/entry_history.h"
#include "shell/app_services.h"

class QKeyEvent;
class QLabel;
class QTreeWidget;
class QPlainTextEdit;
class QPushButton;

// 履歴: the versions of one entry, newest first, each with when it was
// replaced, on which computer, its size and first line; the selected
// version's text beside them; この版に戻す, which makes it the entry again
// (the text it replaces kept as a version too); and 削除した日記, the
// entries deleted here or on another computer of a shared diary, whose
// versions show once one is chosen. It is meant to be opened with ShowModal
// and is deleted when it closes.
class FrmHistory : public QDialog {
    Q_OBJECT
  public:
    // entry: the listing name of the entry whose versions show first; empty
    // for none. onRestored gets the name the restored entry has.
    FrmHistory(AppServices& services, QString entry, std::function<void(const QString&)> onRestored,
               QWidget* parent);

    static constexpr int kWidth = 680;
    static constexpr int kHeight = 384;

  protected:
    // Escape closes the window as 閉じる does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Shows the versions of entry (bare name on disk) in the list.
    void ShowVersions(const QByteArray& entry);
    void ShowDeleted();
    void ShowSelectedText();
    void RestoreSelected();

    AppServices& services_;
    std::function<void(const QString&)> onRestored_;
    QByteArray entry_;  // whose versions the list shows
    QList<HistoryVersion> versions_;
    QList<DeletedHistoryEntry> deleted_;

    QLabel* lblVersions_ = nullptr;
    QTreeWidget* lstVersions_ = nullptr;
    QLabel* lblDeleted_ = nullptr;
    QTreeWidget* lstDeleted_ = nullptr;
    QLabel* lblText_ = nullptr;
    QPlainTextEdit* txtVersion_ = nullptr;
    QPushButton* cmdRestore_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
};
