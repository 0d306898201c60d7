#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayView>

// Output to a terminal that pages itself when it grows longer than the
// screen, as git's commands do: the first screenful is held back; when the
// output ends within it, it goes to the terminal as it is; once it is
// longer, $PAGER (less when unset; none when empty or "cat") is started and
// everything goes through it. Never used when the output is not a terminal.
class Pager {
  public:
    // For standard output when it is a terminal and a pager is wanted;
    // rows and columns are the terminal's.
    Pager(int rows, int columns, QByteArray command);
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    // The pager command wanted for standard output, or empty for none (not
    // a terminal, PAGER empty or "cat").
    static QByteArray CommandForStandardOutput();
    // The size of the terminal on standard output (24 × 80 when it does not
    // tell).
    static void ScreenSize(int& rows, int& columns);

    // Writes all of bytes; gives 0 or the errno of the failure.
    int Write(QByteArrayView bytes);
    // What is held goes out, and a started pager is waited for; gives 0 or
    // the errno of a failure.
    int Finish();

  private:
    int Start();
    void CountScreenLines(QByteArrayView bytes);

    int rows_;
    int columns_;
    QByteArray command_;
    QByteArray held_;
    int screenLines_ = 0;
    int lineWidth_ = 0;
    int pipe_ = -1;  // the pager's standard input once started
    pid_t pager_ = -1;
};
