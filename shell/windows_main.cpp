#include <QApplication>
#include <QFile>
#include <QTimer>
#include <memory>
#include <type_traits>

#include "diary/crypto/diary_key.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "intro/frm_introduction.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"
#include "shell/app_setup.h"
#include "shell/picture_reader.h"
#include "shell/startup.h"
#include "shell/window_services.h"
#include "shell/windows_module.h"

// The only symbol the module exports (see shell/windows_module.h).
extern "C" __attribute__((visibility("default"))) int PenlarkWindowsMain(int* argc, char** argv) {
    // The diary is the folder that holds the program (a packaged program's
    // is the user's). Its first scan starts before anything else, on a
    // thread of its own, and runs while the toolkit starts; the main
    // window's first scan takes it over.
    const DiaryLocation diary = WindowsDiary(*argc, argv);
    std::unique_ptr<EntryStore> store;
    if (!diary.folder.isEmpty()) {
        store = OpenDiary(diary.folder);
    }
    QApplication app(*argc, argv);
    SetupApplication(app);
    if (!diary.error.isEmpty()) {
        MessageBox(diary.error, {}, MsgIcon::Critical);
        return 1;
    }
    if (!store) {
        store = OpenDiary(QCoreApplication::applicationDirPath());
    }
    // The windows do not read encrypted entries yet: rather than show the
    // diary empty and let a plain entry be written beside them, they say so.
    if (DiaryIsEncrypted(store->Folder())) {
        MessageBox(QStringLiteral("この日記は暗号化されています。画面ではまだ開けません。\n"
                                  "penlark decrypt で元に戻してから開いてください。"),
                   {}, MsgIcon::Critical);
        return 1;
    }
    SettingsStore settings(SettingsStore::DefaultPath(), store->Folder());
    AppServices services{*store, settings};

    WindowFlow flow;
    flow.showMain = [&services] {
        auto* window = new FrmMain(services);
        Show(window);
    };
    flow.showIntro = [&services, &flow] {
        auto* intro = new FrmIntroduction(services, flow.showMain);
        Show(intro);
        intro->DrawIntro();
    };
    // Start-up runs inside the event loop, so that closing the introduction
    // screen mid-animation ends the program like any last window closing.
    QTimer::singleShot(0, &app, [&settings, &flow] { Main(settings, flow); });
    return app.exec();
}

static_assert(std::is_same_v<decltype(&PenlarkWindowsMain), WindowsMainFunction>);

extern "C" __attribute__((visibility("default"))) bool PenlarkPictureReadable(const char* path) {
    return PictureReadable(QFile::decodeName(path));
}

static_assert(std::is_same_v<decltype(&PenlarkPictureReadable), PictureReadableFunction>);
