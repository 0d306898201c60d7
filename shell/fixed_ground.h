#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// Gives a control a ground of a fixed colour and, with it, black text: a
// ground fixed while the text colour follows the desktop's palette leaves
// light text on white under a dark palette. A Window ground fixes
// WindowText and is painted by the control itself; a Base ground fixes Text.
void SetFixedGround(QWidget* control, QPalette::ColorRole ground, QColor colour);
