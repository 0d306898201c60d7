// An encrypted diary: penlark encrypt's conversion of a whole diary against
// writing the same entries plain the program's safe way, and the unlocking
// of the key at the format's largest S2K count.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <utility>
#include <vector>

#include "bench/generated_diary.h"
#include "diary/crypto/diary_conversion.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/entry_file.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"

namespace {

const QByteArray kPassphrase = "benchmark passphrase";

using Entries = std::vector<std::pair<QByteArray, QByteArray>>;

// The entries of the generated search diary of n (about 1 KB each).
Entries ReadEntries(int n) {
    const QString folder = GeneratedSearchDiary(n);
    Entries entries;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.drf")}, QDir::Files)) {
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        entries.emplace_back(
            QFile::encodeName(name),
            ReadEntryFile(AT_FDCWD, path.constData(), kEntryReadLimit, ReadUntil::Limit));
    }
    return entries;
}

// A new empty folder for one iteration's files.
UniqueFd FreshFolder(const char* what, int n, int iteration) {
    const QString path = BenchOutputFolder() +
                         QStringLiteral("/%1-%2-%3").arg(QLatin1String(what)).arg(n).arg(iteration);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return OpenFolder(QFile::encodeName(path));
}

// The floor: every entry written as the store writes one, whole and on disk
// before it takes its name.
void WritePlainEntries(benchmark::State& state) {
    const int n = int(state.range(0));
    const Entries entries = ReadEntries(n);
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const UniqueFd dir = FreshFolder("plain", n, iteration++);
        state.ResumeTiming();
        for (const auto& [name, bytes] : entries) {
            if (!ReplaceFile(dir.Get(), name, bytes, FileMode::Private()).Ok()) {
                state.SkipWithError("an entry was not written");
                return;
            }
        }
    }
}

// penlark encrypt's work once it has the key: each plain entry read,
// encrypted, written whole and on disk, and the plain file removed.
void EncryptDiary(benchmark::State& state) {
    const int n = int(state.range(0));
    const Entries entries = ReadEntries(n);
    OpenPgpContext key;
    if (key.LoadKeyFile(OpenPgpContext::GenerateKeyFile(kPassphrase)) != CryptoError::None) {
        state.SkipWithError("no key");
        return;
    }
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const UniqueFd dir = FreshFolder("encrypt", n, iteration++);
        SafeWriteOptions quick;
        quick.durable = false;
        for (const auto& [name, bytes] : entries) {
            ReplaceFile(dir.Get(), name, bytes, FileMode::Private(), quick);
        }
        sync();
        state.ResumeTiming();
        const ConversionResult result = EncryptEntries(dir.Get(), key);
        if (!result.Ok() || result.converted != n) {
            state.SkipWithError("the diary was not encrypted");
            return;
        }
    }
}

// The key derivation of one unlocking (iterated and salted S2K, SHA-512,
// 65,011,712 bytes).
void UnlockKey(benchmark::State& state) {
    const QByteArray keyFile = OpenPgpContext::GenerateKeyFile(kPassphrase);
    for (auto _ : state) {
        OpenPgpContext key;
        if (key.LoadKeyFile(keyFile) != CryptoError::None ||
            key.Unlock(kPassphrase) != CryptoError::None) {
            state.SkipWithError("the key did not unlock");
            return;
        }
    }
}

}  // namespace

BENCHMARK(WritePlainEntries)
    ->Arg(2000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EncryptDiary)
    ->Arg(2000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(UnlockKey)->UseRealTime()->Unit(benchmark::kMillisecond);
