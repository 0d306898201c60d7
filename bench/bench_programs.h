#pragma once

#include <QByteArray>

// The programs the benchmarks start as processes of their own.

// The program built with the benchmarks, or the one PENLARK_BENCH_PROGRAM
// names.
inline QByteArray PenlarkProgram() {
    const QByteArray other = qgetenv("PENLARK_BENCH_PROGRAM");
    return other.isEmpty() ? QByteArray(PENLARK_PROGRAM) : other;
}

// The windows' module built with the program, and where the program looks
// for it relative to its own folder.
inline QByteArray WindowsModule() {
    return QByteArray(PENLARK_WINDOWS_MODULE);
}
inline QByteArray WindowsModuleFromProgram() {
    return QByteArray(PENLARK_WINDOWS_FROM_PROGRAM);
}

// The floors of bench/floors.cpp.
inline QByteArray FloorsProgram() {
    return QByteArray(PENLARK_FLOORS_PROGRAM);
}

// The launcher of bench/peak_memory.cpp.
inline QByteArray PeakProgram() {
    return QByteArray(PENLARK_PEAK_PROGRAM);
}
