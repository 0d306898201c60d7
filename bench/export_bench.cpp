// The HTML export on generated diaries, against reading the same entry files
// once with cat.
#include <benchmark/benchmark.h>

#include <QFile>

#include "bench/cat_floor.h"
#include "bench/generated_diary.h"
#include "diary/store/entry_store.h"
#include "export/html_diary.h"

namespace {

// What the export dialog does once its OK button is pressed: its listing
// of the folder, then the page written.
void Export(benchmark::State& state) {
    EntryStore store(GeneratedDiary(int(state.range(0))));
    const QString page = BenchOutputFolder() + QStringLiteral("/mydiary.html");
    qint64 bytes = 0;
    for (auto _ : state) {
        const QStringList listing = store.ReadListing();
        const HtmlResult result = WriteHtmlDiary(store, page, QStringLiteral("日記帳"), listing);
        if (!result.ok || result.count != listing.size()) {
            state.SkipWithError("the page was not written");
            break;
        }
        bytes = QFile(page).size();
    }
    state.counters["page_MiB"] = double(bytes) / (1024.0 * 1024.0);
}

// cat of every entry file of the diary into one file (CatFloor).
void CatEntries(benchmark::State& state) {
    const CatFloor cat(GeneratedDiary(int(state.range(0))),
                       BenchOutputFolder() + QStringLiteral("/cat.out"));
    for (auto _ : state) {
        if (!RunChild(cat.Run()).Ok()) {
            state.SkipWithError("cat failed");
            break;
        }
    }
}

}  // namespace

BENCHMARK(Export)->Arg(512)->Arg(5000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
// The two compared with each other, repeated and the medians taken: on a
// shared machine single runs of either vary by half.
BENCHMARK(Export)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(CatEntries)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
