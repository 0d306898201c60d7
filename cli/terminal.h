#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text in the encoding of the user's locale (LC_CTYPE). The C and POSIX
// locales, whose character set is plain ASCII, count as UTF-8.
class LocaleCodec {
  public:
    // codeset as nl_langinfo(CODESET) names it; empty: the current locale's.
    explicit LocaleCodec(QByteArray codeset = {});

    QByteArray Codeset() const { return codeset_; }
    bool IsUtf8() const { return utf8_; }
    // Bytes that are not valid in the encoding become U+FFFD.
    QString Decode(QByteArrayView bytes) const;
    // Characters the encoding cannot hold become "?".
    QByteArray Encode(QStringView text) const;

  private:
    QByteArray codeset_;
    bool utf8_ = true;
};

// Standard input, output and error of a command. Text goes through the
// locale's encoding; data (an exported file) goes out as it is.
class Terminal {
  public:
    explicit Terminal(LocaleCodec codec) : codec_(std::move(codec)) {}
    virtual ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const LocaleCodec& Codec() const { return codec_; }

    // All of standard input; false when it could not be read.
    virtual bool ReadInput(QByteArray& bytes) = 0;
    virtual bool InputIsTerminal() const = 0;

    // Text to standard output or standard error, a line end added.
    void Print(const QString& line) { WriteOut(codec_.Encode(line + u'\n')); }
    void Error(const QString& line) { WriteErr(codec_.Encode(line + u'\n')); }

    virtual void WriteOut(QByteArrayView bytes) = 0;
    virtual void WriteErr(QByteArrayView bytes) = 0;
    // Whether everything written to standard output so far got there.
    virtual bool OutputOk() const = 0;

  private:
    LocaleCodec codec_;
};

// The process's own file descriptors 0, 1 and 2.
class ProcessTerminal : public Terminal {
  public:
    ProcessTerminal() : Terminal(LocaleCodec()) {}
    bool ReadInput(QByteArray& bytes) override;
    bool InputIsTerminal() const override;
    void WriteOut(QByteArrayView bytes) override;
    void WriteErr(QByteArrayView bytes) override;
    bool OutputOk() const override { return outputOk_; }

  private:
    bool outputOk_ = true;
};
