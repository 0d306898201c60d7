// The calendar and この日 on generated diaries: each window from its making
// to its first paint, opened at the newest entry's day over the main window
// as Ctrl+D and Ctrl+Y open it. Both take the diary's names from the main
// window's scan; the calendar looks at the files of one month, この日 at the
// names of one day in each year, and each reads only the titles it shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <optional>

#include "bench/generated_diary.h"
#include "calendar/frm_calendar.h"
#include "calendar/frm_this_day.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"

namespace {

SettingsStore& CalendarSettings() {
    static QTemporaryDir dir;
    static SettingsStore settings(dir.filePath(QStringLiteral("at.ini")));
    return settings;
}

// Notes the first paint event a widget receives.
class FirstPaint : public QObject {
  public:
    bool painted = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Shows a window the benchmark owns and waits (up to ten seconds) for its
// first paint; gives whether it came.
bool ShownAndPainted(QWidget& window) {
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    FirstPaint spy;
    window.installEventFilter(&spy);
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!spy.painted && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    window.removeEventFilter(&spy);
    return spy.painted;
}

DiaryViewHooks HooksOf(FrmMain& window) {
    return {[&window]() -> const EntryListing& {
                window.ScanView();
                return window.Entries().Names();
            },
            [&window](const QString& name) { window.SelectEntry(name); }};
}

// The main window over a generated diary of state.range(0) entries, and the
// day of its newest entry.
struct MainOver {
    explicit MainOver(int entries) : store(GeneratedDiary(entries)) { ShownAndPainted(window); }
    QDate NewestDay() const { return EntryNameDay(window.Entries().NameAt(0)).value_or(QDate()); }

    EntryStore store;
    AppServices services{store, CalendarSettings()};
    FrmMain window{services};
};

void CalendarFirstMonth(benchmark::State& state) {
    MainOver main(int(state.range(0)));
    const QDate day = main.NewestDay();
    for (auto _ : state) {
        FrmCalendar calendar(main.services, HooksOf(main.window), day, nullptr);
        if (!ShownAndPainted(calendar)) {
            state.SkipWithError("the calendar was never painted");
            break;
        }
        benchmark::DoNotOptimize(calendar.Written()[size_t(day.day())].entries);
        calendar.hide();
    }
}
BENCHMARK(CalendarFirstMonth)->Arg(10)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void ThisDayOpen(benchmark::State& state) {
    MainOver main(int(state.range(0)));
    const QDate day = main.NewestDay();
    for (auto _ : state) {
        FrmThisDay thisDay(main.services, HooksOf(main.window), day, QString(), nullptr);
        if (!ShownAndPainted(thisDay)) {
            state.SkipWithError("この日 was never painted");
            break;
        }
        benchmark::DoNotOptimize(thisDay.Rows().size());
        thisDay.hide();
    }
}
BENCHMARK(ThisDayOpen)->Arg(10)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
