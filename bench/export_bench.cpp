// The HTML export on generated diaries, against reading the same entry files
// once with cat.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <string>
#include <vector>

#include "bench/generated_diary.h"
#include "diary/store/entry_store.h"
#include "export/html_diary.h"

extern char** environ;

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

// cat of every entry file of the diary into one file, one process. (To
// /dev/null cat reads and writes every file; to a file it copies with
// copy_file_range, as fast as the system copies.)
void CatEntries(benchmark::State& state) {
    const QString folder = GeneratedDiary(int(state.range(0)));
    EntryStore store(folder);
    std::vector<std::string> names;
    for (const QString& name : store.ReadListing()) {
        names.push_back(QFile::encodeName(name).toStdString());
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("cat"));
    for (std::string& name : names) {
        argv.push_back(name.data());
    }
    argv.push_back(nullptr);
    const std::string where = QFile::encodeName(folder).toStdString();
    const std::string out =
        QFile::encodeName(BenchOutputFolder() + QStringLiteral("/cat.out")).toStdString();

    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, where.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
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
