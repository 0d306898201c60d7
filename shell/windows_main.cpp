#include <QApplication>
#include <QFile>
#include <QTimer>
#include <memory>
#include <type_traits>
#include <vector>

#include "diary/crypto/openpgp_context.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "intro/frm_introduction.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"
#include "shell/app_setup.h"
#include "shell/diary_lock.h"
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
    SettingsStore settings(SettingsStore::DefaultPath(), store->Folder());
    // What the windows of one opening of the diary reach. A diary 暗号化
    // has just converted is opened anew, as encrypted, in a session of its
    // own; the earlier ones stay until the end for the windows going away.
    struct Session {
        std::unique_ptr<EntryStore> store;
        std::unique_ptr<DiaryLock> lock;
        std::unique_ptr<AppServices> services;
    };
    std::vector<std::unique_ptr<Session>> sessions;
    const auto open = [&settings, &sessions](std::unique_ptr<EntryStore> opened) -> Session& {
        auto session = std::make_unique<Session>();
        session->store = std::move(opened);
        session->lock = std::make_unique<DiaryLock>(*session->store, settings);
        session->services = std::make_unique<AppServices>(
            AppServices{*session->store, settings, session->lock.get()});
        sessions.push_back(std::move(session));
        return *sessions.back();
    };
    Session& first = open(std::move(store));
    // An encrypted diary seals new entries from the first write on; its
    // key file, when it cannot be used, is named before any window opens.
    if (const QString why = first.lock->Reload(); !why.isEmpty()) {
        MessageBox(why + QStringLiteral("\n日付だけを表示します。新しい日記は保存できません。"), {},
                   MsgIcon::Warning);
    }
    AppServices& services = *first.services;

    WindowFlow flow;
    std::function<void(Session&)> watchConversion;
    flow.showMain = [&services, &watchConversion, &first] {
        auto* window = new FrmMain(services);
        watchConversion(first);
        Show(window);
    };
    watchConversion = [&open, &watchConversion](Session& session) {
        session.lock->SetReopen(
            [&open, &watchConversion, &session](std::shared_ptr<const OpenPgpContext> key) {
                Session& next = open(OpenDiary(session.store->Folder()));
                next.lock->Reload();
                next.lock->UseKey(std::move(key));
                watchConversion(next);
                const QWidgetList before = QApplication::topLevelWidgets();
                Show(new FrmMain(*next.services));
                for (QWidget* old : before) {
                    if (qobject_cast<FrmMain*>(old) != nullptr) {
                        CloseWindow(old);
                    }
                }
            });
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
