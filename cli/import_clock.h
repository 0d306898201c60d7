#pragma once

#include <QtGlobal>

#include "diary/text/entry_name.h"

// An import names its entries by the wall-clock seconds of diary/text/entry_name.h,
// so that a time the local zone skips when daylight-saving time begins can
// still be held, looked at and moved.

// A taken name moves an entry on by a second at a time, at most this many
// seconds past its own time (as a new entry's save does).
inline constexpr qint64 kImportSecondsAhead = 3600;
