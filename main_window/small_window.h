#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QPushButton;

// The look of the program's small windows (as the export windows): a fixed
// dialog centred on the screen, white, in the program's own text face. The
// window is deleted when it closes.
void SetupSmallWindow(QDialog* window, const QString& caption, QSize size);

// A button of the export windows' size at left, top; the default one (Return
// presses it) when isDefault. It shows where the keyboard focus is.
QPushButton* AddSmallButton(QDialog* window, const QString& text, const QString& name, int left,
                            int top, bool isDefault);
