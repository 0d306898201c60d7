#pragma once

#include <QDate>
#include <QString>

class SettingsStore;

// 定型文: the text a new entry's body starts with. One for every day, and
// one for each day of the week that takes the place of it; none is set
// until the user sets one, and then the new entry window starts as before.

// The settings key of the text for a day of the week (1 Monday to 7 Sunday,
// as QDate counts them), or with 0 for every day.
QString TemplateKey(int dayOfWeek);

// The most characters one text may hold: the settings file holds them all.
inline constexpr qsizetype kTemplateLimit = 2000;

// The text set for a day of the week (0: every day); empty when none is.
QString ReadTemplate(const SettingsStore& settings, int dayOfWeek);
// The text a new entry of that day starts with: its weekday's own when one
// is set, else the one for every day; empty when neither is.
QString TemplateFor(const SettingsStore& settings, const QDate& day);
// Sets the text (longer ones are cut to kTemplateLimit); false when it could
// not be stored.
bool WriteTemplate(SettingsStore& settings, int dayOfWeek, const QString& text);
