/*
 * Settles what a run of the windows works on: which folder is the diary, the store that reads it,
 * and which window comes first. WindowsDiary takes its own option out of argv and otherwise falls
 * back on DiaryFolder; the folder it gives goes to OpenDiary, which starts the scan. Main runs
 * after these and picks the window from the saved setting.
 */
#include "shell/startup.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "diary/listing/listing_index.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"

void Main(const SettingsStore& settings, const WindowFlow& flow) {
    const QString log0 = settings.ReadSetting(kSettingLog0, QStringLiteral("N"));
    if (IntroWanted(log0)) {
        if (flow.showIntro) {
            flow.showIntro();
        }
    } else if (flow.showMain) {
        flow.showMain();
    }
}

QString DiaryFolder() {
    // What the application object reports: the program's own file, links
    // resolved, and the folder that holds it.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return program.isEmpty() ? QString() : QFileInfo(program).path();
}

DiaryLocation WindowsDiary(int& argc, char** argv) {
    QByteArray named;
    bool given = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        // A closing "--diary" with no value after it fails this test and stays in argv like a
        // foreign argument.
        if (arg == "--diary" && i + 1 < argc) {
            named = argv[++i];
            given = true;
        } else if (arg.startsWith("--diary=")) {
            named = arg.sliced(8).toByteArray();
            given = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    // With {program, --diary, /d, -x}, kept ends at 2: argv becomes {program, -x, nullptr} and
    // argc 2.
    argv[kept] = nullptr;
    argc = kept;
    if (!given) {
        return DefaultDiaryLocation(ThisInstallKind(), DiaryFolder(), SettingsStore::DefaultPath(),
                                    QDir::homePath());
    }
    const QString folder =
        QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(named)));
    // An empty name would resolve to the working folder, which exists, so it is refused by itself.
    if (named.isEmpty() || !QFileInfo(folder).isDir()) {
        return {{},
                QStringLiteral("日記フォルダーが見つかりません: %1").arg(QFile::decodeName(named))};
    }
    return {folder, {}};
}

std::unique_ptr<EntryStore> OpenDiary(const QString& folder) {
    auto store = std::make_unique<EntryStore>(folder);
    store->UseListingIndex(ListingIndexFolder());
    store->BeginFirstScan();
    return store;
}
