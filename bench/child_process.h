#pragma once

#include <string>
#include <vector>

// One run of another program (found on PATH when argv[0] has no slash),
// timed from its start to its end as the shell would see it.
struct ChildRun {
    std::vector<std::string> argv;  // argv[0] is the program
    std::vector<std::string> env;   // empty: this process's environment
    std::string folder;             // its working folder; empty: this one's
    std::string input = "/dev/null";
    std::string output = "/dev/null";  // truncated first
    std::string errors = "/dev/null";
};

struct ChildResult {
    bool started = false;
    int exitStatus = -1;  // -1 when it ended by a signal
    double seconds = 0;   // from before the spawn to the end of the wait
    bool Ok() const { return started && exitStatus == 0; }
};

ChildResult RunChild(const ChildRun& run);

// The median of the values; 0 for none.
double Median(std::vector<double> values);
