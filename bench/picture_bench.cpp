// Pictures in entries: the hover redraw of a list whose visible entries each
// carry 20 photos of 5 MB against the same list without pictures, in turns
// within one run; and the preview's thumbnails of such an entry, first one
// and all, made anew, from the disk cache and from memory.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <vector>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "main_window/frm_main.h"
#include "main_window/preview_pictures.h"
#include "shell/app_services.h"
#include "shell/picture_thumbnails.h"

namespace {

constexpr int kEntries = 512;
constexpr int kPicturesEach = 20;
constexpr int kWithPictures = 12;  // the newest, more than a list shows

SettingsStore& Settings() {
    static QTemporaryDir dir;
    static SettingsStore settings(dir.filePath(QStringLiteral("at.ini")));
    return settings;
}

double Seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A photo of about 5 MB: 4000 by 3000 (12 megapixels) of noise as a JPEG,
// made once.
const QString& FivePhoto(const QTemporaryDir& dir) {
    static const QString path = [&] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const quint32 v = random.generate();
                row[x] = qRgb(int(x * 255 / 4000 + (v & 31)) & 255,
                              int(y * 255 / 3000 + ((v >> 8) & 31)) & 255, int((v >> 16) & 255));
            }
        }
        const QString file = dir.filePath(QStringLiteral("photo.jpg"));
        image.save(file, "JPEG", 86);
        return file;
    }();
    return path;
}

// Two diaries of the same entries; in the second the newest entries each
// carry kPicturesEach photos (hard links to one photo of 5 MB, so that the
// disk holds it once).
struct Diaries {
    QTemporaryDir dir;
    QString plain = dir.filePath(QStringLiteral("plain"));
    QString pictured = dir.filePath(QStringLiteral("pictured"));
    Diaries() {
        const QString photo = FivePhoto(dir);
        for (const QString& folder : {plain, pictured}) {
            QDir().mkpath(folder);
            for (int i = 0; i < kEntries; ++i) {
                const QString stem =
                    QStringLiteral("2020%1").arg(100000000 + i, 10, 10, QChar(u'0'));
                QFile file(folder + u'/' + stem + QStringLiteral(".drf"));
                if (file.open(QIODevice::WriteOnly)) {
                    file.write("title\r\nbody\r\n");
                }
                if (folder == pictured && i >= kEntries - kWithPictures) {
                    const QString pictures = folder + u'/' + stem + QStringLiteral(".files");
                    QDir().mkpath(pictures);
                    for (int k = 0; k < kPicturesEach; ++k) {
                        const QString to = pictures + QStringLiteral("/photo%1.jpg").arg(k);
                        link(QFile::encodeName(photo).constData(),
                             QFile::encodeName(to).constData());
                    }
                }
            }
        }
    }
};

Diaries& TheDiaries() {
    static Diaries diaries;
    return diaries;
}

bool ShowPainted(QWidget& window) {
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!window.isVisible() && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QApplication::processEvents();
    return window.isVisible();
}

struct Hovered {
    explicit Hovered(const QString& folder)
        : store(folder), services{store, Settings()}, window(services) {
        ShowPainted(window);
    }
    void Hover() {
        emit window.Controls().picList->PointerMoved(QPointF(50, (move++ % 2) * 80 + 40),
                                                     Qt::NoButton);
    }
    EntryStore store;
    AppServices services;
    FrmMain window;
    int move = 0;
};

// Pointer moves over the list, batch after batch on the plain and the
// pictured diary in turn; medians per redraw in microseconds.
void PicturesHoverInTurns(benchmark::State& state) {
    Diaries& diaries = TheDiaries();
    std::array<std::unique_ptr<Hovered>, 2> windows = {std::make_unique<Hovered>(diaries.plain),
                                                       std::make_unique<Hovered>(diaries.pictured)};
    for (auto& w : windows) {
        for (int warm = 0; warm < 20; ++warm) {
            w->Hover();
        }
    }
    constexpr int kRounds = 31;
    constexpr int kBatch = 40;
    std::array<std::vector<double>, 2> times;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (size_t k = 0; k < 2; ++k) {
                const size_t i = (k + size_t(round)) % 2;
                const double t0 = Seconds();
                for (int b = 0; b < kBatch; ++b) {
                    windows[i]->Hover();
                }
                times[i].push_back((Seconds() - t0) / kBatch * 1e6);
            }
        }
    }
    if (windows[0]->window.Entries().Count() != kEntries ||
        windows[1]->window.Entries().Count() != kEntries) {
        state.SkipWithError("a list did not show its entries once each");
        return;
    }
    state.counters["us_plain"] = Median(times[0]);
    state.counters["us_pictures"] = Median(times[1]);
    state.counters["pictures_per_plain"] = Median(times[1]) / Median(times[0]);
}

// Waits until shown thumbnails of the strip are at least count, up to ten
// seconds; gives the seconds waited.
double WaitShown(PreviewPictures& strip, int count, double t0) {
    while (strip.ThumbnailsShown() < count && Seconds() - t0 < 10) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return Seconds() - t0;
}

// The preview strip of an entry with kPicturesEach photos of 5 MB: the
// first thumbnail and all of them made anew (an empty cache folder), all of
// them from the disk cache (a new strip), and from memory (the same strip
// shown the entry again). Milliseconds, medians of a few rounds.
void PreviewThumbnails(benchmark::State& state) {
    Diaries& diaries = TheDiaries();
    const QString entryFolder =
        diaries.pictured + QStringLiteral("/2020") +
        QStringLiteral("%1").arg(100000000 + kEntries - 1, 10, 10, QChar(u'0')) +
        QStringLiteral(".files");
    QStringList paths;
    for (int k = 0; k < kPicturesEach; ++k) {
        paths.append(entryFolder + QStringLiteral("/photo%1.jpg").arg(k));
    }
    std::vector<double> first;
    std::vector<double> all;
    std::vector<double> fromDisk;
    std::vector<double> fromMemory;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const QTemporaryDir cache;
            QWidget holder;
            holder.resize(600, PreviewPictures::kHeight);
            auto* strip = new PreviewPictures(&holder, cache.path());
            strip->resize(600, PreviewPictures::kHeight);
            holder.show();
            double t0 = Seconds();
            strip->ShowPictures(paths);
            first.push_back(WaitShown(*strip, 1, t0) * 1e3);
            all.push_back(WaitShown(*strip, kPicturesEach, t0) * 1e3);
            if (strip->ThumbnailsShown() != kPicturesEach) {
                state.SkipWithError("not every thumbnail came");
                return;
            }
            // The same entry again, another entry between: from memory.
            strip->ShowPictures({});
            t0 = Seconds();
            strip->ShowPictures(paths);
            fromMemory.push_back((Seconds() - t0) * 1e3);
            if (strip->ThumbnailsShown() != kPicturesEach) {
                state.SkipWithError("the thumbnails made were not kept");
                return;
            }
            // A new strip on the same cache: from the disk cache.
            auto* again = new PreviewPictures(&holder, cache.path());
            t0 = Seconds();
            again->ShowPictures(paths);
            fromDisk.push_back(WaitShown(*again, kPicturesEach, t0) * 1e3);
        }
    }
    state.counters["first_ms"] = Median(first);
    state.counters["all_ms"] = Median(all);
    state.counters["disk_cache_all_ms"] = Median(fromDisk);
    state.counters["memory_all_ms"] = Median(fromMemory);
    state.counters["photo_MB"] = double(QFileInfo(paths.first()).size()) / (1024.0 * 1024.0);
}

}  // namespace

BENCHMARK(PicturesHoverInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewThumbnails)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
