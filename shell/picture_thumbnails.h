#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

// Thumbnails of an entry's pictures, at most edge pixels on their longer
// side. Each is read scaled (QImageReader::setScaledSize), so a photo past
// Qt's allocation limit still gets one and no full photo is ever decoded,
// and kept as a PNG in cacheFolder (the user's cache) named from the
// picture's path, size, time and the edge, so that a changed picture gets a
// new one. Empty image for a file that cannot be read.
QImage MakeThumbnail(const QString& path, int edge, const QString& cacheFolder);
// Where thumbnails are kept: the user's cache folder's "thumbnails".
QString ThumbnailCacheFolder();

// Makes thumbnails on threads of its own, never the window's: Request gives
// a thumbnail made before at once (from memory) and otherwise starts one and
// emits Ready when it is done, on the owner's thread.
class ThumbnailMaker : public QObject {
    Q_OBJECT
  public:
    explicit ThumbnailMaker(int edge, QString cacheFolder = ThumbnailCacheFolder(),
                            QObject* parent = nullptr);
    ~ThumbnailMaker() override;

    // The thumbnail when it is known (a null image while it is being made).
    QImage Request(const QString& path);
    int Edge() const { return edge_; }
    // Waits for every thumbnail under way (tests and benchmarks).
    void WaitForAll();

  signals:
    void Ready(const QString& path, const QImage& thumbnail);

  private:
    int edge_;
    QString cacheFolder_;
    QHash<QString, QImage> made_;
    QSet<QString> underWay_;
    QThreadPool pool_;
};
