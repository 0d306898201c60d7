#pragma once

#include <QString>

// How the program was installed, which says where its diary is.
enum class InstallKind {
    // Into a folder of its own (as scripts/run.sh installs it): the diary is
    // the folder that holds the program.
    OwnFolder,
    // By a package, into a folder its users cannot write: the diary is the
    // folder the settings name, or ~/Penlark.
    Packaged,
};

// The kind this program was built as (the PENLARK_PACKAGED build option).
InstallKind ThisInstallKind();

inline const QString kSettingDiary = QStringLiteral("diary");

struct DiaryLocation {
    QString folder;  // empty when error says why there is none
    QString error;   // a message for the user, in Japanese
};

// The diary when no --diary names one. For a packaged program: the folder
// given by "diary" in the settings file at settingsPath (an absolute path;
// it must exist), otherwise ~/Penlark under home, made (owner only) when it
// is not there yet.
DiaryLocation DefaultDiaryLocation(InstallKind kind, const QString& programFolder,
                                   const QString& settingsPath, const QString& home);
