#pragma once

#include <functional>

#include "shell/app_services.h"
#include "shell/drawing_surface.h"

// The skinned window in which one new entry is written. onSaved refreshes
// the main window's listing after the entry file has been written.
class FrmAdd : public DrawingSurface {
    Q_OBJECT
public:
    FrmAdd(AppServices& services, std::function<void()> onSaved, QWidget* parent);

private:
    AppServices& services_;
    std::function<void()> onSaved_;
};
