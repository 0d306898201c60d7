/*
 * Runs command-line tests inside the test process, with files in a temporary folder and the three
 * standard streams in memory. SetUp makes the diary and work folders; a test then places entries
 * and calls Run, which clears the captured output, builds a setup from the fixture's paths and
 * hands both to RunCommands. The test reads the result from the exit status, Out, Err, the files
 * and LastTime. The terminal is shared by a test's runs, so input set for one run is still there
 * for the next.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/terminal.h"
#include "diary/settings/settings_store.h"
#include "diary/text/cp932.h"
#include "tests/support/diary_test_support.h"

namespace cli_test {

using diary_test::Sjis;

// Standard input, output and error held in memory.
class FakeTerminal : public Terminal {
  public:
    explicit FakeTerminal(QByteArray codeset = "UTF-8") : Terminal(LocaleCodec(codeset)) {}
    // Gives up to limit + 1 bytes, so that a caller can tell input over the limit from input that
    // just fits: with limit 4, six bytes of input come back as five. The input is not used up by
    // reading.
    bool ReadInput(QByteArray& bytes, qsizetype limit) override {
        bytes = input.left(limit + 1);
        return readable;
    }
    bool InputIsTerminal() const override { return false; }

    QByteArray input;
    bool readable = true;
    QByteArray out;
    QByteArray err;

  protected:
    int OutBytes(QByteArrayView bytes) override {
        out.append(bytes);
        return 0;
    }
    void ErrBytes(QByteArrayView bytes) override { err.append(bytes); }
};

// A file that cannot be opened reads like an empty one, so a test that needs the file must also
// check that the bytes are not empty.
inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held; a short write counts as failure.
inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QString FixturePath(const QString& name) {
    return QStringLiteral(PENLARK_SOURCE_DIR "/tests/cli/fixtures/") + name;
}

// A diary folder, a settings file and a working folder of their own, and
// commands run on them in this process.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("diary"));
        QDir(dir_.path()).mkpath(QStringLiteral("work"));
    }

    QString Diary() const { return dir_.filePath(QStringLiteral("diary")); }
    QString DiaryFile(const QString& name) const { return Diary() + u'/' + name; }
    QString Work() const { return dir_.filePath(QStringLiteral("work")); }
    QString SettingsPath() const { return dir_.filePath(QStringLiteral("at.ini")); }

    QStringList EntryNames() const {
        return QDir(Diary()).entryList({QStringLiteral("*.drf")}, QDir::Files, QDir::Name);
    }
    // The assertion leaves just this helper: the calling test is marked failed but goes on.
    void PutEntry(const QString& name, const QString& text) {
        ASSERT_TRUE(WriteAll(DiaryFile(name), Sjis(text))) << name.toStdString();
    }

    // Runs `penlark args...` on the diary; gives the exit status.
    int Run(std::vector<QByteArray> args) {
        io_.out.clear();
        io_.err.clear();
        CommandLineSetup setup;
        setup.programFolder = Diary();
        setup.settingsPath = SettingsPath();
        setup.workingFolder = Work();
        return RunCommands(args, io_, setup);
    }
    static std::vector<QByteArray> Args(std::initializer_list<const char*> args) {
        std::vector<QByteArray> out;
        for (const char* a : args) {
            out.emplace_back(a);
        }
        return out;
    }
    int Run(std::initializer_list<const char*> args) { return Run(Args(args)); }

    QString Out() const { return QString::fromUtf8(io_.out); }
    QString Err() const { return QString::fromUtf8(io_.err); }
    QString LastTime() const {
        // Read through a store made for this call, and with a marker as the default, so a missing
        // key differs from an empty value.
        return SettingsStore(SettingsPath())
            .ReadSetting(kSettingLastTime, QStringLiteral("<absent>"));
    }

    QTemporaryDir dir_;
    FakeTerminal io_;
};

}  // namespace cli_test
