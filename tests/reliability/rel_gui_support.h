#pragma once

// A diary in a temporary folder with settings beside it, and the program's
// windows over it, driven the way a user drives them.

#include <QPoint>
#include <QString>
#include <memory>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"
#include "tests/support/diary_test_support.h"

namespace rel {

class GuiDiary {
  public:
    // A diary folder "diary" in a fresh temporary folder, or the given one.
    GuiDiary();
    explicit GuiDiary(const QString& diaryFolder, const QString& settingsFile);
    ~GuiDiary();

    QString Folder() const { return folder_; }
    QString File(const QString& name) const;
    EntryStore& Store() { return *store_; }
    SettingsStore& Settings() { return *settings_; }
    AppServices& Services() { return *services_; }

    // Writes an entry file with exactly these bytes.
    void Put(const QString& name, const QByteArray& bytes) const;

    // The main window, shown; the test owns it.
    FrmMain& OpenMain();
    FrmMain& Main() { return *main_; }
    // Pointer move and press over list row `row` of picList.
    void HoverRow(int row);
    void PressRow(int row);
    // Press on toolbar button 0 "日記を書く", 1 "削除する" or 2 "HTML化".
    void PressToolbar(int button);
    // The entry file behind the selected entry, as the last scan listed it.
    QString SelectedName() const;

  private:
    std::unique_ptr<diary_test::TempFolder> temp_;
    QString folder_;
    std::unique_ptr<EntryStore> store_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<FrmMain> main_;
    int hoverShift_ = 0;
};

}  // namespace rel
