#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// Gives a control a ground of the design's own colour and, with it, the
// design's black text: a ground fixed while the text colour follows the
// desktop's palette leaves light text on white under a dark palette.
// A Window ground fixes WindowText; a Base ground fixes Text.
void SetDesignGround(QWidget* control, QPalette::ColorRole ground, QColor colour);
