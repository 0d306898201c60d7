/*
 * Joins the refusal reason, advice on replacing characters only when some cannot be encoded, and a
 * closing reassurance.
 */
#include "entry_window/save_messages.h"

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
