#include "save_messages.h"

#include <QStringList>
#include <algorithm>

#include "diary/entry_store.h"

namespace {

// A pasted text can hold thousands of such characters; the box names the
// first ones and counts the rest.
constexpr qsizetype kCharactersNamed = 20;

// 「😀」(U+1F600)、「한」(U+D55C)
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

}  // namespace

QString SaveFailedText(const WriteResult& result) {
    // The store's own text already says that the entry could not be saved,
    // and why; it is not repeated here.
    QString text;
    if (!result.unencodable.isEmpty()) {
        text = kSaveFailed + u'\n';
        text +=
            QStringLiteral("次の文字は日記ファイルの文字コード (Shift_JIS) で保存できません:\n");
        text += DescribeCharacters(result.unencodable);
        text += QStringLiteral(
            "\n\nこれらの文字を消すか別の文字に置き換えてから、"
            "もう一度「書く」を押してください。");
    } else if (!result.error.isEmpty()) {
        text = result.error;
    } else {
        text = kSaveFailed + QStringLiteral("日記ファイルを書き込めませんでした。");
    }
    text += QStringLiteral("\n\n書いた内容はこの画面にそのまま残っています。");
    return text;
}

QString LastTimeFailedText(const QString& settingsPath) {
    return QStringLiteral(
               "日記は保存しましたが、最後に保存した日時を設定ファイルに記録できませんでした。\n\n"
               "設定ファイル: %1")
        .arg(settingsPath);
}

QString LastTimeStamp(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}
