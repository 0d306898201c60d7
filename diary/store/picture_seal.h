#pragma once

#include "diary/store/entry_pictures.h"

class EntryStore;

// How pictures attached to store's entries are sealed: with the diary's
// public key in an encrypted diary (EntryStore::SealEntryBytes), none in a
// plain one. The store must outlive the seal.
PictureSeal StorePictureSeal(const EntryStore& store);
