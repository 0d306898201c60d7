#include "cli/passphrase.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <QFile>

#include "cli/arguments.h"
#include "cli/cli_context.h"
#include "cli/terminal.h"
#include "diary/files/posix_write.h"
#include "diary/files/unique_fd.h"

namespace {

// No passphrase is near this long; a larger file is not one.
constexpr qsizetype kPassphraseFileLimit = 64 * 1024;

// gpg takes the bytes up to the first line feed; a CR before it stays.
QByteArray FirstLine(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf('\n');
    return end < 0 ? bytes : bytes.left(end);
}

// One line typed at the controlling terminal with its echo off.
bool ReadHidden(int tty, const QByteArray& prompt, QByteArray* line) {
    // The echo goes off before the prompt shows: what is typed the moment
    // it appears is never shown.
    termios saved{};
    const bool echoOff = tcgetattr(tty, &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= tcflag_t(ECHONL);
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    if (WriteAll(tty, prompt) != 0) {
        if (echoOff) {
            tcsetattr(tty, TCSANOW, &saved);
        }
        return false;
    }
    line->clear();
    bool ended = false;
    char c = 0;
    while (line->size() < kPassphraseFileLimit) {
        const ssize_t got = read(tty, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != 1 || c == '\n') {
            ended = got == 1;
            break;
        }
        line->append(c);
    }
    if (echoOff) {
        // Whatever was typed after the line end stays for the next read.
        tcsetattr(tty, TCSANOW, &saved);
    }
    return ended;
}

}  // namespace

PassphraseRead ReadPassphrase(CliContext& context, const Arguments& args, bool confirm) {
    PassphraseRead read;
    if (args.Has("--passphrase-file")) {
        const QByteArray file = args.Value("--passphrase-file");
        QByteArray bytes;
        if (file == "-") {
            if (!context.io.ReadInput(bytes, kPassphraseFileLimit)) {
                read.error = QStringLiteral("標準入力からパスフレーズを読めませんでした。");
                return read;
            }
        } else {
            QFile in(PathArgument(file, context.workingFolder));
            if (!in.open(QIODevice::ReadOnly)) {
                read.error = QStringLiteral("パスフレーズのファイル「%1」を読めませんでした。")
                                 .arg(context.io.Codec().Shown(file));
                return read;
            }
            bytes = in.read(kPassphraseFileLimit + 1);
        }
        read.passphrase = FirstLine(bytes);
    } else {
        const UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!tty.Valid()) {
            read.error = QStringLiteral(
                "パスフレーズを入力する端末がありません。--passphrase-file "
                "ファイル (- で標準入力) で渡してください。");
            return read;
        }
        const LocaleCodec& codec = context.io.Codec();
        if (!ReadHidden(tty.Get(), codec.Encode(QStringLiteral("パスフレーズ: ")),
                        &read.passphrase)) {
            read.error = QStringLiteral("パスフレーズを読めませんでした。");
            return read;
        }
        QByteArray again;
        if (confirm &&
            (!ReadHidden(tty.Get(), codec.Encode(QStringLiteral("もう一度: ")), &again) ||
             again != read.passphrase)) {
            read.passphrase.clear();
            read.error = QStringLiteral("2回のパスフレーズが違います。何も変えていません。");
            return read;
        }
    }
    if (read.passphrase.isEmpty() || read.passphrase.size() > kPassphraseFileLimit) {
        read.passphrase.clear();
        read.error = QStringLiteral("パスフレーズが空です。何も変えていません。");
    } else if (read.passphrase.contains('\0')) {
        read.passphrase.clear();
        read.error = QStringLiteral("パスフレーズに NUL 文字は使えません。何も変えていません。");
    }
    return read;
}
