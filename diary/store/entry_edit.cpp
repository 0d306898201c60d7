#include "diary/store/entry_edit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "diary/files/entry_file.h"
#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"

namespace {

QString Refusal(const QString& reason) {
    return QStringLiteral("この日記は編集できません。\n%1").arg(reason);
}

// Every line end as CR LF; tells whether there was another kind. CP932
// trail bytes are never CR or LF, so this works on the raw bytes.
QByteArray WithCrLf(const QByteArray& bytes, bool* lone) {
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    *lone = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            out.append("\r\n");
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            } else {
                *lone = true;
            }
        } else if (c == '\n') {
            out.append("\r\n");
            *lone = true;
        } else {
            out.append(c);
        }
    }
    return out;
}

}  // namespace

EditableEntry ReadEntryForEdit(const EntryStore& store, const QString& name) {
    EditableEntry entry;
    entry.name = name;
    const QByteArray path = store.LocalPath(name);
    // One byte past the limit tells a file that is longer.
    // An encrypted entry's text is decrypted in memory; its stamp is its file's.
    const OpenedEntry opened = store.OpenEntry(name, kEntryReadLimit + 1);
    const QByteArray& bytes = opened.bytes;
    entry.stamp = opened.stamp;
    if (!entry.stamp.Valid()) {
        entry.error = Refusal(QStringLiteral("日記ファイルが見つからないか、読み込めません。"));
        return entry;
    }
    if (opened.error != CryptoError::None) {
        entry.error = Refusal(store.OpenFailure(name, opened));
        return entry;
    }
    const qint64 size =
        store.Encrypted() && !opened.tooLarge ? qint64(bytes.size()) : entry.stamp.size;
    struct stat st {};
    if (lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        entry.error =
            Refusal(QStringLiteral("この日記はほかの場所にあるファイルへのリンクです。"
                                   "保存するとリンクがふつうのファイルに置き換わります。"));
        return entry;
    }
    if (size > kEntryReadLimit || bytes.size() > kEntryReadLimit) {
        entry.error = Refusal(
            QStringLiteral(
                "日記ファイルが大きすぎます（%1 MB を超えています）。一部しか読み込めないため、"
                "保存すると残りが失われます。")
                .arg(kEntryReadLimit / (1024 * 1024)));
        return entry;
    }
    if (bytes.size() != size) {
        entry.error = Refusal(QStringLiteral("日記ファイルを最後まで読み込めませんでした。"));
        return entry;
    }
    if (bytes.contains('\0')) {
        entry.error =
            Refusal(QStringLiteral("日記ファイルに文字ではないバイト (NUL) が含まれています。"
                                   "保存するとそのバイトが失われます。"));
        return entry;
    }

    const QByteArray crLf = WithCrLf(bytes, &entry.loneLineEnds);
    const QString text = DecodeCp932(crLf);
    // A file with bytes CP932 cannot read, or with characters that would go
    // back to other bytes, cannot be written back as it was.
    if (text.contains(QChar::ReplacementCharacter)) {
        entry.error = Refusal(QStringLiteral(
            "日記ファイルに、Shift_JIS (CP932) の文字として読めないバイトが含まれています。"
            "保存するとそのバイトが失われます。"));
        return entry;
    }
    const Cp932Encoded again = EncodeCp932(text);
    if (!again.Ok() || again.bytes != crLf) {
        entry.error = Refusal(
            QStringLiteral("日記ファイルに、保存し直すと別のバイトに変わる文字が含まれています。"));
        return entry;
    }

    const qsizetype titleEnd = text.indexOf(QStringLiteral("\r\n"));
    entry.titleEnded = titleEnd >= 0;
    entry.title = entry.titleEnded ? text.left(titleEnd) : text;
    QString rest = entry.titleEnded ? text.mid(titleEnd + 2) : QString();
    entry.lastLineEnded = rest.endsWith(QStringLiteral("\r\n"));
    if (entry.lastLineEnded) {
        rest.chop(2);
    }
    rest.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    entry.body = rest;
    entry.ok = true;
    return entry;
}

Cp932Encoded EditedEntryBytes(const EditableEntry& entry, const QString& title,
                              const QString& body) {
    QString text = title;
    // Line 1 keeps its line end when the file had one, and gets one when a
    // body now follows.
    if (entry.titleEnded || !body.isEmpty()) {
        text += QStringLiteral("\r\n");
    }
    QString lines = body;
    lines.replace(u'\n', QStringLiteral("\r\n"));
    text += lines;
    // A body typed where the file had none closes like a new entry's.
    if (entry.lastLineEnded || (!entry.titleEnded && !body.isEmpty())) {
        text += QStringLiteral("\r\n");
    }
    return EncodeCp932(text);
}

EditSaveResult SaveEditedEntry(EntryStore& store, const EditableEntry& entry, const QString& title,
                               const QString& body) {
    EditSaveResult result;
    // The line box keeps a no-break space as typed or pasted; CP932 has
    // none, so it is saved as a space, as the body box gives it.
    QString line = title;
    line.replace(QChar::Nbsp, u' ');
    const Cp932Encoded encoded = EditedEntryBytes(entry, line, body);
    if (!encoded.Ok()) {
        result.write.unencodable = encoded.unencodable;
        return result;
    }
    // The edit window opens no file beyond the limit, and makes none.
    if (!EntrySizeFits(encoded.bytes.size())) {
        result.write.error = EntryTooLargeText(encoded.bytes.size());
        return result;
    }
    result.write =
        store.ReplaceEntry(entry.name, encoded.bytes, entry.stamp, &result.changedOnDisk);
    return result;
}
