#include "diary/text/character_count.h"

#include <QChar>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

bool IsAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

qsizetype CountCharacters(QStringView text) {
    if (IsAscii(text)) {
        // An ASCII cluster is one character, but CR LF, which is white space.
        return std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
    }
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    qsizetype from = 0;
    for (qsizetype to = clusters.toNextBoundary(); to > from; to = clusters.toNextBoundary()) {
        // A cluster counts when anything in it is not white space (a space
        // with a combining accent shows the accent).
        const QStringView cluster = text.sliced(from, to - from);
        if (std::any_of(cluster.begin(), cluster.end(), [](QChar c) { return !c.isSpace(); })) {
            ++count;
        }
        from = to;
    }
    return count;
}
