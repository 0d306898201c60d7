#include "save_messages.h"

QString SaveFailedText(const WriteResult& result) {
    QString text = SaveRefusalText(result);
    if (!result.unencodable.isEmpty()) {
        text += QStringLiteral(
            "\n\nこれらの文字を消すか別の文字に置き換えてから、"
            "もう一度「書く」を押してください。");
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
