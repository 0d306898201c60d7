#pragma once

#include <QString>

class QApplication;

// The benchmark program run with this option followed by a diary folder
// measures its own resident memory with the main window open on it.
inline constexpr const char* kMemoryProbeOption = "--memory-probe=";

int RunMemoryProbe(int argc, char** argv, const QString& folder);

// Offscreen, fonts mapped: what every benchmark process sets up.
void SetupApplicationForBench(QApplication& app);
