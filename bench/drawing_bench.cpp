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

void DrawCard(benchmark::State& state) {
    DrawingSurface surface;
    surface.resize(205, 360);
    surface.ClearSurface();
    const bool hot = state.range(0) != 0;
    const QString title = QStringLiteral("友達と会った 1234: 駅前の喫茶店で長話をした日");
    const QString date = QStringLiteral("2003/05/14 21:07");
    MeasureDraws(state, [&](std::int64_t) {
        DrawEntryCard(surface, 0, 80, title, date, QStringLiteral("なし"), hot);
    });
}

// The same card with its cuts remembered, as the list draws a card again.
void DrawCardRemembered(benchmark::State& state) {
    DrawingSurface surface;
    surface.resize(205, 360);
    surface.ClearSurface();
    const bool hot = state.range(0) != 0;
    const QString title = QStringLiteral("友達と会った 1234: 駅前の喫茶店で長話をした日");
    const QString date = QStringLiteral("2003/05/14 21:07");
    CutLengths cuts;
    MeasureDraws(state, [&](std::int64_t) {
        DrawEntryCard(surface, 0, 80, title, date, QStringLiteral("なし"), hot, &cuts);
    });
}

void DrawToolbarRow(benchmark::State& state) {
    DrawingSurface surface;
    surface.resize(600, 100);
    surface.ClearSurface();
    const QStringList captions{QStringLiteral("日記を書く"), QStringLiteral("削除する"),
                               QStringLiteral("HTML化")};
    MeasureDraws(state,
                 [&](std::int64_t n) { DrawButtonRow(surface, 0, 48, captions, int(n % 4) - 1); });
}

// The same card and row on a high-density screen: the argument is the
// device pixel ratio in percent.
void DrawCardAtRatio(benchmark::State& state) {
    DrawingSurface surface;
    surface.FixScale(double(state.range(0)) / 100.0);
    surface.resize(205, 360);
    surface.ClearSurface();
    const QString title = QStringLiteral("友達と会った 1234: 駅前の喫茶店で長話をした日");
    const QString date = QStringLiteral("2003/05/14 21:07");
    MeasureDraws(state, [&](std::int64_t) {
        DrawEntryCard(surface, 0, 80, title, date, QStringLiteral("なし"), false);
    });
}

void DrawToolbarRowAtRatio(benchmark::State& state) {
    DrawingSurface surface;
    surface.FixScale(double(state.range(0)) / 100.0);
    surface.resize(600, 100);
    surface.ClearSurface();
    const QStringList captions{QStringLiteral("日記を書く"), QStringLiteral("削除する"),
                               QStringLiteral("HTML化")};
    MeasureDraws(state,
                 [&](std::int64_t n) { DrawButtonRow(surface, 0, 48, captions, int(n % 4) - 1); });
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
