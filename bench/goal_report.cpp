/*
 * Keeps one result per benchmark and, once all have run, prints them against performance goals.
 * ReportRuns fills results_ with seconds and counters under a name of the form function/arguments,
 * and Finalize looks them up by the same names written as literals. A benchmark that was not run,
 * failed or was renamed simply has no result, and its rows say so without counting as a missed
 * goal. The lambdas in Finalize each turn one kind of comparison into a row, and clear goalsMet_
 * when a measured value misses its goal.
 */
#include "bench/goal_report.h"

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

namespace {

// Takes the first "model name" line, as the file repeats it for each processor. When the file
// cannot be opened, the loop ends at once and the fallback is returned.
std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            // Two characters are skipped: the colon and the space after it.
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown CPU";
}

// Takes seconds and picks the unit by size, with three significant digits: 0.25 gives "0.25 s",
// 0.05 gives "50 ms" and 0.00005 gives 50 microseconds. Callers holding milliseconds or
// microseconds have to convert first.
std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1e-1) {
        std::snprintf(text, sizeof text, "%.3g s", seconds);
    } else if (seconds >= 1e-4) {
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.3g µs", seconds * 1e6);
    }
    return text;
}

}  // namespace

void GoalReporter::ReportRuns(const std::vector<Run>& runs) {
    // The base class still prints its usual console lines; the rest only collects.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        // With repetitions, the median stands for the benchmark.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Mean, standard deviation and the other aggregates would otherwise overwrite the median
        // under the same name.
        if (run.run_type == Run::RT_Aggregate && !median) {
            continue;
        }
        // Built from two parts of the run's name only, so suffixes such as the one for real time
        // or repetitions do not get into the key. Without arguments the slash stays at the end, as
        // in "DrawFillBox/"; a named argument gives "DrawCard/hot:0".
        const std::string name = run.run_name.function_name + "/" + run.run_name.args;
        // Of repeated runs the first is kept as a stand-by and the later ones are passed over. The
        // median is exempt from this test, so it replaces the stand-by when it comes.
        if (!median && run.repetitions > 1 && results_.count(name)) {
            continue;
        }
        Result result;
        // The library gives the time per iteration in the benchmark's own unit. Dividing by the
        // units in a second makes all results comparable: 2.5 in milliseconds becomes 2.5 / 1000 =
        // 0.0025 s.
        result.seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        result.cpuSeconds =
            run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [key, counter] : run.counters) {
            result.counters[key] = counter.value;
        }
        results_[name] = result;
    }
}

// The pointer leads into results_, which the reporter owns; null means that no usable run was
// recorded. Every use in Finalize has to test for it, as a filtered run leaves many names out.
const GoalReporter::Result* GoalReporter::Find(const std::string& name) const {
    const auto found = results_.find(name);
    return found == results_.end() ? nullptr : &found->second;
}

// The whole report is gathered in one string stream and written out at the end. It has to come
// after the last ReportRuns, because it reads results_ only once.
void GoalReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostringstream out;
    out << "\nPerformance goals, measured in this run (" << sysconf(_SC_NPROCESSORS_ONLN) << " × "
        << CpuModel() << ")\n\n";
    // One buffer shared by all the row lambdas through their captures, so each row must go to out
    // before the next is formatted. snprintf cuts a row that would not fit.
    char row[256];
    std::snprintf(row, sizeof row, "| %-40s | %14s | %10s | %-12s |\n", "measure", "value", "goal",
                  "result");
    out << row;
    // Each run of dashes is its column's width plus the two spaces around it: 42 for the column of
    // 40. Widths changed in the header have to be changed here and in the row format too.
    out << "|" << std::string(42, '-') << "|" << std::string(16, '-') << "|" << std::string(12, '-')
        << "|" << std::string(14, '-') << "|\n";

    // Judges and prints one row of the first table. Whether there is a goal is decided by met, not
    // by the goal text: an empty function makes the row purely informative. The text and the test
    // are passed separately, so a changed limit has to be changed in both.
    auto line = [&](const std::string& what, bool measured, double value, const char* unit,
                    const std::string& goal, std::function<bool(double)> met) {
        std::string verdict = "reported";
        char shown[64] = "not measured";
        if (measured) {
            std::snprintf(shown, sizeof shown, "%.3g%s", value, unit);
            if (met) {
                // The test sees the full value while the table shows three digits: 1.052 against a
                // limit of 1.05 prints as 1.05 and is still MISSED.
                const bool ok = met(value);
                verdict = ok ? "met" : "MISSED";
                if (!ok) {
                    goalsMet_ = false;
                }
            }
        } else if (met) {
            // A goal that could not be measured gets a dash and leaves goalsMet_ alone, so running
            // a selection of the benchmarks does not fail the goals of the others.
            verdict = "-";
        }
        std::snprintf(row, sizeof row, "| %-40s | %14s | %10s | %-12s |\n", what.c_str(), shown,
                      goal.c_str(), verdict.c_str());
        out << row;
    };
    // Divides the real times of two separate benchmarks, a by b.
    auto ratio = [&](const std::string& what, const char* a, const char* b, const std::string& goal,
                     std::function<bool(double)> met) {
        const Result* ra = Find(a);
        const Result* rb = Find(b);
        // The conditions stand twice because the quotient is computed before line is entered; its
        // measured flag alone would not prevent a null access or a division by zero.
        line(what, ra && rb && rb->seconds > 0,
             ra && rb && rb->seconds > 0 ? ra->seconds / rb->seconds : 0, "", goal, std::move(met));
    };

    // The same quotient on processor time, which leaves out the time spent waiting.
    auto cpuRatio = [&](const std::string& what, const char* a, const char* b,
                        const std::string& goal, std::function<bool(double)> met) {
        const Result* ra = Find(a);
        const Result* rb = Find(b);
        const bool measured = ra && rb && rb->cpuSeconds > 0;
        line(what, measured, measured ? ra->cpuSeconds / rb->cpuSeconds : 0, "", goal,
             std::move(met));
    };
    // Divides two counters of one and the same benchmark. Their unit cancels out, but both have to
    // be in the same one. Both keys are tested first because at throws on a missing key.
    auto counterRatio = [&](const std::string& what, const char* name, const std::string& a,
                            const std::string& b, const std::string& goal,
                            std::function<bool(double)> met) {
        const Result* r = Find(name);
        const bool measured =
            r && r->counters.count(a) && r->counters.count(b) && r->counters.at(b) > 0;
        line(what, measured, measured ? r->counters.at(a) / r->counters.at(b) : 0, "", goal,
             std::move(met));
    };
    // A difference instead of a quotient: taking off the size with no entries leaves what the
    // entries themselves add. At 65 MiB against 30 MiB the row shows 35 MiB.
    auto memory = [&](const std::string& what, const char* a, const char* b,
                      const std::string& goal, std::function<bool(double)> met) {
        const Result* ra = Find(a);
        const Result* rb = Find(b);
        const bool measured =
            ra && rb && ra->counters.count("rss_MiB") && rb->counters.count("rss_MiB");
        line(what, measured, measured ? ra->counters.at("rss_MiB") - rb->counters.at("rss_MiB") : 0,
             " MiB", goal, std::move(met));
    };
    const char* outside = "StartToFirstPaintOutside/";

    // With ms_5000 at 208 and ms_0 at 200 the value is 1.04, and the goal is met.
    counterRatio("start to first paint, 5000 / none", outside, "ms_5000", "ms_0", "<= 1.05",
                 [](double v) { return v <= 1.05; });
    counterRatio("start to first paint, 50k / none", outside, "ms_50000", "ms_0", "<= 1.1",
                 [](double v) { return v <= 1.1; });
    counterRatio("start to first paint, 200k / none", outside, "ms_200000", "ms_0", "<= 1.25",
                 [](double v) { return v <= 1.25; });
    // The three rows without an index have an empty goal and no test, so they are reported but can
    // never fail the run.
    counterRatio("first start (no index), 5000 / none", outside, "first_ms_5000", "first_ms_0", "",
                 nullptr);
    counterRatio("first start (no index), 50k / none", outside, "first_ms_50000", "first_ms_0", "",
                 nullptr);
    counterRatio("first start (no index), 200k / none", outside, "first_ms_200000", "first_ms_0",
                 "", nullptr);
    const char* turns = "HoverInTurns/";
    counterRatio("hover CPU / today's method, 512", turns, "cpu_us_512", "today_cpu_us_512",
                 "<= 0.35", [](double v) { return v <= 0.35; });
    counterRatio("hover CPU / today's method, 200k", turns, "cpu_us_200000", "today_cpu_us_200000",
                 "<= 0.35", [](double v) { return v <= 0.35; });
    counterRatio("hover(200k) / hover(512)", turns, "us_200000", "us_512", "<= 1.2",
                 [](double v) { return v <= 1.2; });
    counterRatio("hover(50k) / hover(512)", turns, "us_50000", "us_512", "<= 1.2",
                 [](double v) { return v <= 1.2; });
    counterRatio("hover with 10k conflict copies, 100k versions / without", "SyncedHoverInTurns/",
                 "us_synced", "us_plain", "<= 1.2", [](double v) { return v <= 1.2; });
    // An absolute limit on a single counter. The unit printed is fixed, so the key has to name a
    // counter kept in milliseconds.
    auto counter = [&](const std::string& what, const char* name, const std::string& key,
                       const std::string& goal, std::function<bool(double)> met) {
        const Result* r = Find(name);
        const bool measured = r && r->counters.count(key);
        line(what, measured, measured ? r->counters.at(key) : 0, " ms", goal, std::move(met));
    };
    counter("preview: first of 20 thumbnails (5 MB photos)", "PreviewThumbnails/", "first_ms",
            "<= 100 ms", [](double v) { return v <= 100; });
    counter("preview: all 20 thumbnails", "PreviewThumbnails/", "all_ms", "<= 1000 ms",
            [](double v) { return v <= 1000; });
    counter("preview: all 20 from the disk cache", "PreviewThumbnails/", "disk_cache_all_ms", "",
            nullptr);
    counter("preview: all 20 again (memory)", "PreviewThumbnails/", "memory_all_ms", "", nullptr);
    counterRatio("hover with 20 photos of 5 MB a card / without", "PicturesHoverInTurns/",
                 "us_pictures", "us_plain", "<= 1.2", [](double v) { return v <= 1.2; });
    counterRatio("first paint with 10k copies, 100k versions / without", "SyncedStartInTurns/",
                 "ms_synced", "ms_plain", "<= 1.2", [](double v) { return v <= 1.2; });
    memory("RSS(200k) - RSS(0)", "ResidentMemory/200000", "ResidentMemory/0", "<= 40 MiB",
           [](double v) { return v <= 40; });
    memory("RSS(50k) - RSS(0)", "ResidentMemory/50000", "ResidentMemory/0", "<= 20 MiB",
           [](double v) { return v <= 20; });
    // Compares two benchmarks that ran one after the other, unlike the rows above that read both
    // sides from a single benchmark; it is shown without a goal.
    cpuRatio("hover CPU / today's method, apart, 512", "Hover/512", "HoverToday/512", "", nullptr);
    ratio("calendar first month, 200k / 10", "CalendarFirstMonth/200000", "CalendarFirstMonth/10",
          "<= 1.1", [](double v) { return v <= 1.1; });
    ratio("calendar full month(200k) / month of 10", "CalendarFullMonth/200000",
          "CalendarFirstMonth/10", "", nullptr);
    ratio("on this day (Ctrl+Y), 200k / 10", "ThisDayOpen/200000", "ThisDayOpen/10", "<= 1.1",
          [](double v) { return v <= 1.1; });
    // Here a larger value is better, so both the text and the test are turned round.
    ratio("whole diary read(50k) / hover(50k)", "ScanStraightTitles/50000", "Hover/50000", ">= 100",
          [](double v) { return v >= 100; });
    ratio("straight scan(50k) / hover(50k)", "ScanStraight/50000", "Hover/50000", "", nullptr);
    ratio("unchanged scan, 10k links / plain 512", "ScanUnchangedLinks/10000", "ScanUnchanged/512",
          "", nullptr);
    ratio("unchanged scan, 50k + odd link / plain", "ScanUnchangedOddLink/50000",
          "ScanUnchanged/50000", "", nullptr);
    ratio("search(50k) / grep -rlF(50k)", "SearchWhole/0", "GrepWhole/0", "<= 1.0",
          [](double v) { return v <= 1.0; });
    ratio("first screenful / search(50k, listed)", "SearchFirstScreen/", "SearchListed/0", "<= 0.1",
          [](double v) { return v <= 0.1; });
    counterRatio("edit save with history / without", "EditSaveInTurns/", "us_with", "us_without",
                 "<= 1.3", [](double v) { return v <= 1.3; });
    counterRatio("edit save CPU with history / without", "EditSaveInTurns/", "cpu_us_with",
                 "cpu_us_without", "", nullptr);
    counterRatio("hover(50k), 100k versions / none", "ListWithHistoryInTurns/", "hover_us_with",
                 "hover_us_without", "<= 1.2", [](double v) { return v <= 1.2; });
    counterRatio("first scan(50k), 100k versions / none", "ListWithHistoryInTurns/", "scan_ms_with",
                 "scan_ms_without", "<= 1.2", [](double v) { return v <= 1.2; });
    counterRatio("first paint after passphrase(50k) / plain", "EncryptedStartInTurns/",
                 "ms_encrypted", "ms_plain", "<= 1.2", [](double v) { return v <= 1.2; });
    ratio("encrypted search(50k) / decrypt-every-entry floor(50k)", "SearchEncryptedWhole/0",
          "DecryptEveryEntryFloor/", "<= 1.3", [](double v) { return v <= 1.3; });
    ratio("encrypted search(50k) / plain search(50k)", "SearchEncryptedWhole/0", "SearchWhole/0",
          "", nullptr);
    ratio("encrypt(50k) / plain safe writes(50k)", "EncryptDiary/50000", "WritePlainEntries/50000",
          "<= 1.5", [](double v) { return v <= 1.5; });
    ratio("encrypt(2000) / plain safe writes(2000)", "EncryptDiary/2000", "WritePlainEntries/2000",
          "", nullptr);
    ratio("hover straight(50k) / hover(50k)", "HoverStraight/50000", "Hover/50000", "", nullptr);
    // The argument has a name in these benchmarks, so the key holds "percent:200" and not just the
    // number.
    ratio("card at ratio 2 / at ratio 1", "DrawCardAtRatio/percent:200",
          "DrawCardAtRatio/percent:100", "", nullptr);
    ratio("button row at ratio 1.5 / at ratio 1", "DrawToolbarRowAtRatio/percent:150",
          "DrawToolbarRowAtRatio/percent:100", "", nullptr);

    out << "\nThe command line and the windows against this machine's floors (medians in turns;\n"
           "peaks are the largest resident set of the process)\n\n";
    // The second table also shows both sides of the comparison, so its rows have six columns and
    // their own format, repeated in floorRow.
    std::snprintf(row, sizeof row, "| %-40s | %10s | %10s | %9s | %10s | %-8s |\n", "measure",
                  "measured", "against", "value", "goal", "result");
    out << row;
    out << "|" << std::string(42, '-') << "|" << std::string(12, '-') << "|" << std::string(12, '-')
        << "|" << std::string(11, '-') << "|" << std::string(12, '-') << "|" << std::string(10, '-')
        << "|\n";
    // One side of a comparison in seconds: a counter of a benchmark (in
    // units of scale seconds), or with no counter the benchmark's own time.
    struct Side {
        std::string name;
        std::string counter;
        // The default suits counters in milliseconds; a counter in microseconds has to be given
        // 1e-6.
        double scale = 1e-3;
    };
    // Brings a side to seconds and tells whether it can be used. A missing benchmark, a missing
    // counter and a zero all give false, which also keeps the later division from having a zero
    // below.
    auto seconds = [&](const Side& side, double& value) {
        const Result* r = Find(side.name);
        if (!r) {
            return false;
        }
        if (side.counter.empty()) {
            value = r->seconds;
            return value > 0;
        }
        const auto found = r->counters.find(side.counter);
        value = found == r->counters.end() ? 0 : found->second * side.scale;
        return value > 0;
    };
    // Takes its cells as finished text, so that rows of times and rows of memory peaks can share
    // the table.
    auto floorRow = [&](const std::string& what, const std::string& shownA,
                        const std::string& shownB, bool measured, const std::string& value,
                        const std::string& goal, bool ok) {
        // The order matters: an unmeasured row gets a dash whatever ok says, and a row without
        // goal text is reported even when ok is false. Unlike in the first table, the text decides
        // here, so a goal passed without a test would come out as MISSED.
        const std::string verdict = !measured      ? "-"
                                    : goal.empty() ? "reported"
                                    : ok           ? "met"
                                                   : "MISSED";
        if (measured && !goal.empty() && !ok) {
            goalsMet_ = false;
        }
        std::snprintf(row, sizeof row, "| %-40s | %10s | %10s | %9s | %10s | %-8s |\n",
                      what.c_str(), shownA.c_str(), shownB.c_str(), measured ? value.c_str() : "-",
                      goal.c_str(), verdict.c_str());
        out << row;
    };
    // With list_ms at 300 and floor_ms at 200 the sides become 0.3 s and 0.2 s and the value 1.5,
    // within a limit of 2. When only one side was measured, its time is still shown and the value
    // stays a dash.
    auto against = [&](const std::string& what, const Side& a, const Side& b,
                       const std::string& goal, std::function<bool(double)> met) {
        double va = 0, vb = 0;
        const bool hasA = seconds(a, va);
        const bool hasB = seconds(b, vb);
        char value[32] = "";
        if (hasA && hasB) {
            std::snprintf(value, sizeof value, "%.3g", va / vb);
        }
        floorRow(what, hasA ? Time(va) : "-", hasB ? Time(vb) : "-", hasA && hasB, value, goal,
                 hasA && hasB && met && met(va / vb));
    };
    // These words are also the beginnings of counter names, such as html_ms and html_peak_MiB, so
    // they have to match what the export benchmarks set.
    const char* const formats[] = {"html", "web", "markdown", "text", "json"};
    against("list --json(200k) / parallel read", {"CommandListJson/200000", "list_ms"},
            {"CommandListJson/200000", "floor_ms"}, "<= 2", [](double v) { return v <= 2; });
    against("new(empty) / durable write", {"CommandNew/", "empty_ms"}, {"CommandNew/", "floor_ms"},
            "<= 2.5", [](double v) { return v <= 2.5; });
    // The full diary is set against the empty one here and against the durable write below; only
    // the first of the two has a goal.
    against("new(200k) / new(empty)", {"CommandNew/", "full_ms"}, {"CommandNew/", "empty_ms"},
            "<= 1.1", [](double v) { return v <= 1.1; });
    against("new(200k) / durable write", {"CommandNew/", "full_ms"}, {"CommandNew/", "floor_ms"},
            "", nullptr);
    // All five formats are divided by the same cat_ms of that benchmark.
    for (const char* format : formats) {
        against(std::string("export ") + format + "(50k, 1 KB) / cat",
                {"CommandExport/50000", std::string(format) + "_ms"},
                {"CommandExport/50000", "cat_ms"}, "<= 1.5", [](double v) { return v <= 1.5; });
    }
    // Two rows a command with very different limits: the first count may take 1.5 times as long as
    // cat, a later one a tenth of it.
    for (const char* command : {"stats", "tags"}) {
        const std::string name = command;
        against(name + "(200k, 1 KB) first / cat", {"CommandCounts/200000", name + "_first_ms"},
                {"CommandCounts/200000", "cat_ms"}, "<= 1.5", [](double v) { return v <= 1.5; });
        against(name + "(200k, 1 KB) counted / cat", {"CommandCounts/200000", name + "_ms"},
                {"CommandCounts/200000", "cat_ms"}, "<= 0.1", [](double v) { return v <= 0.1; });
    }
    // The columns are used differently in these rows: the peak at 200k stands under both
    // "measured" and "value", and the peak at 50k under "against", to show how memory grows. Only
    // the larger size is judged.
    for (const char* format : formats) {
        const Result* r = Find("CommandExportMemory/200000");
        const std::string key = std::string(format) + "_peak_MiB";
        const bool measured = r && r->counters.count(key) && r->counters.at(key) > 0;
        const double peak = measured ? r->counters.at(key) : 0;
        char shown[32] = "-";
        if (measured) {
            std::snprintf(shown, sizeof shown, "%.0f MiB", peak);
        }
        const Result* half = Find("CommandExportMemory/50000");
        const bool halfMeasured = half && half->counters.count(key);
        char halfShown[32] = "-";
        if (halfMeasured) {
            std::snprintf(halfShown, sizeof halfShown, "%.0f MiB", half->counters.at(key));
        }
        // The html format gets an empty goal, so its peak is reported without a limit; the other
        // four have to stay within 100 MiB.
        const bool htmlDiaryPage = std::string(format) == "html";
        floorRow(std::string("export ") + format + " peak(200k); at 50k", shown, halfShown,
                 measured, shown, htmlDiaryPage ? "" : "<= 100 MiB", peak <= 100);
    }
    // The first text of each pair completes the key, with both arguments of the benchmark joined
    // by a slash, as in "CommandSearch/50000/1"; the second is only for the reader.
    for (const auto& [size, shown] : {std::pair{"50000/1", "50k, 1 KB"},
                                      std::pair{"50000/0", "50k"}, std::pair{"200000/0", "200k"}}) {
        const std::string name = std::string("CommandSearch/") + size;
        against(std::string("search(") + shown + ") / parallel memmem", {name, "search_ms"},
                {name, "floor_ms"}, "<= 1.25", [](double v) { return v <= 1.25; });
    }
    against("search / list, one entry", {"CommandSearchOneEntry/", "search_ms"},
            {"CommandSearchOneEntry/", "list_ms"}, "<= 1.2", [](double v) { return v <= 1.2; });
    // An empty counter name selects the benchmark's own real time. Both of these benchmarks are
    // repeated five times, so medians are compared.
    against("window export(10k) / cat(10k)", {"Export/10000", ""}, {"CatEntries/10000", ""},
            "<= 1.1", [](double v) { return v <= 1.1; });
    // The counter is in microseconds, hence the scale: 0.4 s against 200 becomes 0.4 / 0.0002 =
    // 2000, which meets the goal of at least 1000.
    against("whole diary read(50k) / hover CPU(50k)", {"ScanStraightTitles/50000", ""},
            {"HoverInTurns/", "cpu_us_50000", 1e-6}, ">= 1000", [](double v) { return v >= 1000; });

    out << "\nTimes per operation\n\n";
    // Joins the times of several benchmarks with slashes. A missing one leaves a dash in its
    // place, so that the values keep matching the sizes listed in the label.
    auto listTimes = [&](const std::string& what, const std::vector<std::string>& names, bool cpu) {
        std::string text;
        for (const std::string& name : names) {
            const Result* r = Find(name);
            text += (text.empty() ? "" : " / ") +
                    (r ? Time(cpu ? r->cpuSeconds : r->seconds) : std::string("-"));
        }
        std::snprintf(row, sizeof row, "  %-34s %s\n", what.c_str(), text.c_str());
        out << row;
    };
    auto times = [&](const std::string& what, const std::vector<std::string>& names) {
        listTimes(what, names, false);
    };
    auto cpuTimes = [&](const std::string& what, const std::vector<std::string>& names) {
        listTimes(what, names, true);
    };
    times("scan, unchanged (512/5k/50k/200k)", {"ScanUnchanged/512", "ScanUnchanged/5000",
                                                "ScanUnchanged/50000", "ScanUnchanged/200000"});
    times("scan, unchanged, 10k links", {"ScanUnchangedLinks/10000"});
    times("scan, unchanged, 50k + odd link", {"ScanUnchangedOddLink/50000"});
    times("scan, one entry rewritten", {"ScanAfterOneRewrite/512", "ScanAfterOneRewrite/5000",
                                        "ScanAfterOneRewrite/50000", "ScanAfterOneRewrite/200000"});
    times("scan, straight",
          {"ScanStraight/512", "ScanStraight/5000", "ScanStraight/50000", "ScanStraight/200000"});
    times("hover redraw", {"Hover/512", "Hover/5000", "Hover/50000", "Hover/200000"});
    cpuTimes("hover redraw, CPU (512/200k)", {"Hover/512", "Hover/200000"});
    // These three rows come from counters of one benchmark, so they are left out together when it
    // did not run.
    if (const Result* r = Find(turns)) {
        auto us = [&](const char* key) {
            const auto v = r->counters.find(key);
            // The counters hold microseconds and Time wants seconds.
            return v == r->counters.end() ? std::string("-") : Time(v->second / 1e6);
        };
        std::snprintf(row, sizeof row, "  %-34s %s / %s / %s\n", "in turns, real (512/50k/200k)",
                      us("us_512").c_str(), us("us_50000").c_str(), us("us_200000").c_str());
        out << row;
        std::snprintf(row, sizeof row, "  %-34s %s / %s / %s\n", "in turns, CPU",
                      us("cpu_us_512").c_str(), us("cpu_us_50000").c_str(),
                      us("cpu_us_200000").c_str());
        out << row;
        std::snprintf(row, sizeof row, "  %-34s %s / %s / %s\n", "in turns, today's way, CPU",
                      us("today_cpu_us_512").c_str(), us("today_cpu_us_50000").c_str(),
                      us("today_cpu_us_200000").c_str());
        out << row;
    }
    cpuTimes("today's method, CPU (512/200k)", {"HoverToday/512", "HoverToday/200000"});
    cpuTimes("every card, cuts kept, CPU (512)", {"HoverEveryCardCutsKept/512"});
    times("hover redraw, straight scan", {"HoverStraight/512", "HoverStraight/5000",
                                          "HoverStraight/50000", "HoverStraight/200000"});
    // The 10k size stands last, in the label as in the list, because it is the repeated benchmark
    // whose median is compared with cat; the order of the two has to stay the same.
    times("export (512/5k/50k/10k)", {"Export/512", "Export/5000", "Export/50000", "Export/10000"});
    times("cat to a file (10k)", {"CatEntries/10000"});
    times("search 50k (word/none)", {"SearchWhole/0", "SearchWhole/1"});
    times("search 50k from list (word/none)", {"SearchListed/0", "SearchListed/1"});
    times("grep -rlF 50k (word/none)", {"GrepWhole/0", "GrepWhole/1"});
    times("search, first screenful", {"SearchFirstScreen/"});
    times("first paint in process", {"StartToFirstPaint/0", "StartToFirstPaint/5000",
                                     "StartToFirstPaint/50000", "StartToFirstPaint/200000"});
    // One pass over the sizes builds both rows, with and without an index, so their columns agree.
    // The counters are in milliseconds and are divided by 1000 for Time.
    if (const Result* r = Find(outside)) {
        std::string indexed, first;
        for (const char* size : {"0", "5000", "50000", "200000"}) {
            const auto a = r->counters.find(std::string("ms_") + size);
            const auto b = r->counters.find(std::string("first_ms_") + size);
            indexed += (indexed.empty() ? "" : " / ") +
                       (a == r->counters.end() ? std::string("-") : Time(a->second / 1000));
            first += (first.empty() ? "" : " / ") +
                     (b == r->counters.end() ? std::string("-") : Time(b->second / 1000));
        }
        std::snprintf(row, sizeof row, "  %-34s %s\n", "start, outside (0/5k/50k/200k)",
                      indexed.c_str());
        out << row;
        std::snprintf(row, sizeof row, "  %-34s %s\n", "first start, no index", first.c_str());
        out << row;
    }
    times("DrawEntryCard (normal/hot)", {"DrawCard/hot:0", "DrawCard/hot:1"});
    times("DrawEntryCard, cuts remembered",
          {"DrawCardRemembered/hot:0", "DrawCardRemembered/hot:1"});
    times("DrawButtonRow", {"DrawToolbarRow/"});
    times("FillBox, DrawLine (one row)", {"DrawFillBox/", "DrawBevelLine/"});
    times("MeasureWidth, DrawString (caption)", {"MeasureCaption/", "DrawCaption/"});
    out << "\nHeap allocations per draw\n\n";
    // Draws without the counter are left out instead of shown as a dash; MeasureDraws sets it only
    // when the allocation count is not negative. The value is an average, so one allocation in 100
    // draws prints as 0.0.
    for (const char* name : {"DrawCard/hot:0", "DrawCard/hot:1", "DrawCardRemembered/hot:0",
                             "DrawCardRemembered/hot:1", "DrawToolbarRow/", "DrawFillBox/",
                             "DrawBevelLine/", "MeasureCaption/", "DrawCaption/"}) {
        const Result* r = Find(name);
        if (r && r->counters.count("allocs_per_draw")) {
            std::snprintf(row, sizeof row, "  %-34s %.1f\n", name,
                          r->counters.at("allocs_per_draw"));
            out << row;
        }
    }
    out << "\nResident memory of the program with the main window open\n\n";
    for (const char* name : {"ResidentMemory/0", "ResidentMemory/50000", "ResidentMemory/200000"}) {
        const Result* r = Find(name);
        // Only rss_MiB is tested, while peak_MiB is read with at, which throws when the key is
        // missing; a benchmark that sets the first has to set the second as well.
        if (r && r->counters.count("rss_MiB")) {
            std::snprintf(row, sizeof row, "  %-34s %.1f MiB (peak %.1f MiB)\n", name,
                          r->counters.at("rss_MiB"), r->counters.at("peak_MiB"));
            out << row;
        }
    }
    // Written in one piece to the stream the reporter was given and flushed, so the report stands
    // after all the console lines.
    GetOutputStream() << out.str() << std::flush;
}
