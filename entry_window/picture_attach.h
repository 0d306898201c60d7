#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <vector>

#include "diary/store/entry_pictures.h"

class EntryStore;
class QMimeData;
class QWidget;

// The pictures of the entry a window writes: image files dropped on the
// window or its boxes, an image pasted from the clipboard (Ctrl+V with an
// image and no text), and 写真を添える (Ctrl+Shift+I), the small window of
// the entry's pictures (FrmPictures). An entry being edited takes them into
// its picture folder at once; a new one keeps them in a staging folder until
// Saved names it, and drops them when the window goes unsaved. Nothing of the
// window's own drawing changes.
class PictureAttacher : public QObject {
    Q_OBJECT
  public:
    // entryDiskName: the edited entry's bare file name; empty for a new one.
    // watched: the boxes that take drops and pastes besides the window.
    PictureAttacher(QWidget* window, EntryStore& store, QByteArray entryDiskName,
                    const std::vector<QWidget*>& watched);
    ~PictureAttacher() override;

    const EntryPictures& Pictures() const { return pictures_; }
    // Attaches each file, telling the user of what was refused; gives the
    // number attached.
    int AttachFiles(const QStringList& paths);
    // Attaches the clipboard's image (or image files); false when it has none.
    bool AttachFromClipboard();
    // 写真を添える.
    void OpenPictureWindow();
    // A new entry was saved as savedName (a listed name): its staged pictures
    // move beside it. Gives the error to tell, empty when all went well.
    QString Saved(const QString& savedName);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static QStringList LocalFiles(const QMimeData* mime);

    QWidget* window_;
    EntryStore& store_;
    EntryPictures pictures_;
    bool saved_ = false;
};
