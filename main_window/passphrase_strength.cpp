/*
 * Turns a passphrase into a bit count, a level and a hint. EstimatePassphrase first finds which
 * kinds of characters occur, adds their sizes into one pool, then sums the bits character by
 * character; PassphraseHint words the result by its level.
 */
#include "main_window/passphrase_strength.h"

#include <QList>
#include <cmath>
#include <cstdlib>

namespace {

// The sizes of the kinds of characters a guesser would try.
constexpr int kLower = 26;
constexpr int kUpper = 26;
constexpr int kDigits = 10;
constexpr int kMarks = 33;   // printable ASCII that is neither
constexpr int kWide = 3000;  // kana and the kanji in everyday use
// The least bits for levels 1 to 4. The level is the number of limits reached, so 52 bits passes
// 28 and 40 and gives level 2.
constexpr int kLevelBits[] = {28, 40, 60, 80};

}  // namespace

PassphraseStrength EstimatePassphrase(const QString& passphrase) {
    // Whole code points, so that a character stored as a surrogate pair counts once.
    const QList<uint> chars = passphrase.toUcs4();
    bool lower = false;
    bool upper = false;
    bool digits = false;
    bool marks = false;
    bool wide = false;
    for (const uint c : chars) {
        if (c >= 'a' && c <= 'z') {
            lower = true;
        } else if (c >= 'A' && c <= 'Z') {
            upper = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c < 0x80) {
            marks = true;
        } else {
            wide = true;
        }
    }
    const int pool = (lower ? kLower : 0) + (upper ? kUpper : 0) + (digits ? kDigits : 0) +
                     (marks ? kMarks : 0) + (wide ? kWide : 0);
    if (pool == 0) {
        return {};
    }
    const double perChar = std::log2(double(pool));
    double bits = 0;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        // Widened to signed 64 bits because a falling step would wrap round in unsigned
        // arithmetic. "abcd" has a pool of 26: 4.7 bits for the a and 1 for each of the rest, 7.7
        // in all, cut to 7.
        const bool follows = i > 0 && std::abs(qint64(chars[i]) - qint64(chars[i - 1])) <= 1;
        bits += follows ? 1.0 : perChar;
    }
    PassphraseStrength strength;
    strength.bits = int(bits);
    for (const int limit : kLevelBits) {
        if (strength.bits >= limit) {
            ++strength.level;
        }
    }
    return strength;
}

QString PassphraseHint(const QString& passphrase) {
    if (passphrase.isEmpty()) {
        return QStringLiteral("強さ: まだ入力されていません");
    }
    // Indexed by level, so it needs one name more than there are limits.
    static const QString kNames[] = {QStringLiteral("とても弱い"), QStringLiteral("弱い"),
                                     QStringLiteral("ふつう"), QStringLiteral("強い"),
                                     QStringLiteral("とても強い")};
    const PassphraseStrength strength = EstimatePassphrase(passphrase);
    QString hint =
        QStringLiteral("強さ: %1（約 %2 ビット）").arg(kNames[strength.level]).arg(strength.bits);
    if (strength.level < 3) {
        hint += QStringLiteral("。長くするか、大文字・数字・記号・かなを混ぜると強くなります");
    }
    return hint;
}
