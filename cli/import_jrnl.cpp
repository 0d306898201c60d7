// jrnl's JSON export (`jrnl --export json`): {"tags": {...}, "entries":
// [{"date": "2013-06-09", "time": "15:39", "title": ..., "body": ..., "tags":
// ["@work"], "starred": false}, ...]}.
#include <fcntl.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "cli/import_clock.h"
#include "cli/import_source.h"

namespace {

// Line and column of a byte offset, for a parse error.
QString PlaceOf(const QByteArray& bytes, qsizetype offset) {
    const QByteArray before = bytes.left(offset);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
    return QStringLiteral("%1行目 %2文字目").arg(line).arg(column);
}

QString Trimmed(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.startsWith(u'\n')) {
        text.remove(0, 1);
    }
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

}  // namespace

ImportSource ReadJrnlJson(const QString& path) {
    ImportSource source;
    const SourceFile file = ReadBoundedFile(AT_FDCWD, QFile::encodeName(path), kJrnlFileLimit);
    if (file.tooLarge) {
        source.error = QStringLiteral("jrnl の JSON ファイルが大きすぎます（上限 %1）: %2")
                           .arg(SizeLimitText(kJrnlFileLimit), path);
        return source;
    }
    if (!file.bytes) {
        source.error =
            QStringLiteral("jrnl の JSON ファイルを読めません（%1）: %2").arg(file.error, path);
        return source;
    }
    const QByteArray& bytes = *file.bytes;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        source.error = QStringLiteral("JSON として読めません（%1）: %2")
                           .arg(PlaceOf(bytes, parseError.offset), path);
        return source;
    }
    // The whole journal, a bare list of entries, or the one entry of a file
    // that jrnl writes per entry into a folder.
    const QJsonObject root = document.object();
    QJsonArray entries =
        document.isArray() ? document.array() : root.value(QStringLiteral("entries")).toArray();
    if (!document.isArray() && !root.contains(QStringLiteral("entries")) &&
        root.contains(QStringLiteral("date"))) {
        entries.append(root);
    } else if (!document.isArray() && !root.value(QStringLiteral("entries")).isArray()) {
        source.error =
            QStringLiteral("jrnl の書き出しではありません（\"entries\" がありません）: %1")
                .arg(path);
        return source;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject object = entries.at(i).toObject();
        const QString dateText = object.value(QStringLiteral("date")).toString();
        const QString timeText = object.value(QStringLiteral("time")).toString();
        const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
        QTime time(0, 0);
        if (!timeText.isEmpty()) {
            time = QTime::fromString(timeText, timeText.size() > 5 ? QStringLiteral("HH:mm:ss")
                                                                   : QStringLiteral("HH:mm"));
        }
        const QString stamp = (dateText + u' ' + timeText).trimmed();
        const QString where = stamp.isEmpty()
                                  ? QStringLiteral("%1件目").arg(i + 1)
                                  : QStringLiteral("%1件目（%2）").arg(i + 1).arg(stamp);
        if (!date.isValid() || !time.isValid()) {
            source.problems.push_back(
                {where.isEmpty() ? QStringLiteral("%1件目").arg(i + 1) : where,
                 QStringLiteral("日付か時刻が読めません")});
            continue;
        }
        ImportEntry entry;
        entry.when = *WallSeconds(date, time);
        entry.where = where;
        entry.title = object.value(QStringLiteral("title")).toString();
        entry.body = Trimmed(object.value(QStringLiteral("body")).toString());
        if (object.value(QStringLiteral("starred")).toBool()) {
            entry.title.prepend(u'★');
        }
        // jrnl finds its tags in the text; one that is not there any more
        // is kept as a line of its own.
        QStringList missing;
        for (const QJsonValue tag : object.value(QStringLiteral("tags")).toArray()) {
            const QString name = tag.toString();
            if (!name.isEmpty() && !entry.title.contains(name) && !entry.body.contains(name)) {
                missing.append(name);
            }
        }
        if (!missing.isEmpty()) {
            entry.body += (entry.body.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                          QStringLiteral("タグ: ") + missing.join(u' ');
        }
        if (entry.title.trimmed().isEmpty() && entry.body.trimmed().isEmpty()) {
            ++source.emptySkipped;
            continue;
        }
        source.entries.push_back(std::move(entry));
    }
    return source;
}
