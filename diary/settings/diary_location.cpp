/*
 * Settles the diary folder by trying its sources in a fixed order and returning at the first that
 * decides. A configured folder that cannot be used ends in an error instead of falling through to
 * the home folder, so a mistyped or unmounted path does not quietly start a second diary.
 */
#include "diary/settings/diary_location.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "diary/files/file_errors.h"
#include "diary/settings/settings_store.h"

InstallKind ThisInstallKind() {
#if defined(PENLARK_PACKAGED) && PENLARK_PACKAGED
    return InstallKind::Packaged;
#else
    return InstallKind::OwnFolder;
#endif
}

DiaryLocation DefaultDiaryLocation(InstallKind kind, const QString& programFolder,
                                   const QString& settingsPath, const QString& home) {
    if (kind == InstallKind::OwnFolder) {
        return {programFolder, {}};
    }
    const QString chosen = SettingsStore(settingsPath).ReadSetting(kSettingDiary, {});
    if (!chosen.isEmpty()) {
        // A relative path would depend on the working directory, so it is refused even when such a
        // folder exists.
        if (QDir::isRelativePath(chosen) || !QFileInfo(chosen).isDir()) {
            return {{},
                    QStringLiteral("設定の日記フォルダーが見つかりません: %1（%2 の diary=）")
                        .arg(chosen, settingsPath)};
        }
        return {QDir::cleanPath(chosen), {}};
    }
    if (home.isEmpty()) {
        return {
            {},
            QStringLiteral("ホームフォルダーが分からないため、日記フォルダーを決められません。")};
    }
    const QString folder = QDir(home).filePath(QStringLiteral("Penlark"));
    // A diary is private: made for its owner alone. One there already keeps
    // the mode its owner gave it.
    if (mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        return {{},
                QStringLiteral("日記フォルダーを作れません: %1（%2）")
                    .arg(folder, FileErrorReason(FileTask::WriteEntry, errno))};
    }
    // mkdir also reports EEXIST for a plain file or a dangling link, hence this check; a link to a
    // folder passes.
    if (!QFileInfo(folder).isDir()) {
        return {
            {},
            QStringLiteral("日記フォルダーの場所にフォルダーでないものがあります: %1").arg(folder)};
    }
    return {folder, {}};
}
