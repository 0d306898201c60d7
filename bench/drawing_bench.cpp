// Drawing itself: one entry card (its text cuts measured, or remembered)
// and the toolbar's button row, with the heap allocations each draw makes
// (a card covers 16,000 pixels: any allocation per pixel or per line would
// show).
#include <benchmark/benchmark.h>

#include <QColor>
#include <QStringList>

#include "bench/alloc_counter.h"
#include "main_window/entry_card.h"
#include "shell/drawing_surface.h"
#include "shell/skin.h"

namespace {

template <typename Draw>
void MeasureDraws(benchmark::State& state, Draw draw) {
    draw(0);  // fonts and pictures are made on first use
    const std::int64_t before = AllocationCount();
    std::int64_t draws = 0;
    for (auto _ : state) {
        draw(draws++);
    }
    if (before >= 0 && draws > 0) {
        state.counters["allocs_per_draw"] = double(AllocationCount() - before) / double(draws);
    }
}

// One card drawn again and again at the device pixel ratio `ratio` (0: the
// screen's); with cuts, its cuts remembered as the list remembers them.
void MeasureCard(benchmark::State& state, double ratio, bool hot, CutLengths* cuts) {
    DrawingSurface surface;
    if (ratio > 0) {
        surface.FixScale(ratio);
    }
    surface.resize(205, 360);
    surface.ClearSurface();
    const QString title = QStringLiteral("友達と会った 1234: 駅前の喫茶店で長話をした日");
    const QString date = QStringLiteral("2003/05/14 21:07");
    MeasureDraws(state, [&](std::int64_t) {
        DrawEntryCard(surface, 0, 80, title, date, QStringLiteral("なし"), hot, cuts);
    });
}

// The toolbar's button row, its hot button moving, at the ratio `ratio` (0:
// the screen's).
void MeasureToolbarRow(benchmark::State& state, double ratio) {
    DrawingSurface surface;
    if (ratio > 0) {
        surface.FixScale(ratio);
    }
    surface.resize(600, 100);
    surface.ClearSurface();
    const QStringList captions{QStringLiteral("日記を書く"), QStringLiteral("削除する"),
                               QStringLiteral("HTML化")};
    MeasureDraws(state,
                 [&](std::int64_t n) { DrawButtonRow(surface, 0, 48, captions, int(n % 4) - 1); });
}

void DrawCard(benchmark::State& state) {
    MeasureCard(state, 0, state.range(0) != 0, nullptr);
}

// The same card with its cuts remembered, as the list draws a card again.
void DrawCardRemembered(benchmark::State& state) {
    CutLengths cuts;
    MeasureCard(state, 0, state.range(0) != 0, &cuts);
}

void DrawToolbarRow(benchmark::State& state) {
    MeasureToolbarRow(state, 0);
}

// The same card and row on a high-density screen: the argument is the
// device pixel ratio in percent.
void DrawCardAtRatio(benchmark::State& state) {
    MeasureCard(state, double(state.range(0)) / 100.0, false, nullptr);
}

void DrawToolbarRowAtRatio(benchmark::State& state) {
    MeasureToolbarRow(state, double(state.range(0)) / 100.0);
}

// The primitives a card is made of: one body row (FillBox), one bevel
// (DrawLine) and one caption (MeasureWidth, DrawString).
class Primitive {
  public:
    Primitive() {
        surface_.resize(205, 90);
        surface_.ClearSurface();
    }
    DrawingSurface& Surface() { return surface_; }
    const QString caption = QStringLiteral("日付：2003/05/14 21:07");

  private:
    DrawingSurface surface_;
};

void DrawFillBox(benchmark::State& state) {
    Primitive p;
    MeasureDraws(state, [&](std::int64_t n) {
        const double y = 2 + double(n % 75);
        p.Surface().FillBox(2, y, 196, y, QColor(230 - int(n % 75), 230, 250));
    });
}

void DrawBevelLine(benchmark::State& state) {
    Primitive p;
    MeasureDraws(
        state, [&](std::int64_t) { p.Surface().DrawLine(2, 76, 196, 76, QColor(100, 100, 200)); });
}

void MeasureCaption(benchmark::State& state) {
    Primitive p;
    MeasureDraws(state, [&](std::int64_t) {
        benchmark::DoNotOptimize(p.Surface().MeasureWidth(p.caption));
    });
}

void DrawCaption(benchmark::State& state) {
    Primitive p;
    MeasureDraws(state, [&](std::int64_t) {
        p.Surface().SetPen(12, 35);
        p.Surface().DrawString(p.caption);
    });
}

}  // namespace

BENCHMARK(DrawFillBox);
BENCHMARK(DrawBevelLine);
BENCHMARK(MeasureCaption);
BENCHMARK(DrawCaption);
BENCHMARK(DrawCard)->ArgName("hot")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawCardRemembered)->ArgName("hot")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawToolbarRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawCardAtRatio)
    ->ArgName("percent")
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawToolbarRowAtRatio)
    ->ArgName("percent")
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMicrosecond);
