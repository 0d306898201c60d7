#pragma once

// Turns Qt's accessibility on or off as a screen reader coming or going
// does through the platform's bridge (offscreen has none), so that events
// reach QAccessible's update handler.
void SetReaderListening(bool listening);
