#include <QPushButton>
#include <chrono>
#include <ctime>

#include "tests/intro/intro_fixture.h"

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

using IntroPace = IntroTest;

// At the real pace the animation lasts the sum of its waits, 4.72 s, and
// sleeps through them instead of keeping a processor busy.
TEST_F(IntroPace, AnimationTakesAboutFourPointSevenSecondsWithoutSpinning) {
    FrmIntroduction::SetTimeScaleForTesting(1.0);
    FrmIntroduction* intro = OpenIntro();
    double controlsShownAt = -1;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    FrmIntroduction::SetWaitObserverForTesting([&](int, double) {
        if (controlsShownAt < 0 && intro->CmdCont()->isVisible()) {
            controlsShownAt = seconds();
        }
    });
    const double cpuBefore = ProcessCpuSeconds();

    intro->DrawIntro();

    const double elapsed = seconds();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    EXPECT_GE(elapsed, 4.72);
    EXPECT_LT(elapsed, 7.0);
    EXPECT_LT(controlsShownAt, 0) << "controls shown during the animation";
    EXPECT_TRUE(intro->CmdCont()->isVisible());
    // A busy wait would burn about one second of processor time per second.
    EXPECT_LT(cpu, 0.25 * elapsed) << "processor time " << cpu << " s";
}

}  // namespace
