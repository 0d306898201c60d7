#include "shell/startup.h"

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

std::unique_ptr<EntryStore> OpenDiary(const QString& folder) {
    auto store = std::make_unique<EntryStore>(folder);
    store->UseListingIndex(ListingIndexFolder());
    store->BeginFirstScan();
    return store;
}
