// The welcome screen's animation at its real pace: its wall time against
// the sum of its waits (4.72 s), and the processor time it takes meanwhile,
// which shows that it sleeps through its waits instead of spinning.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "intro/frm_introduction.h"
#include "shell/app_services.h"

namespace {

constexpr double kWaitsSeconds = 4.72;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void IntroAnimation(benchmark::State& state) {
    const QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("at.ini")));
    EntryStore store(dir.path());
    AppServices services{store, settings};
    double wall = 0;
    double cpu = 0;
    bool shown = true;
    for (auto _ : state) {
        FrmIntroduction intro(services, {});
        intro.setAttribute(Qt::WA_DeleteOnClose, false);
        intro.show();
        QApplication::processEvents();
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        intro.DrawIntro();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuBefore;
        shown = shown && intro.CmdCont()->isVisible();
    }
    if (!shown) {
        state.SkipWithError("the controls did not show at the end");
    }
    const double runs = double(state.iterations());
    state.counters["wall_s"] = wall / runs;
    // 1.0 when the show lasts exactly as long as its waits.
    state.counters["wall_over_waits"] = wall / (runs * kWaitsSeconds);
    // Near 0 when the waits sleep; a busy wait would give about 1.
    state.counters["cpu_over_wall"] = cpu / wall;
}

}  // namespace

BENCHMARK(IntroAnimation)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
