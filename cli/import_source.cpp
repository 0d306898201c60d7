#include "cli/import_source.h"

#include <QStringList>

#include "diary/line_breaks.h"

void SplitTitleAndBody(const QString& text, int firstLine, ImportEntry& entry) {
    QStringList lines = ToLineBreaks(text).split(u'\n');
    int skipped = 0;
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) {
        lines.removeFirst();
        ++skipped;
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) {
        lines.removeLast();
    }
    entry.title = lines.isEmpty() ? QString() : lines.takeFirst();
    entry.body = lines.join(u'\n');
    entry.titleLine = firstLine + skipped;
    entry.bodyLine = entry.titleLine + 1;
}
