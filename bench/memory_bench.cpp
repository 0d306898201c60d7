// Resident memory of the program with a diary of n entries: a separate
// process opens the main window on the diary, moves the pointer over the
// list and reports its resident memory.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "bench/generated_diary.h"
#include "bench/memory_probe.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"

namespace {

// VmRSS and VmHWM of this process, in KiB.
struct Resident {
    // Stays -1 when the status file cannot be opened or lacks the line, so a missing figure is not
    // taken for zero.
    long now = -1;
    long peak = -1;
};

Resident ReadResident() {
    Resident r;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return r;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel writes a line such as "VmRSS:   51200 kB": mid(6) drops the tag, trimmed()
        // the padding, and the first word gives 51200.
        if (line.startsWith("VmRSS:")) {
            r.now = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
        if (line.startsWith("VmHWM:")) {
            r.peak = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return r;
}

// Starts this same executable again with the probe option, so that the figures belong to a fresh
// process and not to one that other benchmarks have already grown. RunMemoryProbe's one line on
// standard output is the only result; the time measured is that of the whole child run.
void ResidentMemory(benchmark::State& state) {
    const QString folder = GeneratedDiary(int(state.range(0)));
    QByteArray output;
    for (auto _ : state) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("%1%2").arg(QLatin1String(kMemoryProbeOption), folder)});
        if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
            state.SkipWithError("the memory probe failed");
            return;
        }
        output = probe.readAllStandardOutput();
    }
    long rss = -1, peak = -1;
    int entries = -1;
    // Empty or foreign output fills fewer than three fields. The entry count must match too, or
    // the figures would be for a list that does not hold the whole diary.
    if (std::sscanf(output.constData(), "rss_kib=%ld peak_kib=%ld entries=%d", &rss, &peak,
                    &entries) != 3 ||
        entries != int(state.range(0))) {
        state.SkipWithError("the memory probe gave no figures");
        return;
    }
    state.counters["rss_MiB"] = double(rss) / 1024.0;
    state.counters["peak_MiB"] = double(peak) / 1024.0;
}

}  // namespace

// The locals are destroyed in reverse: the window goes before the services, store and settings it
// uses, and the application goes last.
int RunMemoryProbe(int argc, char** argv, const QString& folder) {
    QApplication app(argc, argv);
    SetupApplicationForBench(app);
    QTemporaryDir settingsDir;
    SettingsStore settings(settingsDir.filePath(QStringLiteral("at.ini")));
    EntryStore store(folder);
    AppServices services{store, settings};
    auto window = std::make_unique<FrmMain>(services);
    // The unique_ptr owns the window; deletion on close would free it a second time.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QElapsedTimer waited;
    waited.start();
    while (!window->isVisible() && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // A little use: the pointer over the list, the list scrolled.
    DrawingSurface* picList = window->Controls().picList;
    // The heights run 10, 90, 170, 250, 330 and start over, ten passes in all.
    for (int move = 0; move < 50; ++move) {
        emit picList->PointerMoved(QPointF(50, (move % 5) * 80 + 10), Qt::NoButton);
    }
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const Resident r = ReadResident();
    // Goes to stderr because ResidentMemory parses standard output from its first character. These
    // figures are bytes, not KiB.
    if (qEnvironmentVariableIsSet("PENLARK_BENCH_HEAP")) {
        const struct mallinfo2 m = mallinfo2();
        std::fprintf(stderr, "heap arena %zu in use %zu free %zu mmapped %zu\n", m.arena,
                     m.uordblks, m.fordblks, m.hblkhd);
    }
    std::printf("rss_kib=%ld peak_kib=%ld entries=%d\n", r.now, r.peak, window->Entries().Count());
    std::fflush(stdout);
    return 0;
}

// The empty diary gives the base cost of the program, to be subtracted from the other two.
BENCHMARK(ResidentMemory)
    ->Arg(0)
    ->Arg(50000)
    ->Arg(200000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
