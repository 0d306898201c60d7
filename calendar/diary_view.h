#pragma once

#include <QString>
#include <functional>

#include "diary/listing/entry_listing.h"

// What the calendar and この日 ask of the window that opened them.
struct DiaryViewHooks {
    // The diary's names as they are now (the opener looks at the folder
    // first, as its own list does).
    std::function<const EntryListing&()> listing;
    // Selects the named entry in the opener's list and brings its card into
    // view, as a press on the card does.
    std::function<void(const QString& name)> select;
};
