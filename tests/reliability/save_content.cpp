/*
 * Builds a save's title, body and file bytes from its tag, number and size alone, so another
 * process can work out what a save must hold. SaveFileBytes encodes what SaveTitle and SaveBody
 * return. ParseSaveTitle splits a title back along the spaces SaveTitle put in.
 */
#include "tests/reliability/save_content.h"

#include <QStringList>

#include "diary/text/cp932.h"

namespace rel {

QString SaveTitle(const SaveId& id) {
    return QStringLiteral("保存 %1 %2 %3").arg(id.tag).arg(id.seq).arg(id.kib);
}

QString SaveBody(const SaveId& id) {
    QString body;
    const qsizetype target = qsizetype(id.kib) * 1024;
    body.reserve(target + 128);
    // CP932 takes two bytes for each kana or kanji: count bytes as written.
    qsizetype bytes = 0;
    for (int line = 0; bytes < target; ++line) {
        const QString text = QStringLiteral("%1-%2 行%3 今日は晴れ。散歩した。abc\r\n")
                                 .arg(id.tag)
                                 .arg(id.seq)
                                 .arg(line);
        body += text;
        bytes += text.size() + 12;  // 12 two-byte characters per line
    }
    return body;
}

QByteArray SaveFileBytes(const SaveId& id) {
    return EncodeCp932(SaveTitle(id) + QStringLiteral("\r\n") + SaveBody(id) +
                       QStringLiteral("\r\n"))
        .bytes;
}

std::optional<SaveId> ParseSaveTitle(const QString& title) {
    const QStringList parts = title.split(QLatin1Char(' '));
    if (parts.size() != 4 || parts[0] != QStringLiteral("保存")) {
        return std::nullopt;
    }
    bool seqOk = false;
    bool kibOk = false;
    SaveId id{parts[1], parts[2].toInt(&seqOk), parts[3].toInt(&kibOk)};
    // Two spaces in a row still give four parts, with an empty tag.
    if (!seqOk || !kibOk || id.tag.isEmpty()) {
        return std::nullopt;
    }
    return id;
}

}  // namespace rel
