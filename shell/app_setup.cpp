#include "shell/app_setup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTranslator>

#include "shell/accessible_surface.h"
#include "shell/drawing_surface.h"
#include "shell/skin.h"

void SetupApplication(QApplication& app) {
    // Only the name: a display name would be appended by the X11 platform to
    // every window title ("新しいページ — Penlark"), and each window has its
    // own exact caption. Caption-less message boxes name "Penlark" themselves.
    QCoreApplication::setApplicationName(QStringLiteral("penlark"));

    // The program asks for its two faces by their usual names; these are the
    // Debian fonts with the same look and metrics, best first.
    QFont::insertSubstitutions(kGothicFont,
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                                QStringLiteral("TakaoPGothic"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(kArialFont,
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});

    // The toolkit's own texts (buttons, text box menus) in Japanese, whatever
    // the locale.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }

    // Screen readers find what the windows draw themselves.
    InstallAccessibleSurfaces();

    const QImage& icon = Skin::Get().appIcon;
    if (!icon.isNull()) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
}
