/*
 * Hands a store's entry sealing to picture code as a callable.
 */
#include "diary/store/picture_seal.h"

#include "diary/store/entry_store.h"

PictureSeal StorePictureSeal(const EntryStore& store) {
    // Checked once here, not again at each sealing.
    if (!store.Encrypted()) {
        return {};
    }
    return [&store](QByteArray& bytes, QString* why) { return store.SealEntryBytes(bytes, why); };
}
