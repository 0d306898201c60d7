#include "diary/text/cp932.h"

#include <iconv.h>
#include <QList>
#include <QSet>
#include <QtGlobal>
#include <cerrno>
#include <cstring>

#include "diary/text/iconv_names.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// One iconv descriptor per direction, opened on first use and kept for the
// thread's lifetime (scans convert thousands of titles).
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (!Valid()) {
            qWarning("iconv_open(%s, %s) failed: %s", to, from, std::strerror(errno));
        }
    }
    ~Converter() {
        if (Valid()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return cd_;
    }

  private:
    iconv_t cd_;
};

// glibc converts from UTF-32 in two steps, and after every character that
// CP932 lacks it converts a whole buffer of the input again: a text of many
// such characters took seconds. Its wchar_t is UCS-4, its own inner form,
// which goes to CP932 in one step.
#if defined(__GLIBC__)
static_assert(sizeof(wchar_t) == sizeof(char32_t));
constexpr const char* kEncodeFrom = "WCHAR_T";
#elif Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kEncodeFrom = "UTF-32LE";
#else
constexpr const char* kEncodeFrom = "UTF-32BE";
#endif

Converter& Encoder() {
    thread_local Converter converter("CP932", kEncodeFrom);
    return converter;
}

Converter& Decoder() {
    thread_local Converter converter(kIconvUtf16, "CP932");
    return converter;
}

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Grows out so that at least `needed` bytes are free after `used`.
void Reserve(QByteArray& out, qsizetype used, qsizetype needed) {
    if (out.size() - used < needed) {
        out.resize(std::max(out.size() * 2, used + needed));
    }
}

// One character as text. (QString::fromUcs4 would take a lone U+FEFF for a
// byte-order mark and give nothing.)
QString CharText(char32_t c) {
    QString text;
    if (QChar::requiresSurrogates(c)) {
        text.append(QChar(QChar::highSurrogate(c)));
        text.append(QChar(QChar::lowSurrogate(c)));
    } else {
        text.append(QChar(char16_t(c)));
    }
    return text;
}

QByteArray Encode(const QString& text, QString* unencodable, bool references) {
    QByteArray out;
    if (text.isEmpty()) {
        return out;
    }
    QList<uint> ucs4 = text.toUcs4();  // lone surrogates become U+FFFD
    // Looked up in a set: a pasted text may hold tens of thousands of
    // different characters CP932 lacks, and searching the list would take
    // time growing with the square of their number.
    QSet<char32_t> noted;
    auto noteUnencodable = [&](char32_t c) {
        if (unencodable && !noted.contains(c)) {
            noted.insert(c);
            unencodable->append(CharText(c));
        }
    };

    Converter& converter = Encoder();
    if (!converter.Valid()) {
        // Without the converter only ASCII can be written faithfully.
        for (const uint u : ucs4) {
            const char32_t c = u;
            if (c < 0x80) {
                out.append(static_cast<char>(c));
            } else {
                noteUnencodable(c);
                if (references) {
                    out.append("&#" + QByteArray::number(uint(c)) + ';');
                }
            }
        }
        return out;
    }
    iconv_t cd = converter.Get();

    char* in = reinterpret_cast<char*>(ucs4.data());
    size_t inLeft = size_t(ucs4.size()) * sizeof(uint);
    qsizetype used = 0;
    out.resize(ucs4.size() * 2 + 16);
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = outPtr - out.data();
        if (r != size_t(-1)) {
            break;
        }
        if (errno == E2BIG) {
            Reserve(out, used, 64);
            continue;
        }
        if (inLeft < sizeof(char32_t)) {
            break;  // cannot happen with whole code units
        }
        // EILSEQ (or anything unexpected): this character cannot be written.
        char32_t c;
        std::memcpy(&c, in, sizeof c);
        noteUnencodable(c);
        if (references) {
            const QByteArray ref = "&#" + QByteArray::number(uint(c)) + ';';
            Reserve(out, used, ref.size());
            std::memcpy(out.data() + used, ref.constData(), size_t(ref.size()));
            used += ref.size();
        }
        in += sizeof(char32_t);
        inLeft -= sizeof(char32_t);
    }
    out.truncate(used);
    return out;
}

}  // namespace

Cp932Encoded EncodeCp932(const QString& text) {
    Cp932Encoded result;
    result.bytes = Encode(text, &result.unencodable, false);
    return result;
}

QByteArray EncodeCp932WithReferences(const QString& text) {
    return Encode(text, nullptr, true);
}

QString DecodeCp932(QByteArrayView bytes) {
    QString out;
    if (bytes.isEmpty()) {
        return out;
    }
    // Every byte yields at most one UTF-16 unit (CP932 maps into the BMP,
    // and an invalid sequence of one or two bytes yields one U+FFFD).
    out.resize(bytes.size());
    char16_t* base = reinterpret_cast<char16_t*>(out.data());
    qsizetype used = 0;

    Converter& converter = Decoder();
    if (!converter.Valid()) {
        for (char c : bytes) {
            base[used++] = uchar(c) < 0x80 ? char16_t(uchar(c)) : kReplacement;
        }
        out.truncate(used);
        return out;
    }
    iconv_t cd = converter.Get();

    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(base + used);
        size_t outLeft = size_t(out.size() - used) * sizeof(char16_t);
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int err = errno;  // taken before the resize below can change it
        used = reinterpret_cast<char16_t*>(outPtr) - base;
        if (r != size_t(-1) || inLeft == 0) {
            break;
        }
        if (err == E2BIG || used == out.size()) {
            out.resize(out.size() + qsizetype(inLeft) + 16);
            base = reinterpret_cast<char16_t*>(out.data());
            if (err == E2BIG) {
                continue;
            }
        }
        // An invalid or unassigned sequence: one U+FFFD. A lead byte takes a
        // following non-ASCII trail byte with it; an ASCII byte after it
        // (a line end, for instance) is read again on its own.
        base[used++] = kReplacement;
        const auto b0 = uchar(in[0]);
        size_t skip = 1;
        if (IsLeadByte(b0) && inLeft >= 2) {
            const auto b1 = uchar(in[1]);
            if (IsTrailByte(b1) && b1 >= 0x80) {
                skip = 2;
            }
        }
        in += skip;
        inLeft -= skip;
    }
    out.truncate(used);
    return out;
}

qsizetype Cp932CompletePrefix(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = uchar(bytes[i]);
        if (!IsLeadByte(b)) {
            ++i;
        } else if (i + 1 >= n) {
            return i;  // a lead byte whose trail byte was cut off
        } else {
            i += IsTrailByte(uchar(bytes[i + 1])) ? 2 : 1;
        }
    }
    return n;
}
