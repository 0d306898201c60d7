// What the penlark program asks of the system, counted under strace: the
// time zone is looked up a fixed number of times however many entries a
// command shows, and a new entry and its last-save record reach the disk in
// the fewest syncs that keep both files whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

namespace {

class SyscallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        strace_ = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace_.isEmpty()) {
            GTEST_SKIP() << "strace is not installed";
        }
        // A container may forbid tracing altogether.
        if (QProcess::execute(strace_, {QStringLiteral("-qq"), QStringLiteral("-o"),
                                        QStringLiteral("/dev/null"), QStringLiteral("true")}) !=
            0) {
            GTEST_SKIP() << "strace cannot trace a process here";
        }
        ASSERT_TRUE(dir_.isValid());
    }

    // A diary of count entries, one a day, in the program's own form.
    QString MakeDiary(const QString& name, int count) const {
        const QString folder = dir_.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        const QDate first(2003, 1, 1);
        for (int k = 0; k < count; ++k) {
            const QString file = first.addDays(k).toString(QStringLiteral("yyyyMMdd")) +
                                 QStringLiteral("210709.drf");
            QFile entry(folder + u'/' + file);
            EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write("title " + QByteArray::number(k) + "\r\nbody\r\n");
        }
        return folder;
    }

    // The lines of strace's record of the program run with args whose
    // system call is one of trace.
    QList<QByteArray> Trace(const QString& trace, const QStringList& args,
                            const QByteArray& input = {}) const {
        const QString log = dir_.filePath(QStringLiteral("trace.log"));
        QFile::remove(log);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TZ"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // A sanitized build's leak check cannot run under a tracer.
        const QString sanitizer = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (sanitizer.isEmpty() ? QString() : sanitizer + u':') +
                       QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(strace_,
                      QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                  log, QStringLiteral("-e"), QStringLiteral("trace=") + trace,
                                  QStringLiteral(PENLARK_BINARY)} +
                          args);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QFile file(log);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    static qsizetype Mentioning(const QList<QByteArray>& lines, QByteArrayView what) {
        return std::count_if(lines.begin(), lines.end(),
                             [what](const QByteArray& line) { return line.contains(what); });
    }

    QString strace_;
    QTemporaryDir dir_;
};

TEST_F(SyscallTest, TheTimeZoneIsLookedUpNoMoreForMoreEntries) {
    const QString few = MakeDiary(QStringLiteral("few"), 3);
    const QString many = MakeDiary(QStringLiteral("many"), 300);
    const QStringList commands[] = {
        {QStringLiteral("list"), QStringLiteral("--json")},
        {QStringLiteral("list")},
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")},
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("markdown")},
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("text")},
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("web")},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const qsizetype ofFew = Mentioning(
            Trace(QStringLiteral("%file"), QStringList{QStringLiteral("--diary"), few} + command),
            "/etc/localtime");
        const qsizetype ofMany = Mentioning(
            Trace(QStringLiteral("%file"), QStringList{QStringLiteral("--diary"), many} + command),
            "/etc/localtime");
        EXPECT_EQ(ofMany, ofFew);
        EXPECT_LE(ofMany, 5);
    }
}

TEST_F(SyscallTest, ANewEntryAndItsLastSaveTakeTwoSyncsEach) {
    const QString diary = MakeDiary(QStringLiteral("diary"), 0);
    // Once with no settings file yet, once replacing the one written.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QList<QByteArray> lines =
            Trace(QStringLiteral("fsync,fdatasync,sync_file_range,syncfs,sync"),
                  {QStringLiteral("--diary"), diary, QStringLiteral("new"),
                   QStringLiteral("--title"), QStringLiteral("t")},
                  QByteArray(1024, 'a'));
        // The entry's bytes and its folder, then the settings file's bytes
        // and its folder.
        EXPECT_EQ(lines.size(), 4) << QByteArray(lines.join('\n')).toStdString();
    }
    EXPECT_EQ(QDir(diary).entryList({QStringLiteral("*.drf")}, QDir::Files).size(), 2);
    const QString settings = dir_.filePath(QStringLiteral("config/penlark/at.ini"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("[sv]\nlasttime="));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(settings).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
