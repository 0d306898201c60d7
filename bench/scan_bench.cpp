// ScanEntries on generated diaries: with the change watch (an unchanged
// folder, and a folder with one rewritten entry), the straight scan that
// reads the whole folder every time, and the whole diary read with every
// title; and unchanged folders whose entries are
// links, or that hold a link whose name is not UTF-8.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <QStringList>

#include "bench/bench_sizes.h"
#include "bench/generated_diary.h"
#include "diary/store/entry_store.h"

namespace {

// Every entry a link to the file of the same name in the generated diary of
// the same size.
QString LinkedDiary(int entries) {
    bool made = false;
    const QString folder = BenchFolder(QStringLiteral("linked-%1").arg(entries), &made);
    if (made) {
        const QString target = GeneratedDiary(entries);
        EntryStore store(target);
        for (const QString& name : store.ReadListing()) {
            symlink(QFile::encodeName(target + QLatin1Char('/') + name).constData(),
                    QFile::encodeName(folder + QLatin1Char('/') + name).constData());
        }
    }
    return folder;
}

// The generated diary's entries (as hard links, so that nothing is copied),
// and one link whose name is not UTF-8.
QString OddLinkDiary(int entries) {
    bool made = false;
    const QString folder = BenchFolder(QStringLiteral("odd-link-%1").arg(entries), &made);
    if (made) {
        const QString source = GeneratedDiary(entries);
        EntryStore store(source);
        const QStringList names = store.ReadListing();
        for (const QString& name : names) {
            link(QFile::encodeName(source + QLatin1Char('/') + name).constData(),
                 QFile::encodeName(folder + QLatin1Char('/') + name).constData());
        }
        symlink(QFile::encodeName(source + QLatin1Char('/') + names.value(0)).constData(),
                (QFile::encodeName(folder) + "/\xFF\xFE.drf").constData());
    }
    return folder;
}

void ScanUnchangedIn(benchmark::State& state, const QString& folder) {
    EntryStore store(folder);
    EntryList list;
    store.ScanEntries(list);
    if (!store.LastScanWatched()) {
        state.SkipWithError("no change watch on this folder");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.ScanEntries(list));
    }
    state.counters["entries"] = double(list.Count());
}

void ScanUnchanged(benchmark::State& state) {
    ScanUnchangedIn(state, GeneratedDiary(int(state.range(0))));
}

void ScanUnchangedLinks(benchmark::State& state) {
    ScanUnchangedIn(state, LinkedDiary(int(state.range(0))));
}

void ScanUnchangedOddLink(benchmark::State& state) {
    const QString folder = OddLinkDiary(int(state.range(0)));
    ScanUnchangedIn(state, folder);
    // The temporary folder cannot remove a name that is not UTF-8 itself.
    unlink((QFile::encodeName(folder) + "/\xFF\xFE.drf").constData());
}

void ScanStraight(benchmark::State& state) {
    EntryStore store(GeneratedDiary(int(state.range(0))));
    store.SetScanMode(EntryStore::ScanMode::FullRescan);
    EntryList list;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.ScanEntries(list));
    }
    state.counters["entries"] = double(list.Count());
}

// The whole diary read: the straight scan, then every title, as every scan
// did before the watch and before titles were read as they are shown.
void ScanStraightTitles(benchmark::State& state) {
    EntryStore store(GeneratedDiary(int(state.range(0))));
    store.SetScanMode(EntryStore::ScanMode::FullRescan);
    EntryList list;
    for (auto _ : state) {
        store.ScanEntries(list);
        for (int i = 0; i < list.Count(); ++i) {
            benchmark::DoNotOptimize(list.TitleAt(i));
        }
    }
    state.counters["entries"] = double(list.Count());
}

// One entry's title rewritten in place by another program between scans:
// the scan reads that file and fills the list anew.
void ScanAfterOneRewrite(benchmark::State& state) {
    const QString folder = GeneratedDiary(int(state.range(0)));
    EntryStore store(folder);
    EntryList list;
    store.ScanEntries(list);
    const QByteArray path = QFile::encodeName(store.FolderPrefix() + list.NameAt(list.Count() / 2));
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
        if (fd >= 0) {
            close(fd);
        }
        state.ResumeTiming();
        if (!written) {
            state.SkipWithError("cannot rewrite an entry");
            break;
        }
        benchmark::DoNotOptimize(store.ScanEntries(list));
    }
    QFile file(QFile::decodeName(path));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(original);
    }
}

}  // namespace

BENCHMARK(ScanUnchanged)->Apply(EntrySizes)->UseRealTime();
BENCHMARK(ScanUnchangedLinks)->Arg(10000)->UseRealTime();
BENCHMARK(ScanUnchangedOddLink)->Arg(50000)->UseRealTime();
BENCHMARK(ScanStraight)->Apply(EntrySizes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ScanStraightTitles)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ScanAfterOneRewrite)->Apply(EntrySizes)->UseRealTime();
