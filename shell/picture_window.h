#pragma once

#include <QString>

#include "diary/listing/entry_opening.h"

class QWidget;

// Opens a window of its own showing the picture at path at full size
// (scrolled where it is larger than the screen; a photo past Qt's
// allocation limit is read scaled to the screen). Shown without waiting;
// deleted when it closes. Gives the window, or null with a message shown
// when the picture cannot be read. An encrypted diary's picture is
// decrypted in memory with sealing's key.
QWidget* ShowPictureWindow(const QString& path, QWidget* parent, const EntrySealing& sealing = {});
