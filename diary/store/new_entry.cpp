#include "diary/store/new_entry.h"

#include <QList>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "diary/settings/settings_store.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"

namespace {

// A pasted text can hold thousands of such characters; the message names
// the first ones and counts the rest.
constexpr qsizetype kCharactersNamed = 20;

const QString kSaveFailed = QStringLiteral("日記を保存できませんでした。");

// 16,777,216: the thousands marked, which the C locale leaves out.
QString Grouped(qsizetype number) {
    QLocale grouped = QLocale::c();
    grouped.setNumberOptions({});
    return grouped.toString(qlonglong(number));
}

}  // namespace

QString EntryBodyFromText(const QString& text) {
    QString body;
    body.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            body.append(QStringLiteral("\r\n"));
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
            }
        } else {
            body.append(c);
        }
    }
    return body;
}

QString EntrySizeLimitText() {
    return QStringLiteral("1 件の日記は %1 MB（%2 バイト）までです")
        .arg(kEntrySizeLimit / (1024 * 1024))
        .arg(Grouped(kEntrySizeLimit));
}

QString EntryTooLargeReason(qsizetype fileBytes) {
    return QStringLiteral("日記が大きすぎます（Shift_JIS で %1 バイト）。%2")
        .arg(Grouped(fileBytes), EntrySizeLimitText());
}

QString EntryTooLargeText(qsizetype fileBytes) {
    return kSaveFailed + EntryTooLargeReason(fileBytes) + u'。';
}

WriteResult SaveNewEntry(EntryStore& store, const QString& title, const QString& bodyText,
                         const QDateTime& when) {
    // A text box gives a no-break space as a plain one, and CP932 has none:
    // a title or text from anywhere else is taken the same way.
    QString plainTitle = title;
    plainTitle.replace(QChar::Nbsp, u' ');
    QString body = EntryBodyFromText(bodyText);
    body.replace(QChar::Nbsp, u' ');
    // The file the store would write, measured first: a larger one could be
    // written but never read back whole.
    const Cp932Encoded encoded =
        EncodeCp932(plainTitle + QStringLiteral("\r\n") + body + QStringLiteral("\r\n"));
    if (encoded.Ok() && !EntrySizeFits(encoded.bytes.size())) {
        WriteResult refused;
        refused.error = EntryTooLargeText(encoded.bytes.size());
        return refused;
    }
    if (when.date().isValid() && when.time().isValid()) {
        return store.WriteEntryAt(when, plainTitle, body);
    }
    return store.WriteEntry(plainTitle, body);
}

QDateTime EntryMomentOn(const QDate& day, const std::optional<QTime>& time) {
    const QTime at = time ? *time : QTime::currentTime();
    return QDateTime(day, QTime(at.hour(), at.minute(), at.second()));
}

bool EntryMomentInFuture(const QDateTime& when, const QDateTime& now) {
    if (!when.date().isValid() || !when.time().isValid()) {
        return false;
    }
    // Wall-clock times, so that a time the clock skips compares as shown.
    const std::optional<qint64> at = WallSeconds(when.date(), when.time());
    const std::optional<qint64> present = WallSeconds(now.date(), now.time());
    return at && present && *at > *present;
}

bool RecordLastSave(SettingsStore& settings, const QDateTime& when) {
    return settings.WriteSetting(kSettingLastTime, LastTimeStamp(when));
}

QString LastTimeStamp(const QDateTime& when) {
    const std::optional<qint64> wall =
        when.isValid() ? WallSeconds(when.date(), when.time()) : std::nullopt;
    return wall ? ShownTime(*wall) : QString();
}

QString LastTimeFailedText(const QString& settingsPath) {
    return QStringLiteral(
               "日記は保存しましたが、最後に保存した日時を設定ファイルに記録できませんでした。\n\n"
               "設定ファイル: %1")
        .arg(settingsPath);
}

QString DescribeCharacters(const QString& chars) {
    const QList<uint> codes = chars.toUcs4();
    QStringList parts;
    for (const char32_t code : codes.first(std::min(codes.size(), kCharactersNamed))) {
        const QString glyph = QString::fromUcs4(&code, 1);
        const QString hex = QString::number(static_cast<uint>(code), 16).toUpper();
        parts << QStringLiteral("「%1」(U+%2)").arg(glyph, hex.rightJustified(4, u'0'));
    }
    QString text = parts.join(QStringLiteral("、"));
    if (codes.size() > kCharactersNamed) {
        text += QStringLiteral("、ほか %1 文字").arg(codes.size() - kCharactersNamed);
    }
    return text;
}

QString SaveRefusalText(const WriteResult& result) {
    // The store's own text already says that the entry could not be saved,
    // and why.
    if (!result.unencodable.isEmpty()) {
        return kSaveFailed + u'\n' +
               QStringLiteral(
                   "次の文字は日記ファイルの文字コード (Shift_JIS) で保存できません:\n") +
               DescribeCharacters(result.unencodable);
    }
    if (!result.error.isEmpty()) {
        return result.error;
    }
    return kSaveFailed + QStringLiteral("日記ファイルを書き込めませんでした。");
}
