#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "diary/store/entry_pictures.h"

class EntryStore;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;
class ThumbnailMaker;

// 写真を添える (Ctrl+Shift+I in the entry window): the entry's pictures as
// thumbnails with their names, 写真を選ぶ… to add some through a file
// chooser, 外す to take the chosen one off, 元に戻す (Ctrl+Z) to bring the
// last taken off back, 閉じる; a sync tool's conflict copy of a picture is
// resolved from its menu. The small windows' look; meant to be opened
// with ShowModal, deleted when it closes.
class FrmPictures : public QDialog {
    Q_OBJECT
  public:
    FrmPictures(EntryStore& store, EntryPictures pictures, QWidget* parent);

    static constexpr int kWidth = 420;
    static constexpr int kHeight = 300;
    static constexpr int kThumbnailEdge = 64;

    // Asked before anything is added; false refuses (and has told why).
    void SetAddAllowed(std::function<bool()> allowed) { addAllowed_ = std::move(allowed); }
    // The files 写真を選ぶ… adds in place of a file chooser (tests).
    void SetChooser(std::function<QStringList()> chooser) { chooser_ = std::move(chooser); }

    void AddChosen();
    void RemoveSelected();
    void UndoRemove();
    // The chosen picture, a sync tool's conflict copy, resolved as keep says
    // (its menu, on a right click).
    void ResolveSelected(EntryPictures::Keep keep);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Fill();
    void ShowThumbnail(const QString& path, const QImage& thumbnail);

    EntryStore& store_;
    EntryPictures pictures_;
    std::function<bool()> addAllowed_;
    std::function<QStringList()> chooser_;
    QList<RemovedPicture> removed_;
    ThumbnailMaker* thumbnails_ = nullptr;
    QListWidget* lstPictures_ = nullptr;
    QLabel* lblAbout_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdRemove_ = nullptr;
    QPushButton* cmdUndo_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
};
