/*
 * Carries text and bytes between the commands and the process's standard streams, converting text
 * to and from the locale's character set. The codec settles once, when built, whether that set
 * counts as UTF-8; if so Qt converts, otherwise Convert runs the text through iconv, with UTF-16
 * on Qt's side. The terminal reads and writes plain bytes and remembers a failed write to standard
 * output for OutputOk.
 */
#include "cli/terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "diary/iconv_names.h"
#include "diary/posix_write.h"

namespace {

// Compared in upper case, so "utf-8" passes too. "ANSI_X3.4-1968" is glibc's name for the
// character set of the C locale.
bool NamesUtf8(const QByteArray& codeset) {
    const QByteArray upper = codeset.toUpper();
    return upper.isEmpty() || upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" ||
           upper == "ASCII" || upper == "US-ASCII";
}

// One conversion through iconv; a byte or character it cannot take becomes
// `replacement` and the conversion goes on after it.
QByteArray Convert(const char* to, const char* from, QByteArrayView in, qsizetype unit,
                   QByteArrayView replacement) {
    QByteArray out;
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return out;
    }
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = size_t(in.size());
    // A first guess, not a limit: 10 bytes of input get 56, and E2BIG below doubles that as often
    // as needed.
    out.resize(in.size() * 4 + 16);
    qsizetype used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Saved at once, as the resize calls below may change errno.
        const int err = errno;
        // iconv moves its pointers even when it fails. What it converted before the fault is kept,
        // and inPtr stands at the start of what it could not take.
        used = outPtr - out.data();
        if (r != size_t(-1)) {
            break;
        }
        if (err == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or a sequence cut short at the end.
        if (out.size() - used < replacement.size()) {
            out.resize(out.size() * 2 + replacement.size());
        }
        // Copied as it is, so the caller must give replacement in the target encoding.
        std::memcpy(out.data() + used, replacement.data(), size_t(replacement.size()));
        used += replacement.size();
        // unit is 1 for locale bytes and 2 for UTF-16, which keeps the input aligned on whole
        // units. The min stops inLeft from wrapping around when fewer bytes remain.
        const size_t skip = std::min(inLeft, size_t(unit));
        inPtr += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    out.truncate(used);
    return out;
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
    constexpr char16_t kReplacement[] = {0xFFFD};
    const QByteArray utf16 =
        Convert(kIconvUtf16, codeset_.constData(), bytes, 1,
                QByteArrayView(reinterpret_cast<const char*>(kReplacement), 2));
    // Two bytes make one unit, hence the division. QString copies them, so utf16 may go away on
    // return.
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

QByteArray LocaleCodec::Encode(QStringView text) const {
    if (utf8_) {
        return text.toUtf8();
    }
    // A character outside the basic plane takes two UTF-16 units; iconv
    // skips by one unit at a time, which writes "?" once for each.
    return Convert(codeset_.constData(), kIconvUtf16,
                   QByteArrayView(reinterpret_cast<const char*>(text.data()), text.size() * 2), 2,
                   "?");
}

bool ProcessTerminal::ReadInput(QByteArray& bytes) {
    bytes.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // What was read before the failure stays in bytes; only the result tells it from a
        // complete input.
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.append(chunk, n);
    }
}

bool ProcessTerminal::InputIsTerminal() const {
    return isatty(STDIN_FILENO) == 1;
}

void ProcessTerminal::WriteOut(QByteArrayView bytes) {
    // The flag is not set back by later writes, so one check at the end covers the whole output.
    if (WriteAll(STDOUT_FILENO, bytes) != 0) {
        outputOk_ = false;
    }
}

void ProcessTerminal::WriteErr(QByteArrayView bytes) {
    WriteAll(STDERR_FILENO, bytes);
}
