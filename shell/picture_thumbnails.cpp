/*
 * Makes small images of pictures on pool threads and keeps them in memory and, for unsealed
 * pictures, as PNG files too. Request answers from made_ or starts a job for the path, with
 * underWay_ keeping a second one from starting meanwhile. The job works on copies and posts its
 * result to the maker's thread, which stores it and emits Ready. UseSealing has to supply a key
 * before a sealed picture is requested.
 */
#include "shell/picture_thumbnails.h"

#include <fcntl.h>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "diary/store/entry_pictures.h"

namespace {

// The old file of a changed picture is not looked up again and stays until pruning takes it. Edges
// of 100 and 200 give one picture two names.
QString CacheName(const QFileInfo& info, int edge) {
    const QByteArray key = QFile::encodeName(info.absoluteFilePath()) + '\n' +
                           QByteArray::number(info.size()) + '\n' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n' +
                           QByteArray::number(edge);
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".png");
}

// Reads one thumbnail of at most edge pixels from reader, scaled as it is
// read.
QImage ReadScaled(QImageReader& reader, int edge) {
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        return {};
    }
    // The reader's size is the one before rotation. A 4000 x 3000 photo stored with a quarter turn
    // counts as 3000 x 4000 here; at edge 200 it becomes 150 x 200, and the reader is given 200 x
    // 150.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    // The box is no larger than the picture, so a small one is not enlarged: 100 x 50 at edge 200
    // stays as it is.
    const QSize scaled = size.scaled(std::min(edge, size.width()), std::min(edge, size.height()),
                                     Qt::KeepAspectRatio);
    // The reader scales before it rotates.
    reader.setScaledSize((reader.transformation() & QImageIOHandler::TransformationRotate90)
                             ? scaled.transposed()
                             : scaled);
    return reader.read();
}

}  // namespace

bool IsSealedPicture(const QString& path) {
    return path.endsWith(QLatin1String(kSealedPictureSuffix));
}

QByteArray OpenSealedPicture(const QString& path, const EntrySealing& sealing) {
    if (!sealing.key) {
        return {};
    }
    EntrySealing how = sealing;
    // Set whatever the caller's value says, on a copy that leaves the caller's sealing as it was.
    how.sealed = true;
    OpenedEntry opened = OpenEntryFile(AT_FDCWD, QFile::encodeName(path).constData(),
                                       kPictureSizeLimit, ReadUntil::Limit, how);
    return opened.Ok() ? std::move(opened.bytes) : QByteArray();
}

QImage MakeThumbnailOf(const QByteArray& bytes, int edge) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    return ReadScaled(reader, edge);
}

int PruneThumbnailCache(const QString& cacheFolder, qint64 maxBytes, qint64 maxAgeSeconds,
                        qint64 now) {
    if (cacheFolder.isEmpty()) {
        return 0;
    }
    const QDateTime clock =
        now < 0 ? QDateTime::currentDateTimeUtc() : QDateTime::fromSecsSinceEpoch(now);
    const QDateTime cutoff = clock.addSecs(-maxAgeSeconds);
    // Newest first; a name is 40 hex digits and ".png", as CacheName makes.
    const QFileInfoList kept =
        QDir(cacheFolder).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Time);
    int removed = 0;
    qint64 total = 0;
    for (const QFileInfo& info : kept) {
        const QString base = info.completeBaseName();
        const bool own = base.size() == 40 && std::all_of(base.begin(), base.end(), [](QChar c) {
                             return c.isDigit() || (c >= u'a' && c <= u'f');
                         });
        // Skipped before the sum, so that other files and links take up none of the limit.
        if (!own || info.isSymLink()) {
            continue;
        }
        // What is removed still counts, so once the limit is passed all older thumbnails go too.
        // With a limit of 100 and files of 60, 50 and 10, the sums are 60, 110 and 120, and the
        // last two go.
        total += info.size();
        if ((info.lastModified() < cutoff || total > maxBytes) &&
            QFile::remove(info.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}

QString ThumbnailCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/thumbnails");
}

QImage MakeThumbnail(const QString& path, int edge, const QString& cacheFolder) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return {};
    }
    const QString cached =
        cacheFolder.isEmpty() ? QString() : cacheFolder + u'/' + CacheName(info, edge);
    if (!cached.isEmpty()) {
        QImage kept;
        // A cached file that does not load is passed over, and the thumbnail is made anew from the
        // picture.
        if (QFileInfo::exists(cached) && kept.load(cached, "PNG")) {
            // In use: the pruning goes by when it was last used.
            QFile file(cached);
            // daysTo counts midnights, not spans of 24 hours: a file touched at 23:00 may be
            // touched again at 01:00.
            if (QFileInfo(cached).lastModified().daysTo(QDateTime::currentDateTime()) >= 1 &&
                file.open(QIODevice::ReadWrite)) {
                file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            }
            return kept;
        }
    }
    QImageReader reader(path);
    QImage thumbnail = ReadScaled(reader, edge);
    if (thumbnail.isNull()) {
        return {};
    }
    if (!cached.isEmpty() && QDir().mkpath(cacheFolder)) {
        // QSaveFile puts the file in place at commit, so a thread reading the cache meets no
        // half-written PNG. When writing fails, the caller still gets the thumbnail.
        QSaveFile file(cached);
        if (file.open(QIODevice::WriteOnly)) {
            QImageWriter writer(&file, "PNG");
            if (writer.write(thumbnail)) {
                file.commit();
            }
        }
    }
    return thumbnail;
}

ThumbnailMaker::ThumbnailMaker(int edge, QString cacheFolder, QObject* parent)
    : QObject(parent), edge_(edge), cacheFolder_(std::move(cacheFolder)) {
    // At least two, so that a thumbnail can be made while the pruning takes up one thread. An
    // ideal count of 8 gives 4.
    pool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    pool_.start([cache = cacheFolder_] { PruneThumbnailCache(cache); });
}

ThumbnailMaker::~ThumbnailMaker() {
    // Drops the jobs not yet started and waits for the running ones, which need the maker to exist
    // while they post their results.
    pool_.clear();
    pool_.waitForDone();
}

QImage ThumbnailMaker::Request(const QString& path) {
    if (const auto known = made_.constFind(path); known != made_.constEnd()) {
        return *known;
    }
    if (underWay_.contains(path)) {
        return {};
    }
    const bool sealed = IsSealedPicture(path);
    // Leaves before underWay_ is marked, so that a later Request can start the job once there is a
    // key.
    if (sealed && !sealing_.key) {
        return {};  // locked
    }
    underWay_.insert(path);
    const QPointer<ThumbnailMaker> self(this);
    const int edge = edge_;
    const QString cache = cacheFolder_;
    const EntrySealing sealing = sealing_;
    pool_.start([self, path, edge, cache, sealed, sealing] {
        const QImage thumbnail = sealed ? MakeThumbnailOf(OpenSealedPicture(path, sealing), edge)
                                        : MakeThumbnail(path, edge, cache);
        QMetaObject::invokeMethod(
            self.data(),
            [self, path, thumbnail] {
                if (!self) {
                    return;
                }
                self->underWay_.remove(path);
                // Without this test a job finishing late would put a sealed picture's thumbnail
                // back after UseSealing had cleared them.
                if (IsSealedPicture(path) && !self->sealing_.key) {
                    return;  // locked meanwhile
                }
                // A null image is stored as well, so a picture that failed is not tried again at
                // each Request.
                self->made_.insert(path, thumbnail);
                emit self->Ready(path, thumbnail);
            },
            Qt::QueuedConnection);
    });
    return {};
}

void ThumbnailMaker::UseSealing(const EntrySealing& sealing) {
    // Another key clears them just as a missing one does; thumbnails of unsealed pictures stay.
    if (sealing_.key && sealing.key != sealing_.key) {
        for (auto it = made_.begin(); it != made_.end();) {
            it = IsSealedPicture(it.key()) ? made_.erase(it) : std::next(it);
        }
    }
    sealing_ = sealing;
}

void ThumbnailMaker::WaitForAll() {
    // The jobs are finished after this, but their results are still queued: made_ is filled and
    // Ready emitted when the maker's event loop runs.
    pool_.waitForDone();
}
