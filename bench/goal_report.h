#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console report, followed by the table of the performance goals
// worked out from the runs of this one process.
class GoalReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // False when a goal was measured and missed.
    bool GoalsMet() const { return goalsMet_; }

  private:
    struct Result {
        double seconds = 0;     // real time per iteration
        double cpuSeconds = 0;  // processor time of the benchmark's thread per iteration
        std::map<std::string, double> counters;
    };
    const Result* Find(const std::string& name) const;

    std::map<std::string, Result> results_;
    bool goalsMet_ = true;
};
