/*
 * Edits a copy of the control's palette and hands it back whole; a null control is left alone.
 */
#include "shell/fixed_ground.h"

#include <QWidget>

void SetFixedGround(QWidget* control, QPalette::ColorRole ground, QColor colour) {
    if (control == nullptr) {
        return;
    }
    QPalette palette = control->palette();
    palette.setColor(ground, colour);
    if (ground == QPalette::Base) {
        palette.setColor(QPalette::Text, Qt::black);
    } else if (ground == QPalette::Window) {
        palette.setColor(QPalette::WindowText, Qt::black);
        // Without this a plain child widget would leave its Window ground unpainted.
        control->setAutoFillBackground(true);
    }
    control->setPalette(palette);
}
