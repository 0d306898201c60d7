// ScanEntries on generated diaries: with the change watch (an unchanged
// folder, and a folder with one rewritten entry) and the straight scan that
// reads the whole folder every time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <QFile>

#include "bench_sizes.h"
#include "diary/entry_store.h"
#include "generated_diary.h"

namespace {

void ScanUnchanged(benchmark::State& state) {
    EntryStore store(GeneratedDiary(int(state.range(0))));
    EntryList list;
    store.ScanEntries(list);
    if (!store.LastScanWatched()) {
        state.SkipWithError("no change watch on this folder");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.ScanEntries(list));
    }
    state.counters["entries"] = double(list.count);
}

void ScanStraight(benchmark::State& state) {
    EntryStore store(GeneratedDiary(int(state.range(0))));
    store.SetScanMode(EntryStore::ScanMode::FullRescan);
    EntryList list;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.ScanEntries(list));
    }
    state.counters["entries"] = double(list.count);
}

// One entry's title rewritten in place by another program between scans:
// the scan reads that file and fills the list anew.
void ScanAfterOneRewrite(benchmark::State& state) {
    const QString folder = GeneratedDiary(int(state.range(0)));
    EntryStore store(folder);
    EntryList list;
    store.ScanEntries(list);
    const QByteArray path = QFile::encodeName(store.FolderPrefix() + list.NameAt(list.count / 2));
    QByteArray original;
    {
        QFile file(QFile::decodeName(path));
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read an entry");
            return;
        }
        original = file.readAll();
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = open(path.constData(), O_WRONLY | O_CLOEXEC);
        const char mark = char('0' + round++ % 10);
        const bool written = fd >= 0 && pwrite(fd, &mark, 1, 0) == 1;
        if (fd >= 0)
            close(fd);
        state.ResumeTiming();
        if (!written) {
            state.SkipWithError("cannot rewrite an entry");
            break;
        }
        benchmark::DoNotOptimize(store.ScanEntries(list));
    }
    QFile file(QFile::decodeName(path));
    if (file.open(QIODevice::WriteOnly))
        file.write(original);
}

}  // namespace

BENCHMARK(ScanUnchanged)->Apply(EntrySizes)->UseRealTime();
BENCHMARK(ScanStraight)->Apply(EntrySizes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ScanAfterOneRewrite)->Apply(EntrySizes)->UseRealTime();
