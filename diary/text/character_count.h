#pragma once

#include <QStringView>
#include <QtGlobal>

// The characters of text as a reader counts them: its grapheme clusters
// (a kanji, a kana, a Latin letter, an emoji with its modifiers, a half-width
// kana with its sound mark ｶﾞ: one each), leaving out white space (the
// full-width space among it) and line ends.
qsizetype CountCharacters(QStringView text);
