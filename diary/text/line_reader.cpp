/*
 * Cuts raw bytes into lines without decoding them. NextBreak finds where a line stops and
 * BreakLength how far to step over its end, so CR LF passes as one break. The views handed back
 * point into the caller's bytes, which must outlive them; LinesWithCrLf alone builds a copy.
 */
#include "diary/text/line_reader.h"

namespace {

// Position of the next CR or LF at or after from, or -1.
qsizetype NextBreak(QByteArrayView data, qsizetype from) {
    for (qsizetype i = from; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            return i;
        }
    }
    return -1;
}

// Length of the line end that starts at pos (1 or 2).
qsizetype BreakLength(QByteArrayView data, qsizetype pos) {
    // The bounds check comes before data[pos + 1] is read, so a CR as the last byte counts as 1.
    return (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n') ? 2 : 1;
}

}  // namespace

QList<QByteArrayView> SplitLines(QByteArrayView data) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype end = NextBreak(data, start);
        if (end < 0) {
            lines.append(data.sliced(start));
            break;
        }
        // For "a\r\n", end is 1 and start becomes 3, the size, so no empty line follows.
        lines.append(data.sliced(start, end - start));
        start = end + BreakLength(data, end);
    }
    return lines;
}

QByteArrayView FirstLine(QByteArrayView data) {
    const qsizetype end = NextBreak(data, 0);
    return end < 0 ? data : data.first(end);
}

QByteArrayView AfterFirstLine(QByteArrayView data) {
    const qsizetype end = NextBreak(data, 0);
    return end < 0 ? QByteArrayView() : data.sliced(end + BreakLength(data, end));
}

QByteArray LinesWithCrLf(QByteArrayView data) {
    QByteArray out;
    // The 2 extra bytes cover a last line that lacks its end; each lone CR or LF also grows by
    // one.
    out.reserve(data.size() + 2);
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype end = NextBreak(data, start);
        if (end < 0) {
            out.append(data.sliced(start));
            out.append("\r\n");
            break;
        }
        out.append(data.sliced(start, end - start));
        out.append("\r\n");
        start = end + BreakLength(data, end);
    }
    return out;
}
