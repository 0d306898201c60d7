#pragma once

// Every DrawingSurface answers assistive technology (AT-SPI readers such as
// Orca, through Qt's bridge) with an interface of its own: its role and
// name, the parts it draws (shell/drawn_parts.h) as children ahead of its
// child widgets, each with its name, place, states and press action.
//
// Installs the factory that gives them; once, after the QApplication exists.
void InstallAccessibleSurfaces();
