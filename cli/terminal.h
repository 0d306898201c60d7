#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>

class Pager;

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

    // The bytes as a message shows them: decoded, each byte that is not
    // valid in the encoding written as \xNN, so that what was given can be
    // told apart (U+FFFD would hide it).
    QString Shown(QByteArrayView bytes) const;
    // The offset of the first byte that is not valid in the encoding; -1
    // when every byte is.
    qsizetype FirstInvalid(QByteArrayView bytes) const;

  private:
    QByteArray codeset_;
    bool utf8_ = true;
};

// What became of the text written to standard output.
enum class OutputState {
    Ok,
    ReaderGone,  // the reading end went away (EPIPE: head, a pager that quit)
    Failed,      // any other failure: a full disk, a closed descriptor
};

// Standard input, output and error of a command. Text goes through the
// locale's encoding; data (an exported file) goes out as it is. Once a write
// to standard output has failed, nothing more is written there.
class Terminal {
  public:
    explicit Terminal(LocaleCodec codec) : codec_(std::move(codec)) {}
    virtual ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const LocaleCodec& Codec() const { return codec_; }

    // Standard input up to its end, or limit + 1 bytes when it holds more
    // than limit (the rest is left unread); false when it could not be read.
    virtual bool ReadInput(QByteArray& bytes, qsizetype limit) = 0;
    virtual bool InputIsTerminal() const = 0;

    // Text to standard output or standard error, a line end added.
    void Print(const QString& line) { WriteOut(codec_.Encode(line + u'\n')); }
    void Error(const QString& line) { WriteErr(codec_.Encode(line + u'\n')); }

    void WriteOut(QByteArrayView bytes);
    void WriteErr(QByteArrayView bytes) { ErrBytes(bytes); }

    // Output longer than the screen of a terminal goes through the user's
    // pager (list and search ask for it); nothing changes elsewhere.
    virtual void PageLongOutput() {}

    // Begins the output of a command: what became of an earlier command's
    // is forgotten.
    void StartOutput() {
        output_ = OutputState::Ok;
        outputError_ = 0;
        finished_ = false;
    }
    // Makes sure that what was written got there, as far as the system tells
    // (a file's own write errors can come as late as its close), once the
    // command has written everything; nothing goes out after it. Later calls
    // do nothing.
    void FinishOutput();
    OutputState Output() const { return output_; }
    // Whether everything written to standard output so far got there.
    bool OutputOk() const { return output_ == OutputState::Ok; }
    // The errno of the failure when Output() is not Ok.
    int OutputError() const { return outputError_; }

  protected:
    // Writes all of bytes; gives 0 or the errno of the failure.
    virtual int OutBytes(QByteArrayView bytes) = 0;
    virtual void ErrBytes(QByteArrayView bytes) = 0;
    // Gives 0 or the errno of a failure found only now.
    virtual int FinishOut() { return 0; }

  private:
    void Note(int err);

    LocaleCodec codec_;
    OutputState output_ = OutputState::Ok;
    int outputError_ = 0;
    bool finished_ = false;
};

// The process's own file descriptors 0, 1 and 2.
class ProcessTerminal : public Terminal {
  public:
    ProcessTerminal();
    ~ProcessTerminal() override;
    bool ReadInput(QByteArray& bytes, qsizetype limit) override;
    bool InputIsTerminal() const override;
    void PageLongOutput() override;

    // Keeps descriptors 0, 1 and 2 from being handed out to files the
    // program opens while one of them is closed: a closed one gets
    // /dev/null opened the wrong way round, so that using it still fails
    // with EBADF as before. Call first thing, before anything opens a file.
    static void HoldStandardDescriptors();

  protected:
    int OutBytes(QByteArrayView bytes) override;
    void ErrBytes(QByteArrayView bytes) override;
    int FinishOut() override;

  private:
    std::unique_ptr<Pager> pager_;
};

// "標準出力に書き出せませんでした（ディスクの空き容量が足りません）。": the
// message for a failed standard output.
QString OutputFailedText(int err);
