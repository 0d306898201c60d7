/*
 * Helpers shared by source readers: one loads a file up to a size limit and notes a failure in the
 * source, the other divides a text into title and body and keeps their line numbers.
 */
#include "cli/import_source.h"

#include <QFile>
#include <QStringList>

#include "diary/entry_file.h"
#include "diary/line_breaks.h"

std::optional<QByteArray> ReadSourceFile(const QString& path, const QString& where,
                                         const QString& tooLarge, ImportSource& source) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        source.problems.push_back({where, QStringLiteral("ファイルを読めません")});
        return std::nullopt;
    }
    // The extra byte tells a file of exactly the limit from a larger one.
    QByteArray bytes = in.read(kEntryReadLimit + 1);
    if (bytes.size() > kEntryReadLimit) {
        source.problems.push_back({where, tooLarge});
        return std::nullopt;
    }
    return bytes;
}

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
