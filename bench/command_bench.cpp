// The command line as a user runs it: the built `penlark` started as a
// process of its own on generated diaries, against the floors of this
// machine for the same work (bench/floors.cpp, and cat). The programs take
// turns, round after round and in a changing order, so that whatever else
// the machine does falls on all of them alike; the medians are compared.
// Each benchmark runs once; its counters are the medians in milliseconds
// (name_ms) and, where measured, the largest resident set of a program
// (name_peak_MiB).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_programs.h"
#include "bench/cat_floor.h"
#include "bench/child_process.h"
#include "bench/generated_diary.h"
#include "diary/text/cp932.h"

namespace {

constexpr int kDiaryEntries = 200000;
constexpr int kExportEntries = 50000;

struct Contender {
    std::string name;
    ChildRun run;
    std::function<void()> after;  // after each run, untimed
    std::string peakReport;       // where penlark_peak tells the peak; empty: not measured
};

std::string Path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string OutputFile(const std::string& name) {
    return Path(BenchOutputFolder()) + "/command-" + name;
}

std::string FirstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string ReadText(const std::string& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A home of its own for the command line's settings and cache, kept for
// the whole run, as a user's would be.
const std::vector<std::string>& CommandEnvironment() {
    static const std::vector<std::string> env = [] {
        const QString home = BenchFolder(QStringLiteral("command-home"));
        QDir().mkpath(home + QStringLiteral("/config"));
        QDir().mkpath(home + QStringLiteral("/cache"));
        return std::vector<std::string>{
            "PATH=/usr/bin:/bin",
            "LANG=C.UTF-8",
            "HOME=" + Path(home),
            "XDG_CONFIG_HOME=" + Path(home + QStringLiteral("/config")),
            "XDG_CACHE_HOME=" + Path(home + QStringLiteral("/cache")),
        };
    }();
    return env;
}

// penlark on the diary folder with the command's arguments, its output to
// a file of the contender's name.
Contender Penlark(const std::string& name, const QString& diary,
                  const std::vector<std::string>& args) {
    Contender c{name, {}, {}, {}};
    c.run.argv = {PenlarkProgram().toStdString(), "--diary", Path(diary)};
    c.run.argv.insert(c.run.argv.end(), args.begin(), args.end());
    c.run.env = CommandEnvironment();
    c.run.output = OutputFile(name + ".out");
    c.run.errors = OutputFile(name + ".err");
    return c;
}

Contender Floors(const std::string& name, const std::vector<std::string>& args) {
    Contender c{name, {}, {}, {}};
    c.run.argv = {FloorsProgram().toStdString()};
    c.run.argv.insert(c.run.argv.end(), args.begin(), args.end());
    c.run.env = CommandEnvironment();
    c.run.output = OutputFile(name + ".out");
    c.run.errors = OutputFile(name + ".err");
    return c;
}

// The contender run through penlark_peak, which tells its peak memory.
Contender WithPeak(Contender c) {
    c.peakReport = OutputFile(c.name + ".peak");
    c.run.argv.insert(c.run.argv.begin(), {PeakProgram().toStdString(), c.peakReport});
    return c;
}

// The peak penlark_peak told, in MiB; 0 when it told none.
double ReportedPeak(const std::string& report) {
    long kib = 0;
    return std::sscanf(FirstLine(report).c_str(), "maxrss_kib=%ld", &kib) == 1 ? double(kib) / 1024
                                                                               : 0;
}

// Runs every contender once per round, after a first round that warms the
// caches; false (and the benchmark skipped with the reason) when one failed.
bool InTurns(benchmark::State& state, std::vector<Contender>& contenders, int rounds,
             bool warmUp = true) {
    const size_t n = contenders.size();
    std::vector<std::vector<double>> ms(n);
    std::vector<double> peak(n, 0);
    for (int round = warmUp ? -1 : 0; round < rounds; ++round) {
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (k + size_t(std::max(round, 0))) % n;
            Contender& c = contenders[i];
            const ChildResult result = RunChild(c.run);
            if (c.after) {
                c.after();
            }
            if (!result.Ok()) {
                const std::string why = c.name + " failed (" + std::to_string(result.exitStatus) +
                                        "): " + FirstLine(c.run.errors);
                state.SkipWithError(why.c_str());
                return false;
            }
            if (round >= 0) {
                ms[i].push_back(result.seconds * 1e3);
                if (!c.peakReport.empty()) {
                    peak[i] = std::max(peak[i], ReportedPeak(c.peakReport));
                }
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        state.counters[contenders[i].name + "_ms"] = Median(ms[i]);
        if (!contenders[i].peakReport.empty()) {
            state.counters[contenders[i].name + "_peak_MiB"] = peak[i];
        }
    }
    return true;
}

// The entry files of a folder, by readdir.
std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.ends_with(".drf")) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// The first yyyyMMddHHmmss.drf the text names; empty when none.
std::string EntryNameIn(const std::string& text) {
    for (size_t at = text.find(".drf"); at != std::string::npos; at = text.find(".drf", at + 1)) {
        if (at >= 14 &&
            std::all_of(text.begin() + long(at - 14), text.begin() + long(at),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            return text.substr(at - 14, 18);
        }
    }
    return {};
}

void CommandListJson(benchmark::State& state) {
    const QString diary = GeneratedDiary(int(state.range(0)));
    for (auto _ : state) {
        std::vector<Contender> contenders = {
            Penlark("list", diary, {"list", "--json"}),
            Floors("floor", {"read", Path(diary)}),
        };
        InTurns(state, contenders, 5);
    }
}

// 1 KB of text as standard input gives it: everyday lines in UTF-8.
std::string NewEntryInput() {
    const std::string file = OutputFile("new-input.txt");
    const char* const lines[] = {
        "朝は六時に起きて、窓を開けて外の空気を入れた。まだ少し肌寒い。\n",
        "昼休みに同僚と新しくできた定食屋に行ってみた。味噌汁がおいしい。\n",
        "帰りにスーパーで野菜と牛乳とパンを買った。レジが長い列だった。\n",
        "寝る前に少しだけ日記を書く。今日も一日おつかれさま。\n",
    };
    std::string text;
    for (size_t line = 0; text.size() < 1024; ++line) {
        text += lines[line % std::size(lines)];
    }
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// A new entry from standard input: into an empty diary, into the diary of
// 200,000 entries, and the durable write of the same bytes. Each new entry
// is removed again after its run.
void CommandNew(benchmark::State& state) {
    const std::string input = NewEntryInput();
    const std::string empty = Path(BenchFolder(QStringLiteral("new-empty")));
    const std::string full = Path(GeneratedDiary(kDiaryEntries));
    const std::string floorFolder = Path(BenchFolder(QStringLiteral("new-floor")));
    std::vector<std::string> before = EntryNames(full);
    const std::string newest =
        before.empty() ? std::string() : *std::max_element(before.begin(), before.end());
    before.clear();
    for (auto _ : state) {
        std::vector<Contender> contenders = {
            Penlark("empty", QFile::decodeName(empty.c_str()), {"new"}),
            Penlark("full", QFile::decodeName(full.c_str()), {"new"}),
            Floors("floor", {"durable", floorFolder, "20261231000000.drf"}),
        };
        contenders[0].after = [&] {
            for (const std::string& name : EntryNames(empty)) {
                unlink((empty + "/" + name).c_str());
            }
        };
        contenders[1].after = [&, out = contenders[1].run.output] {
            if (const std::string name = EntryNameIn(ReadText(out)); !name.empty()) {
                unlink((full + "/" + name).c_str());
            }
        };
        contenders[2].after = [&] { unlink((floorFolder + "/20261231000000.drf").c_str()); };
        for (Contender& c : contenders) {
            c.run.input = input;
        }
        InTurns(state, contenders, 15);
    }
    // Whatever was not told by name: every entry newer than the generated ones.
    for (const std::string& name : EntryNames(full)) {
        if (name > newest) {
            unlink((full + "/" + name).c_str());
        }
    }
    state.counters["input_bytes"] = double(QFile(QFile::decodeName(input.c_str())).size());
}

const char* const kFormats[] = {"html", "web", "markdown", "text", "json"};

std::vector<Contender> Exports(const QString& diary) {
    std::vector<Contender> contenders;
    for (const char* format : kFormats) {
        contenders.push_back(Penlark(
            format, diary,
            {"export", "--format", format, "-o", OutputFile(std::string("export.") + format)}));
    }
    return contenders;
}

// Every export format of 50,000 entries of about 1 KB (the search's
// diary) to a file, against cat of the entry files into one file.
void CommandExport(benchmark::State& state) {
    const QString diary = GeneratedSearchDiary(int(state.range(0)));
    for (auto _ : state) {
        std::vector<Contender> contenders = Exports(diary);
        const CatFloor cat(diary, QString::fromStdString(OutputFile("cat.out")));
        contenders.push_back({"cat", cat.Run(), {}, {}});
        InTurns(state, contenders, 5);
    }
}

// The largest resident set of each export of the generated diary (at
// 50,000 and 200,000: whether it grows with the diary); one run each (its
// time includes the start of penlark_peak).
void CommandExportMemory(benchmark::State& state) {
    const QString diary = GeneratedDiary(int(state.range(0)));
    for (auto _ : state) {
        std::vector<Contender> contenders = Exports(diary);
        for (Contender& c : contenders) {
            c = WithPeak(std::move(c));
        }
        InTurns(state, contenders, 1, false);
    }
}

// penlark search against every entry file read in parallel and searched
// with memmem for the word's CP932 bytes. Second argument 1: the search's
// own diary (entries of about 1 KB, 紅葉狩り in every 37th); 0: the
// generated diary of that size, and 旅行の準備 (the title of every 10th).
void CommandSearch(benchmark::State& state) {
    const bool longEntries = state.range(1) == 1;
    const int entries = int(state.range(0));
    const QString diary = longEntries ? GeneratedSearchDiary(entries) : GeneratedDiary(entries);
    const QString word = longEntries ? QString::fromUtf16(kRareWord) : QStringLiteral("旅行の準備");
    for (auto _ : state) {
        std::vector<Contender> contenders = {
            Penlark("search", diary, {"search", word.toStdString()}),
            Floors("floor", {"search", Path(diary), EncodeCp932(word).bytes.toStdString()}),
        };
        InTurns(state, contenders, 7);
    }
}

// A search of a diary of one entry, against list of it: what a search
// costs beyond starting the program.
void CommandSearchOneEntry(benchmark::State& state) {
    const QString diary = GeneratedSearchDiary(1);
    for (auto _ : state) {
        std::vector<Contender> contenders = {
            Penlark("search", diary, {"search", QString::fromUtf16(kRareWord).toStdString()}),
            Penlark("list", diary, {"list"}),
        };
        InTurns(state, contenders, 21);
    }
}

// stats and tags of entries of about 1 KB against cat of the entry files
// into one file (through find: one cat's command line cannot name them all): the first time (each
// run with an empty cache of its own, so every entry is read and counted) and once counted (the
// kept counts beside the listing index, every file's state looked at).
void CommandCounts(benchmark::State& state) {
    const QString diary = GeneratedSearchDiary(int(state.range(0)));
    const QString freshCache = BenchFolder(QStringLiteral("counts-first-cache"));
    for (auto _ : state) {
        std::vector<Contender> contenders = {
            Penlark("stats_first", diary, {"stats"}),
            Penlark("tags_first", diary, {"tags"}),
            Penlark("stats", diary, {"stats"}),
            Penlark("tags", diary, {"tags"}),
        };
        for (Contender* first : {&contenders[0], &contenders[1]}) {
            for (std::string& entry : first->run.env) {
                if (entry.starts_with("XDG_CACHE_HOME=")) {
                    entry = "XDG_CACHE_HOME=" + Path(freshCache);
                }
            }
            first->after = [freshCache] {
                QDir(freshCache + QStringLiteral("/penlark")).removeRecursively();
            };
        }
        // 200,000 names are more than one command line holds: find hands
        // them to cat in as few runs as the system's limit allows.
        ChildRun cat;
        cat.argv = {"find", ".", "-maxdepth", "1", "-name", "*.drf", "-exec", "cat", "{}", "+"};
        cat.folder = Path(diary);
        cat.output = OutputFile("counts-cat.out");
        contenders.push_back({"cat", cat, {}, {}});
        InTurns(state, contenders, 5);
    }
}

}  // namespace

BENCHMARK(CommandCounts)
    ->Arg(kDiaryEntries)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(CommandListJson)
    ->Arg(kDiaryEntries)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(CommandNew)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(CommandExport)
    ->Arg(kExportEntries)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(CommandExportMemory)
    ->Arg(kExportEntries)
    ->Arg(kDiaryEntries)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(CommandSearch)
    ->Args({kExportEntries, 1})
    ->Args({kExportEntries, 0})
    ->Args({kDiaryEntries, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(CommandSearchOneEntry)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
