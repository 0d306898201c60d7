#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

// A home folder of the test run's own: HOME and XDG_DATA_HOME lead into a
// temporary folder for the whole run, and the child processes it starts, so
// that nothing a test deletes ever lands in the real user's trash.
class PrivateHome {
  public:
    PrivateHome() {
        if (!dir_.isValid()) {
            std::fprintf(stderr, "no temporary folder for the test's home\n");
            std::abort();
        }
        const QByteArray home = QFile::encodeName(dir_.path());
        qputenv("HOME", home);
        qputenv("XDG_DATA_HOME", home + "/.local/share");
    }
    QString Path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};
