#pragma once

#include <QString>

// A rough estimate of how hard a passphrase is to guess: about how many
// bits a guesser who knows the kinds of characters used must search.
// Each character counts log2 of the size of the kinds it draws from
// (lower case, upper case, digits, other ASCII marks, kana and kanji);
// a character that repeats the one before it, or steps on from it (abc,
// 321), counts one bit only.
struct PassphraseStrength {
    int bits = 0;
    // 0 とても弱い, 1 弱い, 2 ふつう, 3 強い, 4 とても強い
    int level = 0;
};

PassphraseStrength EstimatePassphrase(const QString& passphrase);

// The hint shown under the passphrase: "強さ: ふつう（約 52 ビット）" and,
// below 強い, what would make it stronger.
QString PassphraseHint(const QString& passphrase);
