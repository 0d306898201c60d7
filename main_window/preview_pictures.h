#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "shell/picture_thumbnails.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;

// The selected entry's pictures under the preview text, as a row of
// thumbnails made off the window's thread (ThumbnailMaker); a click opens
// one at full size in a window of its own. Shown only for an entry with
// pictures: the preview of any other entry is as it always was.
class PreviewPictures : public QWidget {
    Q_OBJECT
  public:
    // Thumbnails are kept in cacheFolder (the user's cache).
    explicit PreviewPictures(QWidget* parent, const QString& cacheFolder = ThumbnailCacheFolder());

    static constexpr int kHeight = 84;
    static constexpr int kEdge = 72;

    // The pictures to show (full paths), none for an entry without any;
    // an encrypted diary's are read with sealing's key (locked: no
    // thumbnails, the row of them still there).
    void ShowPictures(const QStringList& paths, const EntrySealing& sealing = {});
    bool HasPictures() const { return !paths_.isEmpty(); }
    const QStringList& Paths() const { return paths_; }
    // How many thumbnails show their picture now.
    int ThumbnailsShown() const;
    ThumbnailMaker& Thumbnails() { return *thumbnails_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void TakeThumbnail(const QString& path, const QImage& thumbnail);

    QStringList paths_;
    EntrySealing sealing_;
    QList<QLabel*> labels_;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    ThumbnailMaker* thumbnails_ = nullptr;
};
