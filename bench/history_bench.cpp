// What keeping the replaced text as a version costs an edit's save: the
// save as the store makes it, with its history, against the same save
// without one (the checked, durable replace alone), taken in turns; and
// what a history of 100,000 versions costs the list: hover redraws and
// first scans of a diary with it against the same diary without.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

#include "bench/generated_diary.h"
#include "diary/files/entry_file.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/history/entry_history.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"

namespace {

constexpr int kEntries = 200;
constexpr int kVersionsEach = 20;  // an entry's history as a few weeks of edits leave it

// kEntries entries of about 2 KB, each with kVersionsEach versions when
// withHistory.
QString EditDiary(const QString& name, bool withHistory) {
    bool made = false;
    const QString folder = BenchFolder(name, &made);
    if (!made) {
        return folder;
    }
    const QByteArray text = "題名\r\n" + QByteArray(2000, 'x') + "\r\n";
    const qint64 firstMs = qint64(1767225600) * 1000;
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray entry = EntryFileName(qint64(1000000000) + i * 3600);
        QFile file(QFile::decodeName(QFile::encodeName(folder) + '/' + entry));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        if (!withHistory) {
            continue;
        }
        const QByteArray versions =
            QFile::encodeName(folder) + '/' + kHistoryFolderName + '/' + entry;
        MakePrivateFolders(versions);
        for (int v = 0; v < kVersionsEach; ++v) {
            QFile version(QFile::decodeName(
                versions + '/' + EntryHistory::VersionFileName(firstMs + v * 60000, "bench000")));
            version.open(QIODevice::WriteOnly);
            version.write(text);
        }
    }
    return folder;
}

// The replace an edit's save made before it kept a version.
bool SaveWithoutHistory(const QString& folder, const QByteArray& bare, const QByteArray& bytes) {
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder));
    struct stat st {};
    if (!dir.Valid() || fstatat(dir.Get(), bare.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISLNK(st.st_mode)) {
        return false;
    }
    SafeWriteOptions options;
    options.tempPrefix = ".penlark-";
    options.expected = StampEntryFile(dir.Get(), bare.constData());
    return ReplaceFile(dir.Get(), bare, bytes, FileMode::Private().KeepingReplaced(), options).Ok();
}

double ThreadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// One save with the history and one without in each iteration, on entries
// taken in turn; the medians of each (wall-clock and this thread's processor
// time) are the counters.
void EditSaveInTurns(benchmark::State& state) {
    const QString with = EditDiary(QStringLiteral("edit-with-history"), true);
    const QString without = EditDiary(QStringLiteral("edit-without-history"), false);
    EntryStore store(with);
    store.History().SetComputerId("bench001");
    EntryList list;
    store.ScanEntries(list);
    const QStringList names = store.ReadListing();
    std::vector<double> withUs;
    std::vector<double> withoutUs;
    std::vector<double> withCpu;
    std::vector<double> withoutCpu;
    int turn = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const QString name = names.at(turn % names.size());
        const QByteArray bytes = "題名\r\n" + QByteArray(2000, char('a' + turn % 26)) + "\r\n";
        ++turn;
        const QByteArray path = QFile::encodeName(with + QLatin1Char('/') + name);
        const EntryStamp stamp = StampEntryFile(AT_FDCWD, path.constData());
        // Each goes first every other turn: a save's flush may wait for
        // what the one before it left to the journal.
        bool saved = false;
        bool plain = false;
        auto timed = [](const std::function<bool()>& save, bool* ok, std::vector<double>& cpu) {
            const double cpuStart = ThreadCpuUs();
            const auto start = Clock::now();
            *ok = save();
            const double us =
                std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            cpu.push_back(ThreadCpuUs() - cpuStart);
            return us;
        };
        auto withHistory = [&] {
            bool changed = false;
            return store.ReplaceEntry(name, bytes, stamp, &changed).ok;
        };
        auto withoutHistory = [&] { return SaveWithoutHistory(without, name.toLatin1(), bytes); };
        if (turn % 2) {
            withUs.push_back(timed(withHistory, &saved, withCpu));
            withoutUs.push_back(timed(withoutHistory, &plain, withoutCpu));
        } else {
            withoutUs.push_back(timed(withoutHistory, &plain, withoutCpu));
            withUs.push_back(timed(withHistory, &saved, withCpu));
        }
        if (!saved || !plain) {
            state.SkipWithError("a save failed");
            return;
        }
    }
    state.counters["us_with"] = Median(withUs);
    state.counters["us_without"] = Median(withoutUs);
    state.counters["cpu_us_with"] = Median(withCpu);
    state.counters["cpu_us_without"] = Median(withoutCpu);
}

constexpr int kListedEntries = 50000;
constexpr int kVersionsPerEntry = 2;  // 100,000 versions in all

// The generated diary of kListedEntries entries (as hard links, so that
// nothing is copied) with a history of kVersionsPerEntry versions of each
// entry, themselves hard links to its file.
QString DiaryWithHistory() {
    bool made = false;
    const QString folder = BenchFolder(QStringLiteral("with-history"), &made);
    if (!made) {
        return folder;
    }
    const QString source = GeneratedDiary(kListedEntries);
    EntryStore store(source);
    const QByteArray to = QFile::encodeName(folder);
    const QByteArray history = to + '/' + kHistoryFolderName;
    MakePrivateFolders(history);
    const qint64 firstMs = qint64(1767225600) * 1000;
    for (const QString& name : store.ReadListing()) {
        const QByteArray bare = QFile::encodeName(name);
        const QByteArray from = QFile::encodeName(source) + '/' + bare;
        link(from.constData(), (to + '/' + bare).constData());
        const QByteArray versions = history + '/' + bare;
        MakePrivateFolders(versions);
        for (int v = 0; v < kVersionsPerEntry; ++v) {
            const QByteArray version =
                versions + '/' + EntryHistory::VersionFileName(firstMs + v * 60000, "bench000");
            link(from.constData(), version.constData());
        }
    }
    return folder;
}

SettingsStore& HistoryBenchSettings() {
    static QTemporaryDir dir;
    static SettingsStore settings(dir.filePath(QStringLiteral("at.ini")));
    return settings;
}

// A main window on a folder, shown and painted, its list hovered.
class ListedWindow {
  public:
    explicit ListedWindow(const QString& folder)
        : store_(folder), services_{store_, HistoryBenchSettings()}, window_(services_) {
        window_.setAttribute(Qt::WA_DeleteOnClose, false);
        window_.show();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 500) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        for (int warm = 0; warm < 20; ++warm) {
            Hover();
        }
    }
    void Hover() {
        emit window_.Controls().picList->PointerMoved(QPointF(50, (move_++ % 2) * 80 + 40),
                                                      Qt::NoButton);
    }
    int Count() const { return window_.Entries().Count(); }

  private:
    EntryStore store_;
    AppServices services_;
    FrmMain window_;
    int move_ = 0;
};

// Hover redraws and first scans (a store made anew, its folder read whole)
// of the diary with its history and without, batch after batch in turns.
void ListWithHistoryInTurns(benchmark::State& state) {
    const QString folders[] = {GeneratedDiary(kListedEntries), DiaryWithHistory()};
    std::vector<std::unique_ptr<ListedWindow>> windows;
    for (const QString& folder : folders) {
        windows.push_back(std::make_unique<ListedWindow>(folder));
    }
    constexpr int kRounds = 21;
    constexpr int kBatch = 40;
    using Clock = std::chrono::steady_clock;
    std::vector<double> hover[2];
    std::vector<double> firstScan[2];
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const int i = (k + round) % 2;
                auto start = Clock::now();
                for (int b = 0; b < kBatch; ++b) {
                    windows[size_t(i)]->Hover();
                }
                hover[i].push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                    kBatch);
                start = Clock::now();
                EntryStore fresh(folders[i]);
                EntryList list;
                fresh.ScanEntries(list);
                firstScan[i].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (list.Count() != kListedEntries) {
                    state.SkipWithError("a scan did not list the diary");
                    return;
                }
            }
        }
    }
    if (windows[0]->Count() != kListedEntries || windows[1]->Count() != kListedEntries) {
        state.SkipWithError("a list did not hold its diary");
        return;
    }
    state.counters["hover_us_without"] = Median(hover[0]);
    state.counters["hover_us_with"] = Median(hover[1]);
    state.counters["scan_ms_without"] = Median(firstScan[0]);
    state.counters["scan_ms_with"] = Median(firstScan[1]);
}

}  // namespace

BENCHMARK(ListWithHistoryInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EditSaveInTurns)->UseRealTime()->Unit(benchmark::kMicrosecond);
