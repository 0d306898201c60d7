// The whole-diary search on a generated diary of 50,000 entries of about
// 1 KB, against grep -rlF of the same text (in CP932) over the same folder,
// and the time to the first screenful of matches.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <chrono>
#include <stop_token>
#include <string>

#include "bench/generated_diary.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"

extern char** environ;

namespace {

constexpr int kSearchEntries = 50000;
// Cards a tall window shows at once.
constexpr qsizetype kScreenful = 16;

QString Word(int which) {
    return QString::fromUtf16(which == 0 ? kRareWord : kAbsentWord);
}

// A search of the whole diary from nothing, as the command line's search
// does it: a fresh listing of the folder, then every entry looked at.
void SearchWhole(benchmark::State& state) {
    const QString folder = GeneratedSearchDiary(kSearchEntries);
    const EntryMatcher matcher(Word(int(state.range(0))));
    qsizetype matches = 0;
    for (auto _ : state) {
        EntryStore store(folder);
        const SearchSource source = SearchSourceOf(store, store.ReadListing());
        const SearchOutcome outcome = SearchEntries(source, matcher, {}, [](const QStringList&) {});
        matches = outcome.matches;
    }
    state.counters["matches"] = double(matches);
}

// A search from the search box: the main window holds the listing already
// (its change watch keeps it exact), and every entry is looked at.
void SearchListed(benchmark::State& state) {
    EntryStore store(GeneratedSearchDiary(kSearchEntries));
    const QStringList listing = store.ReadListing();
    const EntryMatcher matcher(Word(int(state.range(0))));
    qsizetype matches = 0;
    for (auto _ : state) {
        const SearchSource source = SearchSourceOf(store, listing);
        matches = SearchEntries(source, matcher, {}, [](const QStringList&) {}).matches;
    }
    state.counters["matches"] = double(matches);
}

// The search from the search box, timed until kScreenful matches have been
// handed over; it is then cancelled, as the next keystroke would.
void SearchFirstScreen(benchmark::State& state) {
    EntryStore store(GeneratedSearchDiary(kSearchEntries));
    const QStringList listing = store.ReadListing();
    const EntryMatcher matcher(Word(0));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto reached = start;
        std::stop_source stop;
        qsizetype matches = 0;
        const SearchSource source = SearchSourceOf(store, listing);
        SearchEntries(source, matcher, stop.get_token(), [&](const QStringList& names) {
            matches += names.size();
            if (matches >= kScreenful && !stop.stop_requested()) {
                reached = std::chrono::steady_clock::now();
                stop.request_stop();
            }
        });
        if (matches < kScreenful) {
            state.SkipWithError("fewer matches than a screenful");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(reached - start).count());
    }
}

// grep -rlF of the word in CP932 over the folder, its list of files written
// to a file (GNU grep stops at the first match when writing to /dev/null).
void GrepWhole(benchmark::State& state) {
    const QString folder = GeneratedSearchDiary(kSearchEntries);
    std::string pattern = EncodeCp932(Word(int(state.range(0)))).bytes.toStdString();
    std::string where = QFile::encodeName(folder).toStdString();
    const std::string out = QFile::encodeName(BenchOutputFolder()).toStdString() + "/grep.out";
    char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-rlF"), pattern.data(),
                    where.data(), nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // grep gives 1 when nothing matched.
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) > 1) {
            state.SkipWithError("grep failed");
            break;
        }
    }
}

}  // namespace

// Argument 0: a word in every 37th entry; 1: a word in none.
BENCHMARK(SearchWhole)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SearchListed)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GrepWhole)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SearchFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond);
