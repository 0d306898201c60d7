#include "shell/startup.h"

#include "diary/settings_store.h"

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
