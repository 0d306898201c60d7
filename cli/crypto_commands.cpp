// encrypt, decrypt and key: an encrypted diary's conversion and its key.
#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <memory>

#include "cli/arguments.h"
#include "cli/cli_context.h"
#include "cli/crypto_commands.h"
#include "cli/passphrase.h"
#include "cli/terminal.h"
#include "diary/crypto/crypto_error.h"
#include "diary/crypto/diary_conversion.h"
#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/folder_stream.h"
#include "diary/store/diary_conversion_run.h"
#include "diary/store/entry_store.h"

namespace {

// The commands put this form into messages; unlinkat in RunDecrypt takes the plain constant.
const QString kKeyName = QString::fromLatin1(kDiaryKeyFileName);

// Failures come first, then renames, then the count, which is put into the %1 of done and printed
// even when some entries failed. RunDecrypt relies on the returned status: anything but kExitOk
// keeps the key file in place.
int Report(CliContext& context, const ConversionResult& result, const QString& done) {
    for (const QString& line : result.errors) {
        context.io.Error(line);
    }
    for (const QString& line : result.renamed) {
        context.io.Print(line);
    }
    context.io.Print(done.arg(result.converted));
    if (!result.Ok()) {
        context.io.Error(
            QStringLiteral(
                "%1 件はそのままです。ほかの日記は読めます。直してからもう一度実行してください。")
                .arg(result.errors.size()));
        return kExitFailed;
    }
    return kExitOk;
}

// The reason for a failure is told here, so a caller that gets an invalid descriptor only has to
// return kExitFailed.
UniqueFd OpenDiaryFolder(CliContext& context) {
    UniqueFd dir = OpenFolder(QFile::encodeName(context.store.Folder()));
    if (!dir.Valid()) {
        context.io.Error(
            QStringLiteral("日記フォルダー「%1」を開けませんでした。").arg(context.store.Folder()));
    }
    return dir;
}

}  // namespace

// The commands below only show this path to the user. Their work on the key file goes through the
// descriptor of the open folder, so it stays with the folder that was opened even if the path is
// changed meanwhile.
QString KeyPath(const CliContext& context) {
    return context.store.Folder() + u'/' + kKeyName;
}

// Reading, loading and unlocking run in that order, and the first failure is carried in error past
// the later steps to the one message at the end. The passphrase is asked for only after the key
// file has loaded, so nobody types it for a missing or damaged key.
bool OpenDiaryKey(CliContext& context, int dirfd, const Arguments& args, OpenPgpContext* key) {
    const KeyFileRead file = ReadDiaryKeyFile(dirfd);
    CryptoError error = file.error;
    if (error == CryptoError::None) {
        error = key->LoadKeyFile(file.bytes);
    }
    if (error == CryptoError::None) {
        const PassphraseRead read = ReadPassphrase(context, args, false);
        // A failure to get the passphrase has its own text and is no CryptoError, so it is told
        // here instead of below.
        if (!read.Ok()) {
            context.io.Error(read.error);
            return false;
        }
        error = key->Unlock(read.passphrase);
    }
    if (error != CryptoError::None) {
        context.io.Error(CryptoErrorText(error, KeyPath(context)));
        return false;
    }
    return true;
}

QString SealNewEntriesOfEncryptedDiary(EntryStore& store) {
    const UniqueFd dir = OpenFolder(QFile::encodeName(store.Folder()));
    // A write must never put a plain entry beside encrypted ones, even with
    // their key file gone: the encryption's mark stays until none is left.
    const bool keyed = dir.Valid() && HasDiaryKeyFile(dir.Get());
    // Only a diary with neither key file nor mark, or a folder that does not open, leaves here
    // with the store unchanged. A mark without a key goes on, so that reading the key fails below
    // and the caller gets that reason. Past this point dir is valid, since keyed implies it.
    if (!keyed && (!dir.Valid() || !HasEncryptionMark(dir.Get()))) {
        return {};
    }
    if (keyed) {
        WriteEncryptionMark(dir.Get());  // a diary encrypted before the mark was kept
    }
    const KeyFileRead file = ReadDiaryKeyFile(dir.Get());
    // Shared because the callback given to the store keeps its own reference and uses the key
    // after this function has returned. The key is loaded but never unlocked, as encrypting needs
    // only its public part.
    auto key = std::make_shared<OpenPgpContext>();
    const CryptoError error =
        file.error != CryptoError::None ? file.error : key->LoadKeyFile(file.bytes);
    if (error != CryptoError::None) {
        return CryptoErrorText(error, store.Folder() + u'/' + kKeyName) +
               QStringLiteral("何も保存していません。");
    }
    store.SealNewEntries({[key](QByteArray& bytes) {
                              QByteArray message;
                              // The message is built apart and moved into bytes only on success,
                              // so after a false return bytes still holds the plain text.
                              if (key->Encrypt(bytes, &message) != CryptoError::None) {
                                  return false;
                              }
                              bytes = std::move(message);
                              return true;
                          },
                          QByteArray(kEncryptedSuffix)});
    return {};
}

// The order on disk is key file, mark, entries. No entry is encrypted before the key that opens it
// has been written, and a run that stops at any step leaves a state the next run can go on from.
int RunEncrypt(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--passphrase-file", true}});
    if (!args.Error().isEmpty() || !args.Positional().empty()) {
        return UsageError(
            context, args.Error().isEmpty() ? QStringLiteral("余分な引数があります") : args.Error(),
            "encrypt");
    }
    const UniqueFd dir = OpenDiaryFolder(context);
    if (!dir.Valid()) {
        return kExitFailed;
    }
    OpenPgpContext key;
    if (HasDiaryKeyFile(dir.Get())) {
        // An earlier run made the key (and may have converted part of the
        // diary): the same passphrase goes on with it.
        if (!OpenDiaryKey(context, dir.Get(), args, &key)) {
            return kExitFailed;
        }
    } else {
        const PassphraseRead read = ReadPassphrase(context, args, true);
        if (!read.Ok()) {
            context.io.Error(read.error);
            return kExitFailed;
        }
        const QByteArray keyFile = OpenPgpContext::GenerateKeyFile(read.passphrase);
        // The new key is loaded back from the very bytes about to be written, which shows that
        // they can be read and fills key for the conversion below. It needs no Unlock, because
        // encrypting uses the public part alone.
        if (keyFile.isEmpty() || key.LoadKeyFile(keyFile) != CryptoError::None) {
            context.io.Error(QStringLiteral("鍵を作れませんでした。何も変えていません。"));
            return kExitFailed;
        }
        if (const int err = WriteDiaryKeyFile(dir.Get(), keyFile); err != 0) {
            context.io.Error(
                QStringLiteral("鍵ファイル「%1」を書けませんでした (%2)。何も変えていません。")
                    .arg(KeyPath(context), QString::fromLocal8Bit(strerror(err))));
            return kExitFailed;
        }
        // The two adjacent literals join into one string, so the split "%" and "1" still form the
        // %1 that arg fills in.
        context.io.Print(
            QStringLiteral(
                "鍵ファイル「%"
                "1」を作りました。パスフレーズを忘れると、誰にも日記を開けなくなります。\n"
                "鍵ファイルの写しを USB メモリーなど別の場所にも保存してください。")
                .arg(KeyPath(context)));
    }
    // Written also when the key file was there already, and before any entry is converted. If it
    // fails, a key file made above stays, and the next run takes the branch that unlocks it.
    if (const int err = WriteEncryptionMark(dir.Get()); err != 0) {
        context.io.Error(
            QStringLiteral("「%1」を書けませんでした (%2)。日記はそのままです。")
                .arg(context.store.Folder() + u'/' + QString::fromLatin1(kEncryptionMarkName),
                     QString::fromLocal8Bit(strerror(err))));
        return kExitFailed;
    }
    return Report(context, ConvertDiary(dir.Get(), key, Conversion::Encrypt),
                  QStringLiteral("%1 件を暗号化しました。"));
}

// Undoes RunEncrypt in the opposite order: entries first, then the mark, then the key file. The
// key can be removed only when the conversion reported success and the folder holds no encrypted
// entry.
int RunDecrypt(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--passphrase-file", true}});
    if (!args.Error().isEmpty() || !args.Positional().empty()) {
        return UsageError(
            context, args.Error().isEmpty() ? QStringLiteral("余分な引数があります") : args.Error(),
            "decrypt");
    }
    const UniqueFd dir = OpenDiaryFolder(context);
    if (!dir.Valid()) {
        return kExitFailed;
    }
    // Both must be absent for the diary to count as plain. With encrypted entries but no key file
    // the run goes on, and OpenDiaryKey tells why the key cannot be read.
    if (!HasDiaryKeyFile(dir.Get()) && !HoldsEncryptedEntries(dir.Get())) {
        // Also what a run finds after one that was cut short as it ended. A
        // mark without key or entries (all deleted) holds nothing back now.
        RemoveEncryptionMark(dir.Get());
        context.io.Print(QStringLiteral("この日記は暗号化されていません。何も変えていません。"));
        return kExitOk;
    }
    OpenPgpContext key;
    if (!OpenDiaryKey(context, dir.Get(), args, &key)) {
        return kExitFailed;
    }
    const int status = Report(context, ConvertDiary(dir.Get(), key, Conversion::Decrypt),
                              QStringLiteral("%1 件を復号しました。"));
    // The key goes last, once no entry needs it; until then a run that was
    // cut short is finished with it.
    if (status == kExitOk && !HoldsEncryptedEntries(dir.Get())) {
        // The mark before the key: a diary with its key and no mark is still
        // encrypted, and the next run finishes.
        if (RemoveEncryptionMark(dir.Get()) != 0 ||
            (unlinkat(dir.Get(), kDiaryKeyFileName, 0) != 0 && errno != ENOENT)) {
            context.io.Error(
                QStringLiteral("鍵ファイル「%1」を消せませんでした。").arg(KeyPath(context)));
            return kExitFailed;
        }
        // Asks for the two removals to reach the disk, since they are changes to the folder itself
        // and not to a file's contents.
        fsync(dir.Get());
    }
    return status;
}

int RunKey(CliContext& context, const CommandArgs& commandArgs) {
    const Arguments args(commandArgs, {{"--path", false}});
    // An error found while parsing is told first; a missing --path and an extra argument share the
    // other message.
    if (!args.Error().isEmpty() || !args.Has("--path") || !args.Positional().empty()) {
        return UsageError(context,
                          args.Error().isEmpty()
                              ? QStringLiteral("key には --path を付けてください")
                              : args.Error(),
                          "key");
    }
    const UniqueFd dir = OpenDiaryFolder(context);
    if (!dir.Valid()) {
        return kExitFailed;
    }
    // The mark is not enough here: the path is printed only when a key file is really there.
    if (!HasDiaryKeyFile(dir.Get())) {
        context.io.Error(
            QStringLiteral("この日記は暗号化されていません (鍵ファイル「%1」がありません)。")
                .arg(KeyPath(context)));
        return kExitFailed;
    }
    context.io.Print(KeyPath(context));
    return kExitOk;
}
