#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace diary_test {

// The real gpg with a keyring of its own (a temporary GNUPGHOME) that takes
// passphrases from a file, never from a pinentry window. Its agent is
// stopped at the end.
class GpgHome {
  public:
    struct Result {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    GpgHome() {
        QFile::setPermissions(home_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile conf(home_.filePath("gpg-agent.conf"));
        if (conf.open(QIODevice::WriteOnly)) {
            conf.write("allow-loopback-pinentry\n");
        }
    }
    ~GpgHome() {
        QProcess kill;
        kill.setProcessEnvironment(Environment());
        kill.start("gpgconf", {"--kill", "gpg-agent"});
        kill.waitForFinished(10000);
    }
    GpgHome(const GpgHome&) = delete;
    GpgHome& operator=(const GpgHome&) = delete;

    bool Valid() const { return home_.isValid(); }
    QString Path(const QString& name) const { return home_.filePath(name); }

    // gpg --batch with args, input on its standard input.
    Result Run(const QStringList& args, const QByteArray& input = {}) const {
        QProcess gpg;
        gpg.setProcessEnvironment(Environment());
        gpg.start("gpg", QStringList{"--batch", "--no-tty", "--quiet"} + args);
        Result result;
        if (!gpg.waitForStarted(10000)) {
            return result;
        }
        gpg.write(input);
        gpg.closeWriteChannel();
        gpg.waitForFinished(120000);
        result.exitCode = gpg.exitStatus() == QProcess::NormalExit ? gpg.exitCode() : -1;
        result.out = gpg.readAllStandardOutput();
        result.err = gpg.readAllStandardError();
        return result;
    }
    // The same with the passphrase given through the loopback pinentry.
    Result RunWithPassphrase(const QByteArray& passphrase, const QStringList& args,
                             const QByteArray& input = {}) const {
        const QString file = home_.filePath("passphrase");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return {};
        }
        out.write(passphrase + '\n');
        out.close();
        return Run(QStringList{"--pinentry-mode", "loopback", "--passphrase-file", file} + args,
                   input);
    }

  private:
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GNUPGHOME", home_.path());
        env.insert("LC_ALL", "C");
        return env;
    }

    QTemporaryDir home_{QDir::tempPath() + "/gpg-XXXXXX"};
};

}  // namespace diary_test
