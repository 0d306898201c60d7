#include "diary/listing/entry_opening.h"

#include "diary/crypto/key_share.h"

OpenedEntry OpenEntryFile(int dirfd, const char* path, qsizetype limit, ReadUntil until,
                          const EntrySealing& sealing) {
    OpenedEntry opened;
    if (!sealing.sealed) {
        opened.bytes = ReadEntryFile(dirfd, path, limit, until, &opened.stamp);
        return opened;
    }
    if (!sealing.key) {
        opened.stamp = StampEntryFile(dirfd, path);
        opened.error = CryptoError::Locked;
        return opened;
    }
    // A message is read whole: its end carries the check of what came before.
    const qsizetype most = qMax(limit, kEntryReadLimit) + kMessageOverhead;
    const QByteArray message = ReadEntryFile(dirfd, path, most, ReadUntil::Limit, &opened.stamp);
    if (!opened.stamp.Valid()) {
        return opened;  // no file there, as in a plain diary
    }
    if (opened.stamp.size > most) {
        opened.tooLarge = true;
        return opened;
    }
    opened.error = sealing.key->Decrypt(message, &opened.bytes);
    if (opened.error != CryptoError::None) {
        opened.bytes.clear();
    } else if (opened.bytes.size() > limit) {
        opened.bytes.truncate(limit);
    }
    return opened;
}
