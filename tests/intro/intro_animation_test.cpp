#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <numeric>

#include "tests/intro/intro_fixture.h"

namespace {

constexpr int W = 312;

QRgb Opaque(QRgb c) {
    return c | 0xff000000;
}

bool AnyBlue(const QImage& image, int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
        for (int x = 1; x < W - 1; ++x) {
            if (IsBlue(image.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

// What the screen shows at the start of one of DrawIntro's waits.
struct Frame {
    double seconds = 0;
    QImage picture;
    bool showAgainHidden = false;
    bool contHidden = false;
    bool cancelHidden = false;
    bool writeButtonHidden = false;
    QRect writeButtonGeometry;
};

using IntroAnimation = IntroTest;

TEST_F(IntroAnimation, RunsEighteenStepsInOrderWithTheirWaits) {
    std::vector<Frame> frames;
    FrmIntroduction* intro = OpenIntro();
    FrmIntroduction::SetWaitObserverForTesting([&frames, intro](int index, double seconds) {
        EXPECT_EQ(index, static_cast<int>(frames.size()));
        Frame f;
        f.seconds = seconds;
        f.picture = intro->Picture().copy(0, 0, W, 213);
        f.showAgainHidden = intro->ChkShowAgain()->isHidden();
        f.contHidden = intro->CmdCont()->isHidden();
        f.cancelHidden = intro->CmdCancel()->isHidden();
        f.writeButtonHidden = intro->ImgWriteButton()->isHidden();
        f.writeButtonGeometry = intro->ImgWriteButton()->geometry();
        frames.push_back(f);
    });
    intro->DrawIntro();

    const std::vector<double> expectedWaits = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 1.0, 0.02,
                                               0.2, 0.2, 0.8, 0.2, 0.8, 0.2, 0.2, 0.2, 0.2};
    ASSERT_EQ(frames.size(), expectedWaits.size());
    double total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_DOUBLE_EQ(frames[i].seconds, expectedWaits[i]) << "wait " << i;
        total += frames[i].seconds;
    }
    EXPECT_NEAR(total, 4.72, 1e-9);

    // The check box and the buttons stay hidden through every wait; the
    // picture shows from step 15, in its place.
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].showAgainHidden) << i;
        EXPECT_TRUE(frames[i].contHidden) << i;
        EXPECT_TRUE(frames[i].cancelHidden) << i;
        EXPECT_EQ(frames[i].writeButtonHidden, i < 15) << i;
    }
    EXPECT_EQ(frames[15].writeButtonGeometry, QRect(125, 98, 62, 22));
    EXPECT_TRUE(intro->ChkShowAgain()->isVisible());
    EXPECT_TRUE(intro->CmdCont()->isVisible());
    EXPECT_TRUE(intro->CmdCancel()->isVisible());

    // What each step has added by the time its wait begins.
    const auto pixel = [&frames](int wait, int x, int y) {
        return Opaque(frames[wait].picture.pixel(x, y));
    };
    const QRgb a = FrmIntroduction::kStripeA;
    const QRgb b = FrmIntroduction::kStripeB;
    const QRgb white = 0xffffffff;
    const QRgb blue = FrmIntroduction::kBlue;
    struct Probe {
        int wait, x, y;
        QRgb colour;
    };
    const Probe probes[] = {
        // Step 1: rows 0, 12, 24 ... in A; the other sweeps are still to come.
        {0, 5, 0, a},
        {0, 5, 12, a},
        {0, 5, 204, a},
        {0, 5, 3, white},
        {0, 5, 1, white},
        // Steps 2 to 4 fill the rest of A, y % 3 == 0.
        {1, 5, 3, a},
        {1, 5, 6, white},
        {2, 5, 6, a},
        {3, 5, 9, a},
        {3, 5, 210, a},
        {3, 5, 10, white},
        // Steps 5 to 8 fill B, y % 3 == 1, from 10 back to 1.
        {4, 5, 10, b},
        {4, 5, 7, white},
        {5, 5, 7, b},
        {6, 5, 4, b},
        {6, 5, 1, white},
        {7, 5, 1, b},
        {7, 5, 211, b},
        // Step 9: the frame.
        {7, 0, 120, a},
        {8, 0, 120, blue},
        {8, 311, 5, blue},
        {8, 100, 212, blue},
        // Step 12: the upper rule; step 17: the lower one.
        {10, 100, 50, white},
        {11, 100, 50, blue},
        {16, 100, 150, a},
        {17, 100, 150, blue},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(pixel(p.wait, p.x, p.y), p.colour)
            << "wait " << p.wait << " at " << p.x << "," << p.y;
    }

    // The texts, each from its own step on.
    struct TextBand {
        int firstWait;
        int top, bottom;
    };
    for (const TextBand& t : {TextBand{9, 10, 34}, TextBand{10, 34, 50}, TextBand{13, 58, 74},
                              TextBand{14, 74, 98}, TextBand{16, 132, 150}}) {
        EXPECT_FALSE(AnyBlue(frames[t.firstWait - 1].picture, t.top, t.bottom))
            << "rows " << t.top << " before wait " << t.firstWait;
        EXPECT_TRUE(AnyBlue(frames[t.firstWait].picture, t.top, t.bottom))
            << "rows " << t.top << " at wait " << t.firstWait;
    }
}

TEST_F(IntroAnimation, WaitKeepsTheWindowLiveOnAMonotonicClock) {
    FrmIntroduction::SetTimeScaleForTesting(1.0);
    FrmIntroduction* intro = OpenIntro();

    // Timers and posted work run inside the wait.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    bool posted = false;
    QTimer::singleShot(0, intro, [&posted] { posted = true; });

    // The wait lasts its time: a timer due a little before its end has run
    // inside it, one due long after has not.
    bool nearTheEnd = false;
    bool longAfter = false;
    const QObject timers;  // its timers go with the test
    QTimer::singleShot(140, Qt::PreciseTimer, &timers, [&nearTheEnd] { nearTheEnd = true; });
    QTimer::singleShot(1500, Qt::PreciseTimer, &timers, [&longAfter] { longAfter = true; });
    EXPECT_TRUE(intro->WaitSeconds(0.15));
    ticker.stop();

    EXPECT_TRUE(nearTheEnd);
    EXPECT_FALSE(longAfter);
    EXPECT_TRUE(posted);
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(intro->IsClosed());
}

TEST_F(IntroAnimation, WaitEndsAtOnceWhenTheWindowIsClosed) {
    FrmIntroduction::SetTimeScaleForTesting(1.0);
    FrmIntroduction* intro = OpenIntro();
    const QPointer<FrmIntroduction> alive(intro);
    QTimer::singleShot(20, intro, [intro] { intro->close(); });

    // Cut short: a timer due well before the five seconds are up has not run.
    bool later = false;
    const QObject timers;  // its timer goes with the test
    QTimer::singleShot(2000, Qt::PreciseTimer, &timers, [&later] { later = true; });
    EXPECT_FALSE(intro->WaitSeconds(5.0));
    EXPECT_FALSE(later);
    EXPECT_TRUE(!alive || alive->IsClosed());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The window repaints during the waits, so that the drawing shows as it
// grows rather than all at once at the end.
TEST_F(IntroAnimation, WindowRepaintsDuringTheWaits) {
    FrmIntroduction::SetTimeScaleForTesting(0.1);  // long waits of 0.08 s and more
    FrmIntroduction* intro = OpenIntro();
    PaintCounter counter(intro);
    std::vector<int> paintsAtWait;
    FrmIntroduction::SetWaitObserverForTesting(
        [&paintsAtWait, &counter](int, double) { paintsAtWait.push_back(counter.paints); });
    intro->DrawIntro();
    paintsAtWait.push_back(counter.paints);

    ASSERT_EQ(paintsAtWait.size(), 19u);
    // The waits after the stripes (1 s), after the upper rule and after the
    // long sentence (0.8 s each).
    for (int wait : {7, 11, 13}) {
        EXPECT_GT(paintsAtWait[wait + 1], paintsAtWait[wait]) << "no repaint during wait " << wait;
    }
}

// Closing with the close box at any point of the animation ends it there:
// no more waits, nothing more drawn, the controls never show.
TEST_F(IntroAnimation, CloseBoxDuringAnyWaitStopsTheAnimation) {
    for (int closeAt : {0, 7, 8, 12, 14, 17}) {
        SCOPED_TRACE(closeAt);
        int launched = 0;
        FrmIntroduction* intro = OpenIntro([&launched] { ++launched; });
        const QPointer<FrmIntroduction> alive(intro);
        int waits = 0;
        QImage atClose;
        bool showAgainShown = false;
        FrmIntroduction::SetWaitObserverForTesting([&, intro](int index, double) {
            ++waits;
            if (index == closeAt) {
                atClose = intro->Picture().copy();
                // The close box, through the window system.
                intro->windowHandle()->close();
            }
        });
        intro->DrawIntro();
        if (alive) {
            EXPECT_TRUE(alive->IsClosed());
            EXPECT_FALSE(alive->isVisible());
            EXPECT_EQ(alive->Picture(), atClose);
            showAgainShown = !alive->ChkShowAgain()->isHidden() || !alive->CmdCont()->isHidden() ||
                             !alive->CmdCancel()->isHidden();
        }
        EXPECT_EQ(waits, closeAt + 1);
        EXPECT_FALSE(showAgainShown);
        EXPECT_EQ(launched, 0);
        EXPECT_EQ(StoredLog0(env_.settings), kAbsent);
        // The window is discarded and does not come back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
        EXPECT_EQ(FindIntro(), nullptr);
        FrmIntroduction::SetWaitObserverForTesting({});
    }
}

// The same when the window goes away during the real wait rather than
// between steps.
TEST_F(IntroAnimation, CloseDuringARealWaitStopsTheAnimation) {
    FrmIntroduction::SetTimeScaleForTesting(0.05);  // the animation lasts about 0.24 s
    FrmIntroduction* intro = OpenIntro();
    const QPointer<FrmIntroduction> alive(intro);
    int waits = 0;
    FrmIntroduction::SetWaitObserverForTesting([&waits, intro](int index, double) {
        ++waits;
        if (index == 7) {  // the one-second wait
            QTimer::singleShot(10, intro, [intro] { intro->windowHandle()->close(); });
        }
    });
    intro->DrawIntro();
    EXPECT_EQ(waits, 8);
    EXPECT_TRUE(!alive || alive->IsClosed());
    if (alive) {
        EXPECT_FALSE(IsBlue(alive->PixelAt(0, 120)));  // the frame of step 9 never came
    }
}

}  // namespace
