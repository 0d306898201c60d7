#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "shell/app_services.h"

// A diary folder ("diary") and a settings file ("at.ini") of their own in a
// temporary folder that is removed afterwards, and the services the windows
// take.
struct TempDiary {
    // What ReadSetting gives for a key that was never written.
    static inline const QString kAbsent = QStringLiteral("<absent>");

    QTemporaryDir dir;
    EntryStore store{MadeFolder(dir, QStringLiteral("diary"))};
    SettingsStore settings{dir.filePath(QStringLiteral("at.ini"))};
    AppServices services{store, settings};

    QString DiaryPath() const { return dir.filePath(QStringLiteral("diary")); }
    QString DiaryFile(const QString& name) const { return DiaryPath() + u'/' + name; }

    QStringList EntryFiles() const {
        return QDir(DiaryPath()).entryList({QStringLiteral("*.drf")}, QDir::Files, QDir::Name);
    }

    static QByteArray ReadBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString LastTime() const { return settings.ReadSetting(kSettingLastTime, kAbsent); }
    QString Log0() const { return settings.ReadSetting(kSettingLog0, kAbsent); }

  private:
    static QString MadeFolder(const QTemporaryDir& parent, const QString& name) {
        QDir(parent.path()).mkpath(name);
        return parent.filePath(name);
    }
};
