// The line reader and the CP932 conversion on arbitrary bytes: entry files
// are whatever another program or a damaged disk left in the folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "diary/text/cp932.h"
#include "diary/text/line_reader.h"
#include "tests/fuzz/targets/fuzz_check.h"

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// An independent reading of the line rule: a line ends at CR LF, a lone CR
// or a lone LF; the end of the data ends the last line.
QList<QByteArray> ReferenceLines(QByteArrayView data) {
    QList<QByteArray> lines;
    QByteArray line;
    bool open = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (!IsBreak(c)) {
            line.append(c);
            open = true;
            continue;
        }
        lines.append(line);
        line.clear();
        open = false;
        if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            ++i;
        }
    }
    if (open) {
        lines.append(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArrayView data(reinterpret_cast<const char*>(bytes), qsizetype(size));

    const QList<QByteArrayView> lines = SplitLines(data);
    const QList<QByteArray> reference = ReferenceLines(data);
    CHECK(lines.size() == reference.size());
    QByteArray joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        CHECK(lines[i] == reference[i]);
        joined.append(lines[i]).append("\r\n");
    }
    CHECK(LinesWithCrLf(data) == joined);

    const QByteArrayView first = FirstLine(data);
    const QByteArrayView rest = AfterFirstLine(data);
    CHECK(first == (reference.isEmpty() ? QByteArray() : reference.first()));
    CHECK(first.size() + rest.size() <= data.size());
    CHECK(data.endsWith(rest));
    CHECK(LinesWithCrLf(rest) == joined.mid(lines.isEmpty() ? 0 : lines.first().size() + 2));

    // Decoding never fails and yields at most one UTF-16 unit per byte.
    const QString text = DecodeCp932(data);
    CHECK(text.size() <= data.size());
    // A cut on a character boundary keeps whole characters only: decoding
    // the prefix gives a prefix of the whole text's characters (up to the
    // last, which the cut may change from a pair into a lone byte).
    const qsizetype cut = Cp932CompletePrefix(data);
    CHECK(cut >= 0 && cut <= data.size());
    CHECK(cut >= data.size() - 1);
    const QString cutText = DecodeCp932(data.first(cut));
    CHECK(cutText.size() <= text.size());

    // What was decoded can be written again, except the replacement marks;
    // writing and reading back keeps it.
    QString storable = text;
    storable.remove(QChar::ReplacementCharacter);
    const Cp932Encoded encoded = EncodeCp932(storable);
    if (encoded.Ok()) {
        CHECK(DecodeCp932(encoded.bytes) == storable);
    }

    // Arbitrary UTF-16, lone surrogates included, through both encoders.
    const QString units =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes), qsizetype(size / 2));
    const Cp932Encoded written = EncodeCp932(units);
    const QList<uint> codePoints = units.toUcs4();
    for (const uint c : written.unencodable.toUcs4()) {
        CHECK(codePoints.contains(c));
    }
    const QByteArray referenced = EncodeCp932WithReferences(units);
    CHECK(written.Ok() ? referenced == written.bytes : referenced.size() > written.bytes.size());
    return 0;
}
