#pragma once

#include <functional>

class SettingsStore;

// How start-up reaches the windows it opens; the program wires the real
// windows, tests wire their own.
struct WindowFlow {
    std::function<void()> showMain;   // creates frmMain and shows it without waiting
    std::function<void()> showIntro;  // creates frmIntroduction, shows it and runs DrawIntro
};

// Reads log0 and opens the introduction screen (log0 == "N") or the main
// window.
void Main(const SettingsStore& settings, const WindowFlow& flow);
