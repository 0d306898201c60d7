// jrnl's journal file, or its JSON export (`jrnl --format json`): {"tags":
// {...}, "entries": [{"date": "2013-06-09", "time": "15:39", "title": ...,
// "body": ..., "tags": ["@work"], "starred": false}, ...]}. Which of them a
// file is its content tells, and an encrypted journal is named as one.
#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringList>
#include <cctype>

#include "cli/import_clock.h"
#include "cli/import_headings.h"
#include "cli/import_source.h"
#include "diary/text/line_breaks.h"

namespace {

// Line and column of a byte offset, for a parse error.
QString PlaceOf(const QByteArray& bytes, qsizetype offset) {
    const QByteArray before = bytes.left(offset);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = QString::fromUtf8(before.mid(before.lastIndexOf('\n') + 1)).size() + 1;
    return QStringLiteral("%1行目 %2文字目").arg(line).arg(column);
}

// How to get a journal that jrnl keeps encrypted into a file this reads.
QString EncryptedText(const QString& path) {
    return QStringLiteral(
               "jrnl で暗号化された日記のため読めません: %1\n"
               "先に jrnl で暗号を解いた写しを作ってください: jrnl --format txt --file "
               "journal-plain.txt（日記の名前があれば jrnl 名前 --format txt --file …）。"
               "パスワードを聞かれます。その写しを penlark import --from jrnl journal-plain.txt "
               "で取り込めます。日記そのものを平文に戻すなら jrnl --decrypt です。")
        .arg(path);
}

// jrnl 2 and later encrypt a journal as one Fernet token: URL-safe Base64
// whose first bytes are the version 0x80 and a time stamp.
bool IsFernetToken(const QByteArray& bytes) {
    const QByteArray token = bytes.trimmed();
    if (!token.startsWith("gAAAAA")) {
        return false;
    }
    qsizetype end = token.size();
    while (end > 0 && token.at(end - 1) == '=') {
        --end;
    }
    for (qsizetype i = 0; i < end; ++i) {
        const char c = token.at(i);
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

// jrnl 1 wrote an AES block cipher's output: no text, a whole number of
// 16-byte blocks, the first of them the initialisation vector.
bool MayBeOldEncryption(const QByteArray& bytes) {
    return bytes.size() >= 32 && bytes.size() % 16 == 0;
}

void ReadJrnlJson(const QByteArray& bytes, const QString& path, ImportSource& source) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        source.error = QStringLiteral("JSON として読めません（%1）: %2")
                           .arg(PlaceOf(bytes, parseError.offset), path);
        return;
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
        return;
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
        // jrnl 4 writes no line break at a body's end, older versions one,
        // which is left out; this program's jrnl-json writes a body that
        // ends in one with one more, and its own JSON (whose entries name
        // their files) the body as it is. No body at all (null) is an entry
        // of its title line alone.
        const QJsonValue body = object.value(QStringLiteral("body"));
        entry.body = ToLineBreaks(body.toString());
        if (!object.contains(QStringLiteral("name")) && entry.body.endsWith(u'\n')) {
            entry.body.chop(1);
        }
        entry.bodyless = body.isNull();
        if (object.value(QStringLiteral("starred")).toBool()) {
            entry.title = StarredTitle(entry.title);
        }
        // jrnl finds its tags in the text, in small letters; one that is
        // not there any more is kept as a line of its own.
        QStringList missing;
        for (const QJsonValue tag : object.value(QStringLiteral("tags")).toArray()) {
            const QString name = tag.toString();
            if (!name.isEmpty() && !entry.title.contains(name, Qt::CaseInsensitive) &&
                !entry.body.contains(name, Qt::CaseInsensitive)) {
                missing.append(name);
            }
        }
        if (!missing.isEmpty()) {
            entry.body += (entry.body.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                          QStringLiteral("タグ: ") + missing.join(u' ');
            entry.bodyless = false;
        }
        if (entry.title.trimmed().isEmpty() && entry.body.trimmed().isEmpty()) {
            ++source.emptySkipped;
            continue;
        }
        source.entries.push_back(std::move(entry));
    }
}

}  // namespace

ImportSource ReadJrnl(const QString& path) {
    ImportSource source;
    // jrnl can also keep a journal as a folder of day files.
    if (QFileInfo(path).isDir()) {
        source.error = QStringLiteral(
                           "jrnl の日記はファイルを指定してください: %1\n"
                           "フォルダーで保存している jrnl の日記は、先に jrnl --format txt --file "
                           "journal.txt で1つのファイルに書き出してから取り込めます。")
                           .arg(path);
        return source;
    }
    const SourceFile file = ReadBoundedFile(AT_FDCWD, QFile::encodeName(path), kJrnlFileLimit);
    if (file.tooLarge) {
        source.error = QStringLiteral("jrnl のファイルが大きすぎます（上限 %1）: %2")
                           .arg(SizeLimitText(kJrnlFileLimit), path);
        return source;
    }
    if (!file.bytes) {
        source.error =
            QStringLiteral("jrnl のファイルを読めません（%1）: %2").arg(file.error, path);
        return source;
    }
    QByteArray bytes = *file.bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    if (IsFernetToken(bytes)) {
        source.error = EncryptedText(path);
        return source;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError() || text.contains(QChar(0))) {
        source.error = MayBeOldEncryption(bytes)
                           ? EncryptedText(path)
                           : QStringLiteral(
                                 "UTF-8 のテキストではないため、jrnl の日記としても "
                                 "JSON としても読めません: %1")
                                 .arg(path);
        return source;
    }
    const QString start = text.trimmed().left(1);
    if (start == u"{" || (start == u"[" && !LooksLikeJrnlJournal(text.trimmed().left(64)))) {
        ReadJrnlJson(bytes, path, source);
    } else {
        ReadJrnlJournal(text, QFileInfo(path).fileName(), source);
    }
    return source;
}
