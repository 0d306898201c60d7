#pragma once

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"

class DiaryLock;

// What every window reaches: the diary and the per-user settings. One
// instance lives for the whole run (tests make their own on temporary
// folders).
struct AppServices {
    EntryStore& store;
    SettingsStore& settings;
    // The diary's key in this run; null where no window asks for it.
    DiaryLock* lock = nullptr;
};
