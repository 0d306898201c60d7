#include "main_window/small_window.h"

#include <QDialog>
#include <QPalette>
#include <QPushButton>

#include "shell/drawing_surface.h"
#include "shell/fixed_ground.h"
#include "shell/focus_cue.h"
#include "shell/window_services.h"

void SetupSmallWindow(QDialog* window, const QString& caption, QSize size) {
    SetupWindow(window, WindowSetup{caption, WindowBorder::FixedDialog, StartPosition::ScreenCentre,
                                    false, size});
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFont(QFont(kGothicFont, 9));
    SetFixedGround(window, QPalette::Window, Qt::white);
}

QPushButton* AddSmallButton(QDialog* window, const QString& text, const QString& name, int left,
                            int top, bool isDefault) {
    auto* button = new QPushButton(text, window);
    button->setObjectName(name);
    button->setAutoDefault(isDefault);
    if (isDefault) {
        button->setDefault(true);
    }
    PlaceControl(button, left, top, 93, 25);
    ShowKeyboardFocus(button);
    return button;
}
