// The display date and name slices on arbitrary names: any file ending in
// .drf is an entry, whatever the rest of its name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diary/store/entry_store.h"
#include "tests/fuzz/targets/fuzz_check.h"

namespace {

// Characters from..from+length-1 (from 1) of the name's code points, each
// lone surrogate shown as U+FFFD.
QString ReferenceSlice(const QString& name, int from, int length) {
    QString out;
    if (from < 1 || length <= 0) {
        return out;
    }
    int index = 0;
    for (qsizetype i = 0; i < name.size(); ++index) {
        const bool pair =
            name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        if (index >= from - 1 && index < from - 1 + length) {
            out += (!pair && name[i].isSurrogate()) ? QString(QChar::ReplacementCharacter)
                                                    : name.mid(i, width);
        }
        i += width;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 2) {
        return 0;
    }
    // Two bytes pick a slice; the rest is the name, as UTF-16 units (lone
    // surrogates stand for bytes of names that are not UTF-8) and as UTF-8.
    // Signed on purpose: slices may start before the name or run backwards.
    // NOLINTBEGIN(bugprone-signed-char-misuse)
    const int from = int(int8_t(bytes[0]));
    const int length = int(int8_t(bytes[1]));
    // NOLINTEND(bugprone-signed-char-misuse)
    const char* rest = reinterpret_cast<const char*>(bytes + 2);
    const qsizetype restSize = qsizetype(size - 2);
    const QString names[] = {
        QString::fromUtf16(reinterpret_cast<const char16_t*>(rest), restSize / 2),
        QString::fromUtf8(rest, restSize),
    };
    for (const QString& name : names) {
        CHECK(EntryStore::NameSlice(name, from, length) == ReferenceSlice(name, from, length));
        const QString date = EntryStore::EntryDisplayDate(name);
        const QString expected = ReferenceSlice(name, 1, 4) + u'/' + ReferenceSlice(name, 5, 2) +
                                 u'/' + ReferenceSlice(name, 7, 2) + u' ' +
                                 ReferenceSlice(name, 9, 2) + u':' + ReferenceSlice(name, 11, 2);
        CHECK(date == expected);
        // Never a split pair, never a lone surrogate in what is shown.
        for (qsizetype i = 0; i < date.size(); ++i) {
            if (date[i].isHighSurrogate()) {
                CHECK(i + 1 < date.size() && date[i + 1].isLowSurrogate());
                ++i;
            } else {
                CHECK(!date[i].isLowSurrogate());
            }
        }
    }
    return 0;
}
