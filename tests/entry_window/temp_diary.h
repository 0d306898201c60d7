/*
 * Sets up a store and settings inside a temporary folder, bundles them as services, and lets tests
 * inspect the resulting files.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "diary/entry_store.h"
#include "diary/settings_store.h"
#include "shell/app_services.h"

// A diary folder and a settings file of their own, removed afterwards.
struct TempDiary {
    // Declared first so it is destroyed last, after the objects given paths inside it.
    QTemporaryDir dir;
    std::unique_ptr<EntryStore> store;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppServices> services;

    explicit TempDiary(const QString& diarySubfolder = QStringLiteral("diary")) {
        // Always "diary", whatever the argument: passing "missing" gives the store a path not
        // created here.
        QDir(dir.path()).mkdir(QStringLiteral("diary"));
        store = std::make_unique<EntryStore>(dir.filePath(diarySubfolder));
        settings = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("at.ini")));
        services = std::make_unique<AppServices>(AppServices{*store, *settings});
    }

    QString DiaryPath() const { return dir.filePath(QStringLiteral("diary")); }

    QStringList EntryFiles() const {
        // Yields bare names, sorted; prefix DiaryPath() before calling ReadBytes.
        return QDir(DiaryPath()).entryList({QStringLiteral("*.drf")}, QDir::Files, QDir::Name);
    }

    QByteArray ReadBytes(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            // A file that cannot be opened looks the same as an empty one.
            return {};
        }
        return f.readAll();
    }

    QString LastTime() const {
        return settings->ReadSetting(kSettingLastTime, QStringLiteral("<absent>"));
    }
};
