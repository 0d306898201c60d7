#pragma once

#include <QString>

#include "diary/store/new_entry.h"

// Texts of the new entry window's save sequence.
inline const QString kSaveCaption = QStringLiteral("Pen Lark");
inline const QString kSaveSucceeded = QStringLiteral("今日の日記の保存に成功しました!");
inline const QString kSaveFailed = QStringLiteral("日記を保存できませんでした。");
inline const QString kDiscardQuestion =
    QStringLiteral("書いた内容は保存されません。\r\nこのまま閉じてもよろしいですか？");

// Texts of editing an entry.
inline const QString kEditCaption = QStringLiteral("ページの編集");
inline const QString kEditSaved = QStringLiteral("日記の変更を保存しました。");
inline const QString kSavedAsNew = QStringLiteral("書いた内容を新しい日記として保存しました。");
inline const QString kDiscardEditQuestion =
    QStringLiteral("変更した内容は保存されません。\r\nこのまま閉じてもよろしいですか？");
inline const QString kEditConflictQuestion = QStringLiteral(
    "この日記は、編集を始めた後にほかのプログラムで変更されたか、削除されています。"
    "日記ファイルには何も書き込んでいません。\r\n\r\n"
    "書いた内容を新しい日記として保存しますか？\r\n"
    "（「いいえ」を選ぶと、この画面に戻ります。）");

// What the user is told when the entry file could not be written: the
// reason and, when characters the diary's code page cannot hold are the
// cause, each of them with its code point (some are invisible).
QString SaveFailedText(const WriteResult& result);
