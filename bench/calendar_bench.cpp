// The calendar and この日 on generated diaries: each window from its making
// to its first paint over the main window, as Ctrl+D and Ctrl+Y open it.
// Both take the diary's names from the main window's scan; the calendar looks
// at the files of one month, この日 at the names of one day in each year, and
// each reads only the titles it shows. So that the diary's size is all that
// differs, the calendar opens on a month that holds the same ten entries at
// every size; a month as full as the hourly diaries' (about 560 entries) is
// timed beside it.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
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

// The month the calendar opens on, and its ten entries of about 1 KB, one a
// day from its first at 21:00.
const QDate kShownDay(2024, 6, 10);
constexpr int kMonthEntries = 10;

// A diary of `entries` entries whose June 2024 holds those ten: beside them,
// the oldest of the hourly diary of 200,000 (hard links to its files).
QString CalendarDiary(int entries) {
    bool made = false;
    const QString folder = BenchFolder(QStringLiteral("calendar-%1").arg(entries), &made);
    if (!made) {
        return folder;
    }
    const int others = entries - kMonthEntries;
    if (others > 0) {
        const QString hourly = GeneratedDiary(200000);
        const QStringList names =
            QDir(hourly).entryList({QStringLiteral("*.drf")}, QDir::Files, QDir::Name);
        for (int i = 0; i < others && i < names.size(); ++i) {
            const QByteArray from = QFile::encodeName(hourly + u'/' + names[i]);
            const QByteArray to = QFile::encodeName(folder + u'/' + names[i]);
            if (link(from.constData(), to.constData()) != 0) {
                QFile::copy(hourly + u'/' + names[i], folder + u'/' + names[i]);
            }
        }
    }
    EntryStore store(folder);
    const QString body = QString(u'\u3042').repeated(500);
    for (int day = 1; day <= kMonthEntries; ++day) {
        store.WriteEntryAt(QDateTime(QDate(2024, 6, day), QTime(21, 0)),
                           QStringLiteral("六月 %1 日").arg(day), body);
    }
    return folder;
}

// The main window over a generated diary of state.range(0) entries, and the
// day of its newest entry.
struct MainOver {
    explicit MainOver(const QString& folder) : store(folder) { ShownAndPainted(window); }
    QDate NewestDay() const { return EntryNameDay(window.Entries().NameAt(0)).value_or(QDate()); }

    EntryStore store;
    AppServices services{store, CalendarSettings()};
    FrmMain window{services};
};

void OpenCalendar(benchmark::State& state, MainOver& main, const QDate& day) {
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

void CalendarFirstMonth(benchmark::State& state) {
    MainOver main(CalendarDiary(int(state.range(0))));
    OpenCalendar(state, main, kShownDay);
}
BENCHMARK(CalendarFirstMonth)->Arg(10)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The newest month of the hourly diary: 24 entries a day.
void CalendarFullMonth(benchmark::State& state) {
    MainOver main(GeneratedDiary(int(state.range(0))));
    OpenCalendar(state, main, main.NewestDay());
}
BENCHMARK(CalendarFullMonth)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// At the hourly diaries' newest day: ten entries of one day in one year at
// 10, eight on that day in the newest of 23 years at 200,000, each year's
// 24 of that day in the others.
void ThisDayOpen(benchmark::State& state) {
    MainOver main(GeneratedDiary(int(state.range(0))));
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
