#include "cli/terminal.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/pager.h"
#include "diary/files/file_errors.h"
#include "diary/files/posix_write.h"
#include "diary/text/iconv_names.h"

namespace {

// Compared in upper case, so "utf-8" passes too. "ANSI_X3.4-1968" is glibc's name for the
// character set of the C locale.
bool NamesUtf8(const QByteArray& codeset) {
    const QByteArray upper = codeset.toUpper();
    return upper.isEmpty() || upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" ||
           upper == "ASCII" || upper == "US-ASCII";
}

// One conversion through iconv. What it cannot take (a byte or character
// it cannot convert, or a sequence cut short at the end) goes to
// `replace`, one unit at a time, and the conversion goes on after it.
template <typename Replace>
QByteArray Convert(const char* to, const char* from, QByteArrayView in, qsizetype unit,
                   const Replace& replace) {
    QByteArray out;
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return out;
    }
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = size_t(in.size());
    out.resize(in.size() * 2 + 16);  // grown on E2BIG
    qsizetype used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        used = outPtr - out.data();
        if (r != size_t(-1)) {
            break;
        }
        if (err == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        const size_t skip = std::min(inLeft, size_t(unit));
        const QByteArray replacement =
            replace(QByteArrayView(inPtr, qsizetype(skip)), qsizetype(inPtr - in.data()));
        if (out.size() - used < replacement.size()) {
            out.resize(out.size() * 2 + replacement.size());
        }
        std::memcpy(out.data() + used, replacement.constData(), size_t(replacement.size()));
        used += replacement.size();
        inPtr += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    out.truncate(used);
    return out;
}

QByteArray Utf16Bytes(QStringView text) {
    return QByteArray(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

}  // namespace

LocaleCodec::LocaleCodec(QByteArray codeset) : codeset_(std::move(codeset)) {
    // nl_langinfo answers for the locale set by setlocale; before that call it is the C locale,
    // which counts as UTF-8.
    if (codeset_.isEmpty()) {
        codeset_ = nl_langinfo(CODESET);
    }
    utf8_ = NamesUtf8(codeset_);
}

QString LocaleCodec::Decode(QByteArrayView bytes) const {
    if (utf8_) {
        return QString::fromUtf8(bytes);
    }
    const QByteArray utf16 =
        Convert(kIconvUtf16, codeset_.constData(), bytes, 1,
                [](QByteArrayView, qsizetype) { return Utf16Bytes(u"\uFFFD"); });
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

QByteArray LocaleCodec::Encode(QStringView text) const {
    if (utf8_) {
        return text.toUtf8();
    }
    // A character outside the basic plane takes two UTF-16 units; iconv
    // skips by one unit at a time, which writes "?" once for each.
    return Convert(codeset_.constData(), kIconvUtf16, Utf16Bytes(text), 2,
                   [](QByteArrayView, qsizetype) { return QByteArray("?"); });
}

QString LocaleCodec::Shown(QByteArrayView bytes) const {
    const QByteArray utf16 =
        Convert(kIconvUtf16, utf8_ ? "UTF-8" : codeset_.constData(), bytes, 1,
                [](QByteArrayView skipped, qsizetype) {
                    const QString hex = QString::number(uint(uchar(skipped.front())), 16).toUpper();
                    return Utf16Bytes(QStringLiteral("\\x") + hex.rightJustified(2, u'0'));
                });
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

qsizetype LocaleCodec::FirstInvalid(QByteArrayView bytes) const {
    qsizetype first = -1;
    Convert(kIconvUtf16, utf8_ ? "UTF-8" : codeset_.constData(), bytes, 1,
            [&first](QByteArrayView, qsizetype at) {
                if (first < 0) {
                    first = at;
                }
                return QByteArray();
            });
    return first;
}

void Terminal::WriteOut(QByteArrayView bytes) {
    if (output_ != OutputState::Ok || finished_ || bytes.isEmpty()) {
        return;
    }
    Note(OutBytes(bytes));
}

void Terminal::FinishOutput() {
    if (!finished_ && output_ == OutputState::Ok) {
        Note(FinishOut());
    }
    finished_ = true;
}

void Terminal::Note(int err) {
    if (err == 0) {
        return;
    }
    output_ = err == EPIPE ? OutputState::ReaderGone : OutputState::Failed;
    outputError_ = err;
}

ProcessTerminal::ProcessTerminal() : Terminal(LocaleCodec()) {}

ProcessTerminal::~ProcessTerminal() = default;

void ProcessTerminal::PageLongOutput() {
    QByteArray command = Pager::CommandForStandardOutput();
    if (command.isEmpty() || pager_) {
        return;
    }
    int rows = 0;
    int columns = 0;
    Pager::ScreenSize(rows, columns);
    pager_ = std::make_unique<Pager>(rows, columns, std::move(command));
}

bool ProcessTerminal::ReadInput(QByteArray& bytes, qsizetype limit) {
    bytes.clear();
    char chunk[65536];
    while (bytes.size() <= limit) {
        const ssize_t n = read(STDIN_FILENO, chunk,
                               size_t(std::min<qsizetype>(sizeof chunk, limit + 1 - bytes.size())));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.append(chunk, n);
    }
    return true;
}

bool ProcessTerminal::InputIsTerminal() const {
    return isatty(STDIN_FILENO) == 1;
}

void ProcessTerminal::HoldStandardDescriptors() {
    // Input gets a descriptor open for writing only, output and error one
    // open for reading only: reading or writing them fails with EBADF.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int held = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
        if (held >= 0 && held != fd) {
            // A lower descriptor was closed as well and took it; the
            // loop reaches this one in its turn.
            dup2(held, fd);
            close(held);
        }
    }
}

int ProcessTerminal::OutBytes(QByteArrayView bytes) {
    return pager_ ? pager_->Write(bytes) : WriteAll(STDOUT_FILENO, bytes);
}

void ProcessTerminal::ErrBytes(QByteArrayView bytes) {
    WriteAll(STDERR_FILENO, bytes);
}

int ProcessTerminal::FinishOut() {
    if (pager_) {
        if (const int err = pager_->Finish(); err != 0) {
            return err;
        }
    }
    // Some file systems (NFS among them) report a failed write only when
    // the file is closed. A descriptor that was never open has nothing to
    // report: any write to it failed already.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
        return errno;
    }
    return 0;
}

QString OutputFailedText(int err) {
    const QString reason = err == EBADF ? QStringLiteral("標準出力が閉じられています")
                                        : FileErrorReason(FileTask::WritePage, err);
    return QStringLiteral("標準出力に書き出せませんでした（%1）。").arg(reason);
}
