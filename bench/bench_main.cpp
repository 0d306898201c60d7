// The benchmark program: Google Benchmark over the real windows under the
// offscreen platform, then the table of the performance goals.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>

#include "bench/goal_report.h"
#include "bench/memory_probe.h"
#include "shell/app_setup.h"

void SetupApplicationForBench(QApplication& app) {
    SetupApplication(app);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc == 2 &&
        std::strncmp(argv[1], kMemoryProbeOption, std::strlen(kMemoryProbeOption)) == 0) {
        return RunMemoryProbe(argc, argv,
                              QString::fromLocal8Bit(argv[1] + std::strlen(kMemoryProbeOption)));
    }
    QApplication app(argc, argv);
    SetupApplicationForBench(app);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.GoalsMet() ? 0 : 3;
}
