#pragma once

class QAbstractButton;

// A dotted frame inside the button while the keyboard has brought the focus
// to it (the window's WA_KeyboardFocusChange, as for the style's own focus
// frames). The style draws a default button the same with and without the
// focus, so without it the keyboard's place would not show there.
void ShowKeyboardFocus(QAbstractButton* button);
