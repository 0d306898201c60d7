/*
 * Turns an error code and a file name into one Japanese sentence for the user, by a switch with a
 * fixed text for each code.
 */
#include "diary/crypto/crypto_error.h"

QString CryptoErrorText(CryptoError error, const QString& fileName) {
    switch (error) {
        // No error gives a null string, so a caller tests the code before it shows a message.
        case CryptoError::None:
            return {};
        case CryptoError::WrongPassphrase:
            return QStringLiteral("パスフレーズが違います。鍵ファイル「%1」を開けませんでした。")
                .arg(fileName);
        case CryptoError::DamagedEntry:
            return QStringLiteral(
                       "「%1」は途中で切れているか書き換えられているため、開けませんでした。")
                .arg(fileName);
        case CryptoError::OtherKey:
            // The split literals join before arg() runs, so the placeholder is still a whole %1.
            return QStringLiteral(
                       "「%"
                       "1」はこの日記の鍵ではない別の鍵で暗号化されているため、開けませんでした。")
                .arg(fileName);
        case CryptoError::KeyMissing:
            return QStringLiteral(
                       "鍵ファイル「%"
                       "1」が見つかりません。暗号化された日記は鍵ファイルなしでは開けません。")
                .arg(fileName);
        case CryptoError::KeyDamaged:
            return QStringLiteral("鍵ファイル「%1」が壊れているため、読み込めませんでした。")
                .arg(fileName);
        case CryptoError::Locked:
            return QStringLiteral(
                       "「%1」は暗号化されています。パスフレーズを入れるまで開けません。")
                .arg(fileName);
        case CryptoError::Failed:
            return QStringLiteral("「%1」の暗号の処理に失敗しました。").arg(fileName);
    }
    // Reached only by a value outside the enum. With no default label, the compiler can warn when
    // a new code has no text.
    return {};
}
