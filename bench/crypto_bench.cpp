// An encrypted diary: penlark encrypt's conversion of a whole diary against
// writing the same entries plain the program's safe way, the unlocking of
// the key at the format's largest S2K count, and the whole-diary search of
// 50,000 encrypted entries against its floor: every entry read and
// decrypted with the same library on every core, nothing else done.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "bench/generated_diary.h"
#include "diary/crypto/diary_conversion.h"
#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/entry_file.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"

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

constexpr int kSearchEntries = 50000;

// The generated search diary of 50,000 entries, encrypted (made once per
// run), and its key unlocked.
struct EncryptedDiary {
    QString folder;
    std::shared_ptr<OpenPgpContext> key;
};
const EncryptedDiary& GeneratedEncryptedDiary() {
    static const EncryptedDiary diary = [] {
        EncryptedDiary made;
        bool fresh = false;
        made.folder = BenchFolder(QStringLiteral("encrypted-search"), &fresh);
        const UniqueFd dir = OpenFolder(QFile::encodeName(made.folder));
        const QByteArray keyFile = OpenPgpContext::GenerateKeyFile(kPassphrase);
        made.key = std::make_shared<OpenPgpContext>();
        if (!fresh || !dir.Valid() || WriteDiaryKeyFile(dir.Get(), keyFile) != 0 ||
            made.key->LoadKeyFile(keyFile) != CryptoError::None ||
            made.key->Unlock(kPassphrase) != CryptoError::None) {
            made.key.reset();
            return made;
        }
        SafeWriteOptions quick;
        quick.durable = false;
        for (const auto& [name, bytes] : ReadEntries(kSearchEntries)) {
            QByteArray message;
            made.key->Encrypt(bytes, &message);
            ReplaceFile(dir.Get(), name + ".gpg", message, FileMode::Private(), quick);
        }
        return made;
    }();
    return diary;
}

// The whole-diary search of the encrypted diary, as the command line's
// search does it once the key is unlocked: a fresh listing, then every
// entry decrypted in memory and looked at.
void SearchEncryptedWhole(benchmark::State& state) {
    const EncryptedDiary& diary = GeneratedEncryptedDiary();
    if (!diary.key) {
        state.SkipWithError("no encrypted diary");
        return;
    }
    const EntryMatcher matcher(QString::fromUtf16(state.range(0) == 0 ? kRareWord : kAbsentWord));
    qsizetype matches = 0;
    for (auto _ : state) {
        EntryStore store(diary.folder);
        store.UseDiaryKey(diary.key);
        const SearchSource source = SearchSourceOf(store, store.ReadListing());
        const SearchOutcome outcome = SearchEntries(source, matcher, {}, [](const QStringList&) {});
        matches = outcome.matches;
        if (!outcome.unopened.empty()) {
            state.SkipWithError("an entry did not open");
            return;
        }
    }
    state.counters["matches"] = double(matches);
}

// The floor: the folder listed, and every entry file read and decrypted on
// every core the search may use, each thread with a librnp context of its
// own; nothing is decoded or matched.
void DecryptEveryEntryFloor(benchmark::State& state) {
    const EncryptedDiary& diary = GeneratedEncryptedDiary();
    if (!diary.key) {
        state.SkipWithError("no encrypted diary");
        return;
    }
    const QByteArray shared = diary.key->ShareUnlocked();
    for (auto _ : state) {
        const UniqueFd dir = OpenFolder(QFile::encodeName(diary.folder));
        std::vector<QByteArray> names;
        FolderStream stream(dir.Get());
        while (const dirent* entry = stream.Valid() ? stream.Next() : nullptr) {
            if (IsEncryptedEntryName(
                    QByteArrayView(entry->d_name, qsizetype(strlen(entry->d_name))))) {
                names.emplace_back(entry->d_name);
            }
        }
        std::atomic<size_t> next{0};
        std::atomic<qsizetype> opened{0};
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < UsableCores(); ++t) {
                threads.emplace_back([&] {
                    OpenPgpContext mine;
                    mine.LoadKeyFile(shared);
                    QByteArray plain;
                    for (size_t i = next++; i < names.size(); i = next++) {
                        const QByteArray message = ReadEntryFile(dir.Get(), names[i].constData(),
                                                                 kEntryReadLimit, ReadUntil::Limit);
                        if (mine.Decrypt(message, &plain) == CryptoError::None) {
                            ++opened;
                        }
                    }
                });
            }
        }
        if (opened != qsizetype(names.size()) || names.size() != size_t(kSearchEntries)) {
            state.SkipWithError("not every entry was decrypted");
            return;
        }
    }
}

}  // namespace

BENCHMARK(SearchEncryptedWhole)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DecryptEveryEntryFloor)->UseRealTime()->Unit(benchmark::kMillisecond);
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
