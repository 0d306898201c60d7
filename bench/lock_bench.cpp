// The windows on an encrypted diary: from nothing to the first painted list
// once the passphrase has been given, against the same diary plain. The
// key is derived once, before the timing (the passphrase window's work; its
// second is crypto_bench.cpp's UnlockKey); each start makes the store, gives
// it the unlocked key, builds the main window and waits for its first
// paint, whose cards read their titles through the key.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench/generated_diary.h"
#include "diary/crypto/diary_conversion.h"
#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/folder_stream.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"
#include "shell/drawing_surface.h"

namespace {

constexpr int kEntries = 50000;
constexpr int kRounds = 9;
const QByteArray kPassphrase = "benchmark passphrase";

SettingsStore& Settings() {
    static QTemporaryDir dir;
    static SettingsStore settings(dir.filePath(QStringLiteral("at.ini")));
    return settings;
}

const QByteArray& KeyFile() {
    static const QByteArray file = OpenPgpContext::GenerateKeyFile(kPassphrase);
    return file;
}

// The search diary of n entries (about 1 KB each), encrypted to the key
// file's key as penlark encrypt leaves it: NAME.drf.gpg and the key file.
// Written once per run on every core, without the syncs of the real
// conversion (only the reading is measured).
QString EncryptedDiary(int n) {
    bool made = false;
    const QString folder = BenchFolder(QStringLiteral("encrypted-%1").arg(n), &made);
    if (!made) {
        return folder;
    }
    const QString plain = GeneratedSearchDiary(n);
    const QStringList names = QDir(plain).entryList({QStringLiteral("*.drf")}, QDir::Files);
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> workers;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned w = 0; w < cores; ++w) {
        workers.emplace_back([&] {
            OpenPgpContext key;
            if (key.LoadKeyFile(KeyFile()) != CryptoError::None) {
                failed = true;
                return;
            }
            for (qsizetype i = next++; i < names.size(); i = next++) {
                QFile in(plain + u'/' + names[i]);
                QFile out(folder + u'/' + names[i] + QLatin1String(kEncryptedSuffix));
                QByteArray message;
                if (!in.open(QIODevice::ReadOnly) ||
                    key.Encrypt(in.readAll(), &message) != CryptoError::None ||
                    !out.open(QIODevice::WriteOnly) || out.write(message) != message.size()) {
                    failed = true;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder));
    if (failed || WriteDiaryKeyFile(dir.Get(), KeyFile()) != 0) {
        return {};
    }
    return folder;
}

class PaintSpy : public QObject {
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

// One start: the store, the key given (when there is one), the window shown
// and painted. Gives the milliseconds, or -1 when the list did not show the
// newest entry's title.
double StartOnce(const QString& folder, const std::shared_ptr<const OpenPgpContext>& key) {
    QElapsedTimer timer;
    timer.start();
    auto store = std::make_unique<EntryStore>(folder);
    if (key) {
        store->UseDiaryKey(key);
    }
    AppServices services{*store, Settings()};
    auto window = std::make_unique<FrmMain>(services);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    PaintSpy spy;
    window->installEventFilter(&spy);
    window->show();
    while (!spy.painted && timer.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const bool shown = spy.painted && window->Entries().Count() == kEntries &&
                       !window->Entries().TitleAt(0).isEmpty();
    window->removeEventFilter(&spy);
    window.reset();
    store.reset();
    QApplication::processEvents();
    return shown ? ms : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Plain and encrypted starts in turns, so that whatever else the machine
// does meanwhile falls on both alike; the counters give the medians.
void EncryptedStartInTurns(benchmark::State& state) {
    const QString plain = GeneratedSearchDiary(kEntries);
    const QString encrypted = EncryptedDiary(kEntries);
    auto key = std::make_shared<OpenPgpContext>();
    if (encrypted.isEmpty() || key->LoadKeyFile(KeyFile()) != CryptoError::None ||
        key->Unlock(kPassphrase) != CryptoError::None) {
        state.SkipWithError("no encrypted diary");
        return;
    }
    std::vector<double> plainMs;
    std::vector<double> encryptedMs;
    for (auto _ : state) {
        // One of each first, so that the fonts and the folders are warm.
        StartOnce(plain, nullptr);
        StartOnce(encrypted, key);
        for (int round = 0; round < kRounds; ++round) {
            const bool plainFirst = round % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                const bool isPlain = (k == 0) == plainFirst;
                const double ms = StartOnce(isPlain ? plain : encrypted, isPlain ? nullptr : key);
                if (ms < 0) {
                    state.SkipWithError("a list did not show its newest title");
                    return;
                }
                (isPlain ? plainMs : encryptedMs).push_back(ms);
            }
        }
    }
    state.counters["ms_plain"] = Median(plainMs);
    state.counters["ms_encrypted"] = Median(encryptedMs);
}

double MonotonicMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

// A main window on a diary, shown and painted, its titles read through the
// key when there is one.
class OpenWindow {
  public:
    OpenWindow(const QString& folder, const std::shared_ptr<const OpenPgpContext>& key)
        : store_(folder), services_{store_, Settings()}, window_(services_) {
        if (key) {
            store_.UseDiaryKey(key);
        }
        window_.setAttribute(Qt::WA_DeleteOnClose, false);
        PaintSpy spy;
        window_.installEventFilter(&spy);
        window_.show();
        QElapsedTimer waited;
        waited.start();
        while (!spy.painted && waited.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        window_.removeEventFilter(&spy);
    }
    bool Shows(int entries) const {
        return window_.Entries().Count() == entries && !window_.Entries().TitleAt(0).isEmpty();
    }
    // One pointer move: the hot card goes to the other of the first two rows,
    // and the list is redrawn as the window redraws it.
    void Hover() {
        emit window_.Controls().picList->PointerMoved(QPointF(50, (move_++ % 2) * 80 + 40),
                                                      Qt::NoButton);
    }

  private:
    EntryStore store_;
    AppServices services_;
    FrmMain window_;
    int move_ = 0;
};

// The hover over the list of the encrypted diary of 50,000 entries, its key
// given, against the same diary plain: batches in turns, medians per redraw
// in microseconds.
void EncryptedHoverInTurns(benchmark::State& state) {
    const QString plain = GeneratedSearchDiary(kEntries);
    const QString encrypted = EncryptedDiary(kEntries);
    auto key = std::make_shared<OpenPgpContext>();
    if (encrypted.isEmpty() || key->LoadKeyFile(KeyFile()) != CryptoError::None ||
        key->Unlock(kPassphrase) != CryptoError::None) {
        state.SkipWithError("no encrypted diary");
        return;
    }
    OpenWindow plainWindow(plain, nullptr);
    OpenWindow encryptedWindow(encrypted, key);
    OpenWindow* windows[] = {&plainWindow, &encryptedWindow};
    constexpr int kHoverRounds = 31;
    constexpr int kBatch = 40;
    std::vector<double> us[2];
    for (OpenWindow* window : windows) {
        for (int warm = 0; warm < 20; ++warm) {
            window->Hover();
        }
    }
    for (auto _ : state) {
        for (int round = 0; round < kHoverRounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const int i = (k + round) % 2;
                const double t0 = MonotonicMicroseconds();
                for (int b = 0; b < kBatch; ++b) {
                    windows[i]->Hover();
                }
                us[i].push_back((MonotonicMicroseconds() - t0) / kBatch);
            }
        }
    }
    if (!plainWindow.Shows(kEntries) || !encryptedWindow.Shows(kEntries)) {
        state.SkipWithError("a list did not show its diary");
        return;
    }
    state.counters["us_plain"] = Median(us[0]);
    state.counters["us_encrypted"] = Median(us[1]);
}

}  // namespace

BENCHMARK(EncryptedHoverInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EncryptedStartInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
