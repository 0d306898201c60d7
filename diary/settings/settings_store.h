#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

inline const QString kSettingLog0 = QStringLiteral("log0");
inline const QString kSettingLastTime = QStringLiteral("lasttime");

// Per-user text values under application "at", section "sv", kept in an INI
// file. Reading never fails: an absent key, or a file that cannot be read,
// gives the default.
class SettingsStore {
  public:
    // keepOutOf names a folder the settings file is never written into (the
    // diary folder); empty for none.
    explicit SettingsStore(QString iniPath = DefaultPath(), QString keepOutOf = {});

    // <user configuration folder>/penlark/at.ini
    static QString DefaultPath();
    QString Path() const { return path_; }

    // The program's own file holds a few dozen bytes. A larger one is not
    // the program's: it reads as holding nothing and is never replaced.
    static constexpr qsizetype kReadLimit = 64 * 1024;

    QString ReadSetting(const QString& key, const QString& defaultValue) const;
    // Gives false when the value could not be stored. It never waits on
    // anything for more than about a second, and never writes into a file
    // it finds at the path: the file is replaced whole (a link there too,
    // never what it leads to).
    bool WriteSetting(const QString& key, const QString& value);

  private:
    QString path_;
    QString keepOutOf_;
    std::chrono::nanoseconds lastWrite_{};  // on DiaryClock::Monotonic
};

// The settings file old with key set to value, as QSettings writes it, when
// old holds only plain values of the program's section (letters, digits and
// a few marks) or nothing, and the key and value are plain too: "[sv]", then
// a line "key=value" for each key in order. Nothing for any other file,
// which is left to QSettings itself. So a record of the last save costs no
// copy of the file and no syncs but those of its own replacement.
std::optional<QByteArray> PlainIniWithValue(const QByteArray& old, const QString& key,
                                            const QString& value);

// The introduction screen is shown exactly when log0 equals "N".
inline bool IntroWanted(const QString& log0) {
    return log0 == QStringLiteral("N");
}
