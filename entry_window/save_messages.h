#pragma once

#include <QString>

#include "diary/new_entry.h"

// Texts of the new entry window's save sequence.
inline const QString kSaveCaption = QStringLiteral("Pen Lark");
inline const QString kSaveSucceeded = QStringLiteral("今日の日記の保存に成功しました!");
inline const QString kSaveFailed = QStringLiteral("日記を保存できませんでした。");
inline const QString kDiscardQuestion =
    QStringLiteral("書いた内容は保存されません。\r\nこのまま閉じてもよろしいですか？");

// What the user is told when the entry file could not be written: the
// reason and, when characters the diary's code page cannot hold are the
// cause, each of them with its code point (some are invisible).
QString SaveFailedText(const WriteResult& result);
