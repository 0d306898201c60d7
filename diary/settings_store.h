#pragma once

#include <QString>

inline const QString kSettingLog0 = QStringLiteral("log0");
inline const QString kSettingLastTime = QStringLiteral("lasttime");

// Per-user text values under application "at", section "sv", kept in an INI
// file. Reading never fails: an absent key, or a file that cannot be read,
// gives the default.
class SettingsStore {
  public:
    explicit SettingsStore(QString iniPath = DefaultPath());

    // <user configuration folder>/penlark/at.ini
    static QString DefaultPath();
    QString Path() const { return path_; }

    QString ReadSetting(const QString& key, const QString& defaultValue) const;
    // Gives false when the value could not be stored.
    bool WriteSetting(const QString& key, const QString& value);

  private:
    QString path_;
};

// The introduction screen is shown exactly when log0 equals "N".
inline bool IntroWanted(const QString& log0) {
    return log0 == QStringLiteral("N");
}
