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

}  // namespace

BENCHMARK(EncryptedStartInTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
