#pragma once

#include <functional>

#include "shell/app_services.h"
#include "shell/drawing_surface.h"

// The animated welcome screen. onLaunch shows the main window.
class FrmIntroduction : public DrawingSurface {
    Q_OBJECT
public:
    FrmIntroduction(AppServices& services, std::function<void()> onLaunch);
    void DrawIntro();

private:
    AppServices& services_;
    std::function<void()> onLaunch_;
};
