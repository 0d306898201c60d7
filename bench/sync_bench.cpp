// A diary that a sync tool shares: the same 50,000 entries with 10,000
// conflict copies and 100,000 versions in the history beside them, against
// the entries alone. The hover redraw and the start to the first painted
// window are timed on both in turns, so that the machine's load falls on
// both alike; their ratios are the figures.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/generated_diary.h"
#include "diary/listing/entry_list.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"

namespace {

constexpr int kEntries = 50000;
constexpr int kCopies = 10000;
constexpr int kVersionsPerEntry = 10;
constexpr int kVersionedEntries = 10000;  // 100,000 versions in all

SettingsStore& Settings() {
    static QTemporaryDir dir;
    static SettingsStore settings(dir.filePath(QStringLiteral("at.ini")));
    return settings;
}

void Die(const QByteArray& what) {
    std::fprintf(stderr, "cannot make %s\n", what.constData());
    std::exit(1);
}

// The generated diary's entries (hard links, no copies of their bytes),
// every fifth with a Syncthing conflict copy of its own text changed, and
// the history of the newest 10,000 with ten versions each (hard links too,
// as the history keeps them where it can).
QString SyncedDiary() {
    bool made = false;
    const QString folder = BenchFolder(QStringLiteral("synced-%1").arg(kEntries), &made);
    if (!made) {
        return folder;
    }
    const QString plain = GeneratedDiary(kEntries);
    const QByteArray from = QFile::encodeName(plain) + '/';
    const QByteArray to = QFile::encodeName(folder) + '/';
    QStringList names = QDir(plain).entryList({QStringLiteral("*.drf")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QByteArray raw = QFile::encodeName(name);
        if (link((from + raw).constData(), (to + raw).constData()) != 0) {
            Die(to + raw);
        }
    }
    for (int k = 0; k < kCopies; ++k) {
        const QByteArray raw = QFile::encodeName(names.at(qsizetype(k) * 5));
        const QByteArray copy = to + raw.chopped(4) + ".sync-conflict-20260101-120000-ABCDEFG.drf";
        QFile file(QFile::decodeName(copy));
        if (!file.open(QIODevice::WriteOnly) || file.write("copy\r\nother text\r\n") < 0) {
            Die(copy);
        }
    }
    const QByteArray history = to + ".penlark-history/";
    QDir().mkpath(QFile::decodeName(history));
    for (int k = 0; k < kVersionedEntries; ++k) {
        const QByteArray raw = QFile::encodeName(names.at(names.size() - 1 - k));
        const QByteArray entryFolder = history + raw + '/';
        QDir().mkpath(QFile::decodeName(entryFolder));
        for (int v = 0; v < kVersionsPerEntry; ++v) {
            const QByteArray version =
                entryFolder + QByteArray::number(20260101000000000LL + v) + "-abcd1234.drf";
            if (link((from + raw).constData(), version.constData()) != 0) {
                Die(version);
            }
        }
    }
    return folder;
}

class PaintSpy : public QObject {
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

bool ShowPainted(QWidget& window) {
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    PaintSpy spy;
    window.installEventFilter(&spy);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!spy.painted && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    window.removeEventFilter(&spy);
    return spy.painted;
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
// synced diary in turn; medians per redraw in microseconds.
void SyncedHoverInTurns(benchmark::State& state) {
    const std::array<QString, 2> folders = {GeneratedDiary(kEntries), SyncedDiary()};
    std::array<std::unique_ptr<Hovered>, 2> windows = {std::make_unique<Hovered>(folders[0]),
                                                       std::make_unique<Hovered>(folders[1])};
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
    state.counters["us_synced"] = Median(times[1]);
    state.counters["synced_per_plain"] = Median(times[1]) / Median(times[0]);
}

// From nothing to the first paint of the main window, without an index,
// on the plain and the synced diary in turn; medians in milliseconds.
void SyncedStartInTurns(benchmark::State& state) {
    const std::array<QString, 2> folders = {GeneratedDiary(kEntries), SyncedDiary()};
    constexpr int kRounds = 9;
    std::array<std::vector<double>, 2> times;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (size_t k = 0; k < 2; ++k) {
                const size_t i = (k + size_t(round)) % 2;
                const double t0 = Seconds();
                auto store = std::make_unique<EntryStore>(folders[i]);
                AppServices services{*store, Settings()};
                auto window = std::make_unique<FrmMain>(services);
                if (!ShowPainted(*window) || window->Entries().Count() != kEntries) {
                    state.SkipWithError("the window did not show its entries once each");
                    return;
                }
                times[i].push_back((Seconds() - t0) * 1e3);
                window.reset();
                store.reset();
                QApplication::processEvents();
            }
        }
    }
    state.counters["ms_plain"] = Median(times[0]);
    state.counters["ms_synced"] = Median(times[1]);
    state.counters["synced_per_plain"] = Median(times[1]) / Median(times[0]);
}

// Waits until the folder's last change lies far enough back for a listing
// index to be written of it (the store writes none of a folder changed in
// the last three seconds).
void WaitQuiet(const QString& folder) {
    struct stat st {};
    while (stat(QFile::encodeName(folder).constData(), &st) == 0 &&
           std::max(st.st_mtime, st.st_ctime) + 4 > time(nullptr)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The same start with each diary's listing index in place, as every start
// after the first finds it (the start-up figures of docs/benchmarks.md):
// the store made, the index taken on the early thread, the window built,
// shown and painted; medians in milliseconds.
void SyncedIndexedStartInTurns(benchmark::State& state) {
    const std::array<QString, 2> folders = {GeneratedDiary(kEntries), SyncedDiary()};
    QTemporaryDir indexes;
    for (const QString& folder : folders) {
        WaitQuiet(folder);
        EntryStore store(folder);  // writes its index as it goes
        store.UseListingIndex(indexes.path());
        EntryList list;
        store.ScanEntries(list);
    }
    constexpr int kRounds = 15;
    std::array<std::vector<double>, 2> times;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (size_t k = 0; k < 2; ++k) {
                const size_t i = (k + size_t(round)) % 2;
                const double t0 = Seconds();
                auto store = std::make_unique<EntryStore>(folders[i]);
                store->UseListingIndex(indexes.path());
                store->BeginFirstScan();
                AppServices services{*store, Settings()};
                auto window = std::make_unique<FrmMain>(services);
                if (!ShowPainted(*window) || window->Entries().Count() != kEntries) {
                    state.SkipWithError("the window did not show its entries once each");
                    return;
                }
                times[i].push_back((Seconds() - t0) * 1e3);
                if (!store->ListedFromIndex()) {
                    state.SkipWithError("a start did not take its names from the index");
                    return;
                }
                window.reset();
                store.reset();
                QApplication::processEvents();
            }
        }
    }
    state.counters["ms_plain"] = Median(times[0]);
    state.counters["ms_synced"] = Median(times[1]);
    state.counters["synced_per_plain"] = Median(times[1]) / Median(times[0]);
}

}  // namespace

BENCHMARK(SyncedHoverInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SyncedStartInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SyncedIndexedStartInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
