#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include "diary/listing/entry_opening.h"

// Thumbnails of an entry's pictures, at most edge pixels on their longer
// side. Each is read scaled (QImageReader::setScaledSize), so a photo past
// Qt's allocation limit still gets one and no full photo is ever decoded,
// and kept as a PNG in cacheFolder (the user's cache) named from the
// picture's path, size, time and the edge, so that a changed picture gets a
// new one. Empty image for a file that cannot be read.
QImage MakeThumbnail(const QString& path, int edge, const QString& cacheFolder);
// The same for a picture's bytes, read from memory and kept nowhere.
QImage MakeThumbnailOf(const QByteArray& bytes, int edge);
// Whether path is an encrypted diary's picture ("a.jpg.gpg").
bool IsSealedPicture(const QString& path);
// A sealed picture's bytes, decrypted in memory with sealing's key; empty
// while there is none (locked) or when it cannot be read.
QByteArray OpenSealedPicture(const QString& path, const EntrySealing& sealing);
// Where thumbnails are kept: the user's cache folder's "thumbnails".
QString ThumbnailCacheFolder();
// Keeps the thumbnails in cacheFolder within bounds: those made or last
// used (a cached one read is touched, once a day at most) more than
// maxAgeSeconds before now (seconds since the epoch, the clock's when
// negative) go, then the least recently used until the rest take at most maxBytes.
// Only the cache's own files (MakeThumbnail's names) are ever removed.
// Gives the number removed.
inline constexpr qint64 kThumbnailCacheBytes = qint64(64) * 1024 * 1024;
inline constexpr qint64 kThumbnailCacheAge = qint64(90) * 24 * 3600;
int PruneThumbnailCache(const QString& cacheFolder, qint64 maxBytes = kThumbnailCacheBytes,
                        qint64 maxAgeSeconds = kThumbnailCacheAge, qint64 now = -1);

// Makes thumbnails on threads of its own, never the window's: Request gives
// a thumbnail made before at once (from memory) and otherwise starts one and
// emits Ready when it is done, on the owner's thread. The cache is pruned
// (PruneThumbnailCache) on one of those threads when the maker is made. An encrypted diary's
// pictures are decrypted in memory and their thumbnails kept in memory
// only, never in the cache folder; while the diary is locked they get none.
class ThumbnailMaker : public QObject {
    Q_OBJECT
  public:
    explicit ThumbnailMaker(int edge, QString cacheFolder = ThumbnailCacheFolder(),
                            QObject* parent = nullptr);
    ~ThumbnailMaker() override;

    // The thumbnail when it is known (a null image while it is being made).
    QImage Request(const QString& path);
    int Edge() const { return edge_; }
    // How sealed pictures are read from now on. A key taken away (the diary
    // locked) takes their thumbnails from memory too.
    void UseSealing(const EntrySealing& sealing);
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
    EntrySealing sealing_;
};
