#pragma once

#include "shell/app_services.h"
#include "shell/drawing_surface.h"

// The main window: toolbar, the two gradient panels, the entry list and the
// preview.
class FrmMain : public DrawingSurface {
    Q_OBJECT
public:
    explicit FrmMain(AppServices& services, QWidget* parent = nullptr);

private:
    AppServices& services_;
};
