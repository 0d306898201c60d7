#include "goal_report.h"

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown CPU";
}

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
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        // With repetitions, the median stands for the benchmark.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median)
            continue;
        const std::string name = run.run_name.function_name + "/" + run.run_name.args;
        if (!median && run.repetitions > 1 && results_.count(name))
            continue;
        Result result;
        result.seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [key, counter] : run.counters)
            result.counters[key] = counter.value;
        results_[name] = result;
    }
}

const GoalReporter::Result* GoalReporter::Find(const std::string& name) const {
    const auto found = results_.find(name);
    return found == results_.end() ? nullptr : &found->second;
}

void GoalReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostringstream out;
    out << "\nPerformance goals, measured in this run (" << sysconf(_SC_NPROCESSORS_ONLN) << " × "
        << CpuModel() << ")\n\n";
    char row[256];
    std::snprintf(row, sizeof row, "| %-38s | %14s | %10s | %-12s |\n", "measure", "value", "goal",
                  "result");
    out << row;
    out << "|" << std::string(40, '-') << "|" << std::string(16, '-') << "|" << std::string(12, '-')
        << "|" << std::string(14, '-') << "|\n";

    auto line = [&](const std::string& what, bool measured, double value, const char* unit,
                    const std::string& goal, std::function<bool(double)> met) {
        std::string verdict = "reported";
        char shown[64] = "not measured";
        if (measured) {
            std::snprintf(shown, sizeof shown, "%.3g%s", value, unit);
            if (met) {
                const bool ok = met(value);
                verdict = ok ? "met" : "MISSED";
                if (!ok)
                    goalsMet_ = false;
            }
        } else if (met) {
            verdict = "-";
        }
        std::snprintf(row, sizeof row, "| %-38s | %14s | %10s | %-12s |\n", what.c_str(), shown,
                      goal.c_str(), verdict.c_str());
        out << row;
    };
    auto ratio = [&](const std::string& what, const char* a, const char* b, const std::string& goal,
                     std::function<bool(double)> met) {
        const Result* ra = Find(a);
        const Result* rb = Find(b);
        line(what, ra && rb && rb->seconds > 0,
             ra && rb && rb->seconds > 0 ? ra->seconds / rb->seconds : 0, "", goal, std::move(met));
    };

    ratio("hover(50k) / hover(512)", "Hover/50000", "Hover/512", "<= 1.2",
          [](double v) { return v <= 1.2; });
    ratio("straight scan(50k) / hover(50k)", "ScanStraight/50000", "Hover/50000", ">= 100",
          [](double v) { return v >= 100; });
    ratio("export(10k) / cat(10k)", "Export/10000", "CatEntries/10000", "<= 1.5",
          [](double v) { return v <= 1.5; });
    {
        const Result* none = Find("ResidentMemory/0");
        const Result* many = Find("ResidentMemory/50000");
        const bool measured =
            none && many && none->counters.count("rss_MiB") && many->counters.count("rss_MiB");
        line("RSS(50k) - RSS(0)", measured,
             measured ? many->counters.at("rss_MiB") - none->counters.at("rss_MiB") : 0, " MiB",
             "<= 20 MiB", [](double v) { return v <= 20; });
    }
    ratio("search(50k) / grep -rlF(50k)", "SearchWhole/0", "GrepWhole/0", "<= 1.0",
          [](double v) { return v <= 1.0; });
    ratio("first screenful / search(50k, listed)", "SearchFirstScreen/", "SearchListed/0", "<= 0.1",
          [](double v) { return v <= 0.1; });
    ratio("start to first paint(5000) / (0)", "StartToFirstPaint/5000", "StartToFirstPaint/0", "",
          nullptr);
    ratio("hover straight(50k) / hover(50k)", "HoverStraight/50000", "Hover/50000", "", nullptr);
    ratio("card at ratio 2 / at ratio 1", "DrawCardAtRatio/percent:200",
          "DrawCardAtRatio/percent:100", "", nullptr);
    ratio("button row at ratio 1.5 / at ratio 1", "DrawToolbarRowAtRatio/percent:150",
          "DrawToolbarRowAtRatio/percent:100", "", nullptr);

    out << "\nTimes per operation\n\n";
    auto times = [&](const std::string& what, const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) {
            const Result* r = Find(name);
            text += (text.empty() ? "" : " / ") + (r ? Time(r->seconds) : std::string("-"));
        }
        std::snprintf(row, sizeof row, "  %-34s %s\n", what.c_str(), text.c_str());
        out << row;
    };
    times("scan, unchanged (512/5k/50k)",
          {"ScanUnchanged/512", "ScanUnchanged/5000", "ScanUnchanged/50000"});
    times("scan, one entry rewritten",
          {"ScanAfterOneRewrite/512", "ScanAfterOneRewrite/5000", "ScanAfterOneRewrite/50000"});
    times("scan, straight", {"ScanStraight/512", "ScanStraight/5000", "ScanStraight/50000"});
    times("hover redraw", {"Hover/512", "Hover/5000", "Hover/50000"});
    times("hover redraw, straight scan",
          {"HoverStraight/512", "HoverStraight/5000", "HoverStraight/50000"});
    times("export (512/5k/50k/10k)", {"Export/512", "Export/5000", "Export/50000", "Export/10000"});
    times("cat of the entry files (10k)", {"CatEntries/10000"});
    times("search 50k (word/none)", {"SearchWhole/0", "SearchWhole/1"});
    times("search 50k from list (word/none)", {"SearchListed/0", "SearchListed/1"});
    times("grep -rlF 50k (word/none)", {"GrepWhole/0", "GrepWhole/1"});
    times("search, first screenful", {"SearchFirstScreen/"});
    times("start to first paint (0/5000)", {"StartToFirstPaint/0", "StartToFirstPaint/5000"});
    times("DrawEntryCard (normal/hot)", {"DrawCard/hot:0", "DrawCard/hot:1"});
    times("DrawButtonRow", {"DrawToolbarRow/"});
    times("FillBox, DrawLine (one row)", {"DrawFillBox/", "DrawBevelLine/"});
    times("MeasureWidth, DrawString (caption)", {"MeasureCaption/", "DrawCaption/"});
    out << "\nHeap allocations per draw\n\n";
    for (const char* name : {"DrawCard/hot:0", "DrawCard/hot:1", "DrawToolbarRow/", "DrawFillBox/",
                             "DrawBevelLine/", "MeasureCaption/", "DrawCaption/"}) {
        const Result* r = Find(name);
        if (r && r->counters.count("allocs_per_draw")) {
            std::snprintf(row, sizeof row, "  %-34s %.1f\n", name,
                          r->counters.at("allocs_per_draw"));
            out << row;
        }
    }
    out << "\nResident memory of the program with the main window open\n\n";
    for (const char* name : {"ResidentMemory/0", "ResidentMemory/50000"}) {
        const Result* r = Find(name);
        if (r && r->counters.count("rss_MiB")) {
            std::snprintf(row, sizeof row, "  %-34s %.1f MiB (peak %.1f MiB)\n", name,
                          r->counters.at("rss_MiB"), r->counters.at("peak_MiB"));
            out << row;
        }
    }
    GetOutputStream() << out.str() << std::flush;
}
