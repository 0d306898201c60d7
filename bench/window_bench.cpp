// The main window on generated diaries: the whole list redraw of one pointer
// move over the list, the same redraw the way it was done before cards were
// kept (every card drawn and measured anew, the whole list repainted), and
// the start to the first painted window within this process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_sizes.h"
#include "bench/generated_diary.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "main_window/entry_card.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"

namespace {

// Settings of their own, so that nothing of the user's is read or written.
SettingsStore& BenchSettings() {
    static QTemporaryDir dir;
    static SettingsStore settings(dir.filePath(QStringLiteral("at.ini")));
    return settings;
}

// Notes the first paint event a widget receives.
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

// Shows a window the benchmark owns and waits (up to ten seconds) for its
// first paint; gives whether it came.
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

// One pointer move over the list, as the list's PointerMoved signal reports
// it: hotIndex moves between the first two rows, and RedrawEntryList runs
// whole (scan, cards, refresh).
void HoverRedraw(benchmark::State& state, EntryStore::ScanMode mode) {
    EntryStore store(GeneratedDiary(int(state.range(0))));
    store.SetScanMode(mode);
    AppServices services{store, BenchSettings()};
    FrmMain window(services);
    ShowPainted(window);
    DrawingSurface* picList = window.Controls().picList;
    int move = 0;
    // The first moves lay out and cache the fonts' glyphs.
    for (int warm = 0; warm < 20; ++warm) {
        emit picList->PointerMoved(QPointF(50, (move++ % 2) * 80 + 40), Qt::NoButton);
    }
    for (auto _ : state) {
        const double y = (move++ % 2) * 80 + 40;
        emit picList->PointerMoved(QPointF(50, y), Qt::NoButton);
    }
    if (window.State().hotIndex < 0 || window.Entries().Count() != int(state.range(0))) {
        state.SkipWithError("the list did not redraw as expected");
    }
    state.counters["entries"] = double(window.Entries().Count());
}

void Hover(benchmark::State& state) {
    HoverRedraw(state, EntryStore::ScanMode::Watched);
}

// The hover redraw as it was done before the list kept its cards: picList
// cleared, the scan, every visible card drawn with each of its texts
// measured beginning by beginning (or, with cuts, its cuts remembered), the
// whole list repainted. Its own store and list on the same diary, so that
// the window's are left alone.
void HoverEveryCard(benchmark::State& state, CutLengths* cuts) {
    const QString folder = GeneratedDiary(int(state.range(0)));
    EntryStore store(folder);
    AppServices services{store, BenchSettings()};
    FrmMain window(services);
    ShowPainted(window);
    DrawingSurface& list = *window.Controls().picList;
    EntryStore ownStore(folder);
    EntryList entries;
    int move = 0;
    auto redraw = [&] {
        const int hot = move++ % 2;
        list.ClearSurface();
        const int count = ownStore.ScanEntries(entries);
        for (int i = 0; i <= window.State().rowsPerPage; ++i) {
            if (i < count) {
                DrawEntryCard(list, 0, i * kCardPitch, entries.TitleAt(i), entries.DateAt(i),
                              QStringLiteral("なし"), i == hot, cuts);
            }
        }
        list.RefreshSurface();
    };
    for (int warm = 0; warm < 20; ++warm) {
        redraw();
    }
    for (auto _ : state) {
        redraw();
    }
    if (entries.Count() != int(state.range(0))) {
        state.SkipWithError("the list did not redraw as expected");
    }
    state.counters["entries"] = double(entries.Count());
}

void HoverToday(benchmark::State& state) {
    HoverEveryCard(state, nullptr);
}

void HoverEveryCardCutsKept(benchmark::State& state) {
    CutLengths cuts;
    HoverEveryCard(state, &cuts);
}

void HoverStraight(benchmark::State& state) {
    HoverRedraw(state, EntryStore::ScanMode::FullRescan);
}

// A window open on a diary, its list hovered row after row; and the same
// list redrawn the way it was before cards were kept.
class HoveredWindow {
  public:
    explicit HoveredWindow(int entries)
        : folder_(GeneratedDiary(entries)),
          store_(folder_),
          services_{store_, BenchSettings()},
          window_(services_),
          ownStore_(folder_) {
        ShowPainted(window_);
        ownStore_.ScanEntries(ownList_);
        for (int warm = 0; warm < 20; ++warm) {
            Hover();
            RedrawToday();
        }
    }
    bool Exact(int entries) const {
        return window_.Entries().Count() == entries && ownList_.Count() == entries;
    }
    // One pointer move: hotIndex goes to the other of the first two rows.
    void Hover() {
        emit window_.Controls().picList->PointerMoved(QPointF(50, (move_++ % 2) * 80 + 40),
                                                      Qt::NoButton);
    }
    // The redraw of before: cleared, scanned, every card measured and drawn
    // anew, the whole list repainted.
    void RedrawToday() {
        DrawingSurface& list = *window_.Controls().picList;
        const int hot = move_++ % 2;
        list.ClearSurface();
        const int count = ownStore_.ScanEntries(ownList_);
        for (int i = 0; i <= window_.State().rowsPerPage && i < count; ++i) {
            DrawEntryCard(list, 0, i * kCardPitch, ownList_.TitleAt(i), ownList_.DateAt(i),
                          QStringLiteral("なし"), i == hot);
        }
        list.RefreshSurface();
    }

  private:
    QString folder_;
    EntryStore store_;
    AppServices services_;
    FrmMain window_;
    EntryStore ownStore_;
    EntryList ownList_;
    int move_ = 0;
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double MonotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The hover redraws the goals compare, in turns: windows on diaries of 512,
// 50,000 and 200,000 entries, hovered now and the way it was before, batch
// after batch in rotating order, so that whatever else the machine does
// meanwhile falls on all of them alike. Counters give the medians per
// redraw, in microseconds of real and of processor time.
void HoverInTurns(benchmark::State& state) {
    const int sizes[] = {512, 50000, 200000};
    std::vector<std::unique_ptr<HoveredWindow>> windows;
    for (const int size : sizes) {
        windows.push_back(std::make_unique<HoveredWindow>(size));
    }
    constexpr int kRounds = 31;
    constexpr int kBatch = 40;
    const size_t n = std::size(sizes);
    std::vector<std::vector<double>> real(n), cpu(n), todayCpu(n);
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (size_t k = 0; k < n; ++k) {
                const size_t i = (k + size_t(round)) % n;
                HoveredWindow& w = *windows[i];
                double t0 = MonotonicSeconds();
                double c0 = ThreadCpuSeconds();
                for (int b = 0; b < kBatch; ++b) {
                    w.Hover();
                }
                real[i].push_back((MonotonicSeconds() - t0) / kBatch * 1e6);
                cpu[i].push_back((ThreadCpuSeconds() - c0) / kBatch * 1e6);
                c0 = ThreadCpuSeconds();
                for (int b = 0; b < kBatch; ++b) {
                    w.RedrawToday();
                }
                todayCpu[i].push_back((ThreadCpuSeconds() - c0) / kBatch * 1e6);
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (!windows[i]->Exact(sizes[i])) {
            state.SkipWithError("a list did not hold its diary");
            return;
        }
        const std::string size = std::to_string(sizes[i]);
        state.counters["us_" + size] = MedianOf(real[i]);
        state.counters["cpu_us_" + size] = MedianOf(cpu[i]);
        state.counters["today_cpu_us_" + size] = MedianOf(todayCpu[i]);
    }
}

// From nothing to the first paint of the main window on a diary, within
// this process: the store made, the window built (its first scan, without
// an index, included), shown and painted. The start from outside, with
// everything the program does before, is StartToFirstPaintOutside.
void StartToFirstPaint(benchmark::State& state) {
    const QString folder = GeneratedDiary(int(state.range(0)));
    for (auto _ : state) {
        auto store = std::make_unique<EntryStore>(folder);
        AppServices services{*store, BenchSettings()};
        auto window = std::make_unique<FrmMain>(services);
        const bool painted = ShowPainted(*window);
        state.PauseTiming();
        if (!painted) {
            state.SkipWithError("the window was never painted");
        }
        window.reset();
        store.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

}  // namespace

// Repeated, and the median taken: the goal compares two of these.
BENCHMARK(Hover)
    ->Apply(EntrySizes)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(HoverInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HoverToday)
    ->Arg(512)
    ->Arg(200000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(HoverEveryCardCutsKept)
    ->Arg(512)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(HoverStraight)->Apply(EntrySizes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StartToFirstPaint)
    ->Arg(0)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(200000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
