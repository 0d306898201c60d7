// The welcome screen's pace: at the real pace, each step draws and then
// sleeps its wait in one request, in order, 4.72 s in all; an early wake
// sleeps only what is left; a close during a sleep ends the show there. The
// time is a recorded stand-in, so nothing here waits. The wall time at the
// real clock is measured in bench/intro_bench.cpp.
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "intro/intro_pace.h"
#include "tests/intro/intro_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A clock that moves only when the screen sleeps: by what it asked for,
// or by what `advance` says (an event that wakes it early).
class RecordedPace : public IntroPace {
  public:
    struct Sleep {
        int wait;  // DrawIntro's wait it belongs to
        milliseconds asked;
        QImage shown;  // the window, controls included, as the sleep begins
    };

    // A wait that reads the clock again and again without sleeping spins:
    // that fails, and the clock then moves on its own so that the wait ends.
    nanoseconds Now() override {
        if (++readsSinceSleep > kMaxReadsPerSleep) {
            if (!spun) {
                ADD_FAILURE() << "wait " << currentWait << " reads the clock without sleeping";
            }
            spun = true;
            now += milliseconds(1);
        }
        return now;
    }
    void SleepFor(milliseconds wait) override {
        readsSinceSleep = 0;
        if (wait.count() <= 0) {
            // Asked again and again, it would never end: the clock moves.
            ADD_FAILURE() << "wait " << currentWait << " sleeps no time";
            now += milliseconds(1);
        }
        sleeps.push_back({currentWait, wait, window ? window->grab().toImage() : QImage()});
        now += advance ? advance(sleeps.back()) : nanoseconds(wait);
        if (onSleep) {
            onSleep(sleeps.back());
        }
        QCoreApplication::processEvents();
    }

    static constexpr int kMaxReadsPerSleep = 8;
    int readsSinceSleep = 0;
    bool spun = false;
    nanoseconds now{0};
    int currentWait = -1;
    QPointer<QWidget> window;
    std::vector<Sleep> sleeps;
    std::function<nanoseconds(const Sleep&)> advance;
    std::function<void(const Sleep&)> onSleep;
};

class IntroPaceTest : public IntroTest {
  protected:
    void SetUp() override {
        IntroTest::SetUp();
        FrmIntroduction::SetTimeScaleForTesting(1.0);
        FrmIntroduction::SetPaceForTesting(&pace_);
        FrmIntroduction::SetWaitObserverForTesting(
            [this](int index, double) { pace_.currentWait = index; });
    }
    FrmIntroduction* Open() {
        FrmIntroduction* intro = OpenIntro();
        pace_.window = intro;
        return intro;
    }
    RecordedPace pace_;
};

// The waits of DrawIntro in order, in milliseconds.
const std::vector<int> kWaits = {100, 100, 100, 100, 100, 100, 100, 1000, 20,
                                 200, 200, 800, 200, 800, 200, 200, 200,  200};

TEST_F(IntroPaceTest, EachStepDrawsThenSleepsItsWaitInOneRequest) {
    FrmIntroduction* intro = Open();
    intro->DrawIntro();

    ASSERT_EQ(pace_.sleeps.size(), kWaits.size());
    for (size_t i = 0; i < kWaits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pace_.sleeps[i].wait, int(i));
        EXPECT_EQ(pace_.sleeps[i].asked, milliseconds(kWaits[i]));
        // Every step shows something new before its sleep, but the second
        // wait after the upper rule, which follows no drawing.
        if (i > 0) {
            EXPECT_EQ(pace_.sleeps[i].shown == pace_.sleeps[i - 1].shown, i == 12);
        }
    }
    // The whole show: 4.72 s, and the controls only at its end.
    EXPECT_EQ(pace_.now, milliseconds(4720));
    EXPECT_TRUE(intro->CmdCont()->isVisible());
    EXPECT_NE(intro->grab().toImage(), pace_.sleeps.back().shown);
}

// Woken before its time (by a window event), a wait sleeps again for what
// is left, rounded up to whole milliseconds so that it never spins.
TEST_F(IntroPaceTest, AnEarlyWakeSleepsOnlyWhatIsLeft) {
    struct Case {
        int wait;
        std::vector<nanoseconds> woken;  // how long each early sleep lasted
        std::vector<milliseconds> asked;
    };
    const Case cases[] = {
        {7, {milliseconds(300)}, {milliseconds(1000), milliseconds(700)}},
        {8, {nanoseconds(0)}, {milliseconds(20), milliseconds(20)}},
        {11, {nanoseconds(799'000'001)}, {milliseconds(800), milliseconds(1)}},
        {13,
         {milliseconds(100), milliseconds(100), milliseconds(599)},
         {milliseconds(800), milliseconds(700), milliseconds(600), milliseconds(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        pace_ = RecordedPace();
        std::map<int, size_t> wokenSoFar;
        pace_.advance = [&c, &wokenSoFar](const RecordedPace::Sleep& sleep) {
            size_t& woken = wokenSoFar[sleep.wait];
            if (sleep.wait == c.wait && woken < c.woken.size()) {
                return c.woken[woken++];
            }
            return nanoseconds(sleep.asked);
        };
        FrmIntroduction* intro = Open();
        intro->DrawIntro();
        std::vector<milliseconds> asked;
        for (const RecordedPace::Sleep& sleep : pace_.sleeps) {
            if (sleep.wait == c.wait) {
                asked.push_back(sleep.asked);
            }
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(pace_.sleeps.size(), kWaits.size() + c.woken.size());
        // However the sleeps were cut, the show lasts as long, to the
        // millisecond.
        EXPECT_EQ(std::chrono::floor<milliseconds>(pace_.now), milliseconds(4720));
        DiscardAllWindows();
    }
}

// Closed while it sleeps, the screen sleeps no more and never shows its
// controls.
TEST_F(IntroPaceTest, AClosedScreenSleepsNoMore) {
    for (const int closeAt : {0, 7, 17}) {
        SCOPED_TRACE(closeAt);
        pace_ = RecordedPace();
        FrmIntroduction* intro = Open();
        const QPointer<FrmIntroduction> alive(intro);
        bool controlsShown = false;
        pace_.onSleep = [&](const RecordedPace::Sleep& sleep) {
            if (sleep.wait == closeAt && alive) {
                alive->windowHandle()->close();
            }
        };
        intro->DrawIntro();
        if (alive) {
            EXPECT_TRUE(alive->IsClosed());
            controlsShown = alive->CmdCont()->isVisible() || alive->ChkShowAgain()->isVisible();
        }
        EXPECT_EQ(pace_.sleeps.size(), size_t(closeAt + 1));
        EXPECT_FALSE(controlsShown);
        DiscardAllWindows();
    }
}

}  // namespace
