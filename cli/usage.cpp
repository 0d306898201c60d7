/*
 * Supplies the command line's two fixed texts, the help page and the version line. Both are built
 * from literals, so neither depends on settings or the diary. The version comes from a macro the
 * build has to define; without it compilation stops at once with a plain message.
 */
#include "cli/usage.h"

#ifndef PENLARK_VERSION
#error "PENLARK_VERSION must be defined by the build"
#endif

// Nothing here is derived from the code that parses the commands, so a changed option, default or
// exit code has to be changed in this text by hand too.
QString UsageText() {
    // The adjacent literals join into one string, so each printed line carries its own newline and
    // indentation. The sample names agree: 20030514210709.drf is the entry of 2003/05/14 21:07, at
    // 9 seconds.
    return QStringLiteral(
        "使い方: penlark [--diary フォルダー] コマンド [オプション] [引数]\n"
        "\n"
        "コマンドを付けずに起動すると、いつもの画面が開きます。\n"
        "\n"
        "コマンド:\n"
        "  list [--from 日付] [--to 日付] [--json]\n"
        "      日記の日時とタイトルを新しい順に表示します。\n"
        "  show 日記\n"
        "      日記を1つ、タイトルと本文で表示します。日記はファイル名\n"
        "      (20030514210709.drf) か、1つに決まる日時 (2003/05/14 21:07、20030514 など)。\n"
        "  new [--title タイトル] [本文…]\n"
        "      新しい日記を「日記を書く」と同じように保存します。本文がなければ\n"
        "      標準入力から読みます。タイトルを付けなければ「無題」です。\n"
        "  search 文字 [--json]\n"
        "      タイトルか本文にその文字を含む日記を新しい順に表示します。大文字と\n"
        "      小文字、全角と半角は区別しません。2003/05 や 20030514 のような日付は、\n"
        "      その月やその日の日記にも当たります。\n"
        "  export [--format html|web|markdown|text|json] [--from 日付] [--to 日付]\n"
        "         [--title タイトル] [-o ファイル]\n"
        "      日記を新しい順に書き出します。html は「HTML化」と同じページ (Shift_JIS)、\n"
        "      web は「読みやすいページを作る」と同じ、今のブラウザー向けのページ\n"
        "      (UTF-8、どんな文字もそのまま表示)、markdown、text、json は UTF-8 です。\n"
        "      -o がなければ標準出力に書きます。\n"
        "  import --from rednotebook|jrnl|text 場所 [--dry-run] [--replace-unencodable]\n"
        "      ほかの日記ソフトの日記を、1件ずつ新しい日記ファイルとして取り込みます。\n"
        "      rednotebook: データフォルダー (YYYY-MM.txt のあるフォルダー)\n"
        "      jrnl:        jrnl --format json (古い版は --export json) で書き出したファイル\n"
        "      text:        テキストファイル (UTF-8 か Shift_JIS) のフォルダー。1ファイルが\n"
        "                   1件で、1行目がタイトル。日付はファイル名か、更新日時から。\n"
        "      書き込む前に、追加する件数と期間、取り込めない日記を知らせます。\n"
        "      --dry-run はそこで止めます。Shift_JIS にない文字があるときは、\n"
        "      --replace-unencodable でその文字を 〓 にして取り込みます。\n"
        "      同じものをもう一度取り込んでも、二重には追加されません。\n"
        "  encrypt [--passphrase-file ファイル]\n"
        "      日記全体をその場で暗号化します (1件ずつ 名前.drf.gpg、gpg で復号して\n"
        "      読める OpenPGP ファイル)。鍵ファイルは日記フォルダーに置かれ、パスフレーズで\n"
        "      守られます。パスフレーズは端末から (表示せずに) 読むか、ファイルの1行目\n"
        "      (- で標準入力) から読みます。途中で止まっても、もう一度実行すれば続きます。\n"
        "  decrypt [--passphrase-file ファイル]\n"
        "      暗号化した日記全体を、その場で元のファイルに戻します。\n"
        "  key --path\n"
        "      暗号化した日記の鍵ファイルの場所を表示します。\n"
        "\n"
        "共通のオプション:\n"
        "  --diary フォルダー  この日記フォルダーを使います (既定はプログラムのあるフォルダー)\n"
        "  --help, -h          この説明を表示します\n"
        "  --version           版を表示します\n"
        "\n"
        "日付の書き方: 2003-05-14、2003/05/14、20030514、2003-05 (その月)、2003 (その年)\n"
        "「-」で始まる本文や文字は、-- の後に書きます。\n"
        "終了コード: 0 成功、1 できなかった、2 コマンドラインの誤り\n");
}

QString VersionText() {
    // QStringLiteral works on a literal at compile time, so PENLARK_VERSION must expand to a
    // quoted string, not a bare 1.0.0. Unlike the help text, the result has no final newline.
    return QStringLiteral("penlark %1").arg(QStringLiteral(PENLARK_VERSION));
}
