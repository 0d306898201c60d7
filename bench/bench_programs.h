#pragma once

#include <QByteArray>

// The programs the benchmarks start as processes of their own.

// The program built with the benchmarks, or the one PENLARK_BENCH_PROGRAM
// names.
inline QByteArray PenlarkProgram() {
    const QByteArray other = qgetenv("PENLARK_BENCH_PROGRAM");
    return other.isEmpty() ? QByteArray(PENLARK_PROGRAM) : other;
}

// The floors of bench/floors.cpp.
inline QByteArray FloorsProgram() {
    return QByteArray(PENLARK_FLOORS_PROGRAM);
}

// The launcher of bench/peak_memory.cpp.
inline QByteArray PeakProgram() {
    return QByteArray(PENLARK_PEAK_PROGRAM);
}
