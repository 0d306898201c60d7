/*
 * Stores the texts under one settings key per weekday plus a shared one, cutting them to the same
 * limit on reading and writing.
 */
#include "diary/settings/entry_template.h"

#include "diary/settings/settings_store.h"

QString TemplateKey(int dayOfWeek) {
    return dayOfWeek == 0 ? QStringLiteral("template")
                          : QStringLiteral("template%1").arg(dayOfWeek);
}

QString ReadTemplate(const SettingsStore& settings, int dayOfWeek) {
    if (dayOfWeek < 0 || dayOfWeek > 7) {
        return {};
    }
    return settings.ReadSetting(TemplateKey(dayOfWeek), QString()).left(kTemplateLimit);
}

QString TemplateFor(const SettingsStore& settings, const QDate& day) {
    if (day.isValid()) {
        // A text stored as empty counts as unset, so clearing Wednesday's ("template3") brings the
        // shared one back.
        if (QString own = ReadTemplate(settings, day.dayOfWeek()); !own.isEmpty()) {
            return own;
        }
    }
    return ReadTemplate(settings, 0);
}

bool WriteTemplate(SettingsStore& settings, int dayOfWeek, const QString& text) {
    if (dayOfWeek < 0 || dayOfWeek > 7) {
        return false;
    }
    // Cut before comparing, as ReadTemplate cuts too: 2500 characters whose first 2000 are already
    // stored cause no write.
    const QString kept = text.left(kTemplateLimit);
    // An unchanged text leaves the file as it is.
    if (ReadTemplate(settings, dayOfWeek) == kept) {
        return true;
    }
    return settings.WriteSetting(TemplateKey(dayOfWeek), kept);
}
