// penlark encrypt, decrypt and key run as the program itself, with the real
// gpg opening what it wrote.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "tests/support/diary_test_support.h"
#include "tests/support/gpg_home.h"

namespace {

using diary_test::GpgHome;
using diary_test::ReadAll;
using diary_test::Sjis;
using diary_test::WriteRaw;

// The passphrase file's first line is the passphrase, a CR before its line
// feed included, as gpg reads the file.
const QByteArray kPassphraseLine = "diary pass 日記\r\nsecond line\n";

struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
    QString Err() const { return QString::fromUtf8(err); }
};

class CryptoCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("diary")));
        entries_ = {
            {"20030514210709.drf", Sjis(QStringLiteral("五月の夜\r\n雨が降った。\r\n"))},
            {"20261231120000.drf", Sjis(QStringLiteral("大晦日\r\n①②③ と ～ も CP932。\r\n"))},
            {"notes.DRF", QByteArray("plain ascii\r\n")},
        };
        for (const auto& [name, bytes] : entries_) {
            ASSERT_TRUE(WriteRaw(Diary() + u'/' + name, bytes));
        }
        passphraseFile_ = dir_.filePath(QStringLiteral("pass"));
        ASSERT_TRUE(WriteRaw(passphraseFile_, kPassphraseLine));
    }

    Result Run(const QStringList& args, const QByteArray& input = {},
               const QList<std::pair<QString, QString>>& set = {}) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        for (const auto& [name, value] : set) {
            if (value.isEmpty()) {
                env.remove(name);
            } else {
                env.insert(name, value);
            }
        }
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PENLARK_BINARY), QStringList{"--diary", Diary()} + args);
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000));
        Result result;
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    Result Encrypt() const { return Run({"encrypt", "--passphrase-file", passphraseFile_}); }

    QString Diary() const { return dir_.filePath(QStringLiteral("diary")); }
    QString InDiary(const QString& name) const { return Diary() + u'/' + name; }
    QStringList Files() const {
        return QDir(Diary()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QStringList Named(const QString& suffix) const {
        QStringList names;
        for (const auto& [name, bytes] : entries_) {
            names.append(name + suffix);
        }
        names.sort();
        return names;
    }

    std::vector<std::pair<QString, QByteArray>> entries_;
    QString passphraseFile_;
    QTemporaryDir dir_;
};

TEST_F(CryptoCommandTest, EncryptedDiaryOpensWithGpgAndDecryptsBackToTheSameBytes) {
    const Result encrypted = Encrypt();
    ASSERT_EQ(encrypted.status, 0) << encrypted.Err().toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(encrypted.out).contains(QStringLiteral("3 件を暗号化しました。")));
    QStringList expected = Named(QStringLiteral(".gpg"));
    expected.append(QString::fromLatin1(kDiaryKeyFileName));
    expected.append(QString::fromLatin1(kEncryptionMarkName));
    expected.sort();
    EXPECT_EQ(Files(), expected);
    for (const QString& name : Files()) {
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(InDiary(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name.toStdString();
    }

    // gpg --import of the key file and gpg --decrypt, with the very same
    // passphrase file.
    GpgHome gpg;
    const auto imported = gpg.Run({"--pinentry-mode", "loopback", "--passphrase-file",
                                   passphraseFile_, "--import", InDiary(kDiaryKeyFileName)});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.constData();
    for (const auto& [name, bytes] : entries_) {
        const auto opened = gpg.Run({"--pinentry-mode", "loopback", "--passphrase-file",
                                     passphraseFile_, "--decrypt", InDiary(name + ".gpg")});
        EXPECT_EQ(opened.exitCode, 0) << opened.err.constData();
        EXPECT_EQ(opened.out, bytes) << name.toStdString();
    }

    // What gpg encrypts to the diary's key is an entry like the others.
    const QByteArray written = Sjis(QStringLiteral("gpg で書いた\r\n本文\r\n"));
    const auto byGpg = gpg.Run({"--trust-model", "always", "--encrypt", "--recipient",
                                "Penlark diary", "--output", InDiary("20270101000000.drf.gpg")},
                               written);
    ASSERT_EQ(byGpg.exitCode, 0) << byGpg.err.constData();

    const Result key = Run({"key", "--path"});
    EXPECT_EQ(key.status, 0);
    EXPECT_EQ(key.out, QFile::encodeName(InDiary(kDiaryKeyFileName)) + '\n');

    // The passphrase from standard input: its first line.
    const Result decrypted = Run({"decrypt", "--passphrase-file", "-"}, kPassphraseLine);
    ASSERT_EQ(decrypted.status, 0) << decrypted.Err().toStdString();
    EXPECT_TRUE(QString::fromUtf8(decrypted.out).contains(QStringLiteral("4 件を復号しました。")));
    QStringList plain = Named(QString());
    plain.append(QStringLiteral("20270101000000.drf"));
    plain.sort();
    EXPECT_EQ(Files(), plain);  // the key file went with the last entry
    for (const auto& [name, bytes] : entries_) {
        EXPECT_EQ(ReadAll(InDiary(name)), bytes) << name.toStdString();
    }
    EXPECT_EQ(ReadAll(InDiary("20270101000000.drf")), written);
    EXPECT_NE(Run({"key", "--path"}).status, 0);
}

TEST_F(CryptoCommandTest, WrongPassphraseChangesNothing) {
    ASSERT_EQ(Encrypt().status, 0);
    const QStringList before = Files();
    QByteArray keyBefore = ReadAll(InDiary(kDiaryKeyFileName));
    for (const QStringList& command : {QStringList{"decrypt", "--passphrase-file", "-"},
                                       QStringList{"encrypt", "--passphrase-file", "-"}}) {
        const Result wrong = Run(command, "diary pass 日記\n");  // without the CR
        EXPECT_EQ(wrong.status, 1);
        EXPECT_TRUE(wrong.Err().contains(QStringLiteral("パスフレーズが違います")))
            << wrong.Err().toStdString();
        EXPECT_TRUE(wrong.Err().contains(InDiary(kDiaryKeyFileName)));
        EXPECT_EQ(Files(), before);
    }
    EXPECT_EQ(ReadAll(InDiary(kDiaryKeyFileName)), keyBefore);
    const Result empty = Run({"decrypt", "--passphrase-file", "-"}, "\n");
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.Err().contains(QStringLiteral("パスフレーズが空です")));
}

// Each entry that cannot be opened is told by name and left as it is; the
// others are decrypted, and the key stays for the ones left.
TEST_F(CryptoCommandTest, BadEntriesAreToldAndLeftWhileTheOthersAreDecrypted) {
    ASSERT_EQ(Encrypt().status, 0);
    const QString cut = InDiary("20030514210709.drf.gpg");
    const QByteArray whole = ReadAll(cut);
    ASSERT_TRUE(WriteRaw(cut, whole.left(whole.size() - 5)));
    OpenPgpContext other;
    ASSERT_EQ(other.LoadKeyFile(OpenPgpContext::GenerateKeyFile("other")), CryptoError::None);
    QByteArray toOther;
    ASSERT_EQ(other.Encrypt("someone else's\r\n", &toOther), CryptoError::None);
    ASSERT_TRUE(WriteRaw(InDiary("20100101000000.drf.gpg"), toOther));

    const Result decrypted = Run({"decrypt", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(decrypted.status, 1);
    EXPECT_TRUE(decrypted.Err().contains(
        QStringLiteral("「20030514210709.drf.gpg」は途中で切れているか書き換えられている")))
        << decrypted.Err().toStdString();
    EXPECT_TRUE(decrypted.Err().contains(QStringLiteral(
        "「20100101000000.drf.gpg」はこの日記の鍵ではない別の鍵で暗号化されている")));
    EXPECT_EQ(ReadAll(cut), whole.left(whole.size() - 5));
    EXPECT_EQ(ReadAll(InDiary("20100101000000.drf.gpg")), toOther);
    EXPECT_EQ(ReadAll(InDiary("20261231120000.drf")), entries_[1].second);
    EXPECT_TRUE(QFile::exists(InDiary(kDiaryKeyFileName)));
}

TEST_F(CryptoCommandTest, MissingOrDamagedKeyFileIsTold) {
    ASSERT_EQ(Encrypt().status, 0);
    const QString keyPath = InDiary(kDiaryKeyFileName);
    const QByteArray key = ReadAll(keyPath);
    ASSERT_TRUE(WriteRaw(keyPath, key.left(key.size() / 3)));
    const Result damaged = Run({"decrypt", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(damaged.Err().contains(QStringLiteral("鍵ファイル「%1」が壊れている").arg(keyPath)))
        << damaged.Err().toStdString();
    ASSERT_TRUE(QFile::remove(keyPath));
    const Result missing = Run({"decrypt", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(
        missing.Err().contains(QStringLiteral("鍵ファイル「%1」が見つかりません").arg(keyPath)))
        << missing.Err().toStdString();
    QStringList left = Named(QStringLiteral(".gpg"));
    left.append(QString::fromLatin1(kEncryptionMarkName));
    left.sort();
    EXPECT_EQ(Files(), left);
}

// Commands that do not yet read encrypted entries refuse rather than show
// an empty diary or write a plain entry beside the encrypted ones.
// Every command that reads entries gives on the encrypted diary exactly
// what it gives on the plain one (the passphrase from --passphrase-file).
TEST_F(CryptoCommandTest, EveryCommandReadsTheEncryptedDiaryAsThePlainOne) {
    const QList<QStringList> commands = {
        {"list"},
        {"list", "--json", "--from", "2003-01-01"},
        {"show", "20030514210709"},
        {"search", "雨"},
        {"search", "--json", "CP932"},
        {"stats"},
        {"tags"},
        {"onthisday", "2026-05-14", "--json"},
        {"history", "20030514210709.drf"},
        {"conflicts"},
        {"export", "--plain", "--format", "text"},
        {"export", "--plain", "--format", "markdown"},
        {"export", "--plain", "--format", "json"},
    };
    ASSERT_TRUE(WriteRaw(InDiary("20260101000000.drf"),
                         Sjis(QStringLiteral("元日\r\n#散歩 #初詣 に行った。\r\n"))));
    std::vector<Result> plain;
    for (const QStringList& command : commands) {
        plain.push_back(Run(command));
    }
    ASSERT_EQ(Encrypt().status, 0);
    for (qsizetype i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].join(' ').toStdString());
        const Result encrypted =
            Run(commands[i] + QStringList{"--passphrase-file", passphraseFile_});
        EXPECT_EQ(encrypted.status, plain[size_t(i)].status) << encrypted.Err().toStdString();
        EXPECT_EQ(encrypted.out, plain[size_t(i)].out);
        EXPECT_EQ(encrypted.err, plain[size_t(i)].err);
    }
    // show takes the file's own name too.
    const Result byFile =
        Run({"show", "20030514210709.drf.gpg", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(byFile.out, plain[2].out);
}

// An export of an encrypted diary is plain text anyone can read: it is
// written only when --plain says so; and a wrong passphrase reads nothing.
TEST_F(CryptoCommandTest, ExportNeedsPlainAndAWrongPassphraseReadsNothing) {
    ASSERT_EQ(Encrypt().status, 0);
    const QString out = dir_.filePath(QStringLiteral("out.txt"));
    const Result refused =
        Run({"export", "--format", "text", "-o", out, "--passphrase-file", passphraseFile_});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.Err().contains(QStringLiteral("--plain"))) << refused.Err().toStdString();
    EXPECT_FALSE(QFile::exists(out));

    const QString wrong = dir_.filePath(QStringLiteral("wrong"));
    ASSERT_TRUE(WriteRaw(wrong, "not it\n"));
    for (const QStringList& command :
         {QStringList{"list"}, QStringList{"stats"}, QStringList{"delete", "20030514210709"},
          QStringList{"export", "--plain", "--format", "text", "-o", out}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const QStringList before = Files();
        const Result run = Run(command + QStringList{"--passphrase-file", wrong});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.Err().contains(QStringLiteral("パスフレーズが違います")))
            << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(QString::fromLatin1(kDiaryKeyFileName)));
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(Files(), before);
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Every file a change writes stays a message to the diary's key: the
// edited entry, its versions, a restored one, an imported one; gpg opens
// each, and no plain text is anywhere in the diary folder.
TEST_F(CryptoCommandTest, ChangesStayEncryptedAndGpgOpensThem) {
    ASSERT_EQ(Encrypt().status, 0);
    const QStringList pass{"--passphrase-file", passphraseFile_};
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    // The editor notes where it was given the text, and changes it.
    const QString editor = dir_.filePath(QStringLiteral("editor.sh"));
    const QString seen = dir_.filePath(QStringLiteral("seen"));
    ASSERT_TRUE(WriteRaw(
        editor,
        QFile::encodeName(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n"
                                         "printf '五月の夜\\n書き直した雨の夜。\\n' > \"$1\"\n")
                              .arg(seen))));
    ASSERT_EQ(chmod(QFile::encodeName(editor).constData(), 0700), 0);

    // Without a runtime folder of the user's own, edit does nothing.
    const Result noRuntime = Run(QStringList{"edit", "20030514210709"} + pass, {},
                                 {{"VISUAL", editor}, {"XDG_RUNTIME_DIR", ""}});
    EXPECT_EQ(noRuntime.status, 1);
    EXPECT_TRUE(noRuntime.Err().contains(QStringLiteral("XDG_RUNTIME_DIR")));
    EXPECT_FALSE(QFile::exists(seen));

    const Result edited = Run(QStringList{"edit", "20030514210709"} + pass, {},
                              {{"VISUAL", editor}, {"XDG_RUNTIME_DIR", runtime.path()}});
    ASSERT_EQ(edited.status, 0) << edited.Err().toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadAll(seen)).startsWith(runtime.path() + u'/'));
    EXPECT_TRUE(QDir(runtime.path()).isEmpty());  // removed once saved

    const Result deleted = Run(QStringList{"delete", "20261231120000"} + pass);
    ASSERT_EQ(deleted.status, 0) << deleted.Err().toStdString();
    const Result history = Run(QStringList{"history", "--deleted"} + pass);
    EXPECT_TRUE(QString::fromUtf8(history.out).contains(QStringLiteral("大晦日")))
        << history.Err().toStdString();
    const Result versions = Run(QStringList{"history", "--json", "20261231120000.drf"} + pass);
    const QString id =
        QJsonDocument::fromJson(versions.out).array().at(0).toObject().value("id").toString();
    const Result restored = Run(QStringList{"restore", "20261231120000.drf", id} + pass);
    ASSERT_EQ(restored.status, 0) << restored.Err().toStdString() << versions.out.constData();

    const QString texts = dir_.filePath(QStringLiteral("texts"));
    ASSERT_TRUE(QDir().mkpath(texts));
    ASSERT_TRUE(WriteRaw(texts + QStringLiteral("/2004-02-03.txt"), "買い物\n牛乳とパン\n"));
    const Result imported = Run(QStringList{"import", "--from", "text", texts} + pass);
    ASSERT_EQ(imported.status, 0) << imported.Err().toStdString();

    GpgHome gpg;
    ASSERT_EQ(gpg.Run({"--pinentry-mode", "loopback", "--passphrase-file", passphraseFile_,
                       "--import", InDiary(kDiaryKeyFileName)})
                  .exitCode,
              0);
    auto opened = [&](const QString& path) {
        return gpg
            .Run({"--pinentry-mode", "loopback", "--passphrase-file", passphraseFile_, "--decrypt",
                  path})
            .out;
    };
    EXPECT_EQ(opened(InDiary("20030514210709.drf.gpg")),
              Sjis(QStringLiteral("五月の夜\r\n書き直した雨の夜。\r\n")));
    EXPECT_EQ(opened(InDiary("20261231120000.drf.gpg")), entries_[1].second);
    EXPECT_EQ(opened(InDiary("20040203000000.drf.gpg")),
              Sjis(QStringLiteral("買い物\r\n牛乳とパン\r\n")));
    // The edit's version holds the text before it.
    const QString versionsOf = InDiary(".penlark-history/20030514210709.drf.gpg");
    const QStringList kept = QDir(versionsOf).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(opened(versionsOf + u'/' + kept.front()), entries_[0].second);

    // No file anywhere in the diary folder holds a plain word of the entries.
    QDirIterator files(Diary(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QByteArray bytes = ReadAll(path);
        for (const QString& word : {QStringLiteral("五月"), QStringLiteral("大晦日"),
                                    QStringLiteral("牛乳"), QStringLiteral("雨")}) {
            EXPECT_FALSE(bytes.contains(Sjis(word))) << path.toStdString();
            EXPECT_FALSE(bytes.contains(word.toUtf8())) << path.toStdString();
        }
    }
}

// An entry that does not open (cut short, to another key, a plain one in
// the encrypted diary) is named; the others are listed and searched.
TEST_F(CryptoCommandTest, BadEntriesAreNamedAndTheOthersStillRead) {
    ASSERT_EQ(Encrypt().status, 0);
    const QByteArray whole = ReadAll(InDiary("20030514210709.drf.gpg"));
    ASSERT_TRUE(WriteRaw(InDiary("20030514210709.drf.gpg"), whole.left(whole.size() - 20)));
    OpenPgpContext other;
    ASSERT_EQ(other.LoadKeyFile(OpenPgpContext::GenerateKeyFile("other")), CryptoError::None);
    QByteArray toOther;
    ASSERT_EQ(other.Encrypt("someone else's\r\n", &toOther), CryptoError::None);
    ASSERT_TRUE(WriteRaw(InDiary("20100101000000.drf.gpg"), toOther));
    ASSERT_TRUE(WriteRaw(InDiary("20110101000000.drf"), "plain\r\n"));
    const QStringList before = Files();
    for (const QStringList& command :
         {QStringList{"list"}, QStringList{"search", "CP932"}, QStringList{"tags"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const Result run = Run(command + QStringList{"--passphrase-file", passphraseFile_});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(
            run.Err().contains(QStringLiteral("「20030514210709.drf.gpg」は途中で切れているか")))
            << run.Err().toStdString();
        EXPECT_TRUE(
            run.Err().contains(QStringLiteral("「20100101000000.drf.gpg」はこの日記の鍵ではない")));
        EXPECT_TRUE(
            run.Err().contains(QStringLiteral("「20110101000000.drf」は暗号化されていない")));
        if (command.front() != "tags") {
            EXPECT_TRUE(QString::fromUtf8(run.out).contains(QStringLiteral("大晦日")));
        }
    }
    const Result show = Run({"show", "20030514210709", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(show.status, 1);
    EXPECT_TRUE(show.out.isEmpty());
    EXPECT_EQ(Files(), before);
}

// A sync tool's copy of an encrypted entry is a message too: it is listed
// with its title, and the text kept becomes the entry, sealed once.
TEST_F(CryptoCommandTest, ConflictCopiesOfAnEncryptedDiaryResolve) {
    ASSERT_EQ(Encrypt().status, 0);
    OpenPgpContext key;
    ASSERT_EQ(key.LoadKeyFile(ReadAll(InDiary(kDiaryKeyFileName))), CryptoError::None);
    QByteArray copy;
    ASSERT_EQ(key.Encrypt(Sjis(QStringLiteral("別の端末\r\n向こうで書いた。\r\n")), &copy),
              CryptoError::None);
    const QString copyName =
        QStringLiteral("20030514210709.drf.sync-conflict-20260103-101112-ABCDEFG.gpg");
    ASSERT_TRUE(WriteRaw(InDiary(copyName), copy));
    const QStringList pass{"--passphrase-file", passphraseFile_};
    const Result listed = Run(QStringList{"conflicts"} + pass);
    ASSERT_EQ(listed.status, 0) << listed.Err().toStdString();
    EXPECT_TRUE(QString::fromUtf8(listed.out).contains(QStringLiteral("別の端末")))
        << listed.out.constData();
    EXPECT_TRUE(QString::fromUtf8(listed.out).contains(QStringLiteral("五月の夜")));
    const Result resolved = Run(QStringList{"resolve", "20030514210709", "--keep", "copy"} + pass);
    ASSERT_EQ(resolved.status, 0) << resolved.Err().toStdString();
    EXPECT_FALSE(QFile::exists(InDiary(copyName)));
    const Result shown = Run(QStringList{"show", "20030514210709"} + pass);
    EXPECT_EQ(QString::fromUtf8(shown.out), QStringLiteral("別の端末\n向こうで書いた。\n"));
    const Result history = Run(QStringList{"history", "20030514210709.drf"} + pass);
    EXPECT_TRUE(QString::fromUtf8(history.out).contains(QStringLiteral("五月の夜")));
}

// Without its key file, or with a damaged one, nothing is read as an entry
// and the file is named.
TEST_F(CryptoCommandTest, AMissingOrDamagedKeyFileIsNamed) {
    ASSERT_EQ(Encrypt().status, 0);
    const QByteArray keyFile = ReadAll(InDiary(kDiaryKeyFileName));
    ASSERT_TRUE(WriteRaw(InDiary(kDiaryKeyFileName), keyFile.left(keyFile.size() / 2)));
    const Result damaged = Run({"list", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(damaged.Err().contains(QStringLiteral("が壊れている")))
        << damaged.Err().toStdString();
    EXPECT_TRUE(damaged.Err().contains(QString::fromLatin1(kDiaryKeyFileName)));
    EXPECT_TRUE(damaged.out.isEmpty());

    // The key file gone, the encryption's mark still tells the diary's form.
    ASSERT_TRUE(QFile::remove(InDiary(kDiaryKeyFileName)));
    const QStringList before = Files();
    const Result missing = Run({"list"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.Err().contains(QStringLiteral("が見つかりません")))
        << missing.Err().toStdString();
    EXPECT_TRUE(missing.Err().contains(QString::fromLatin1(kDiaryKeyFileName)));
    EXPECT_EQ(Files(), before);

    // The mark gone as well: each encrypted entry is named, none read.
    ASSERT_TRUE(QFile::remove(InDiary(kEncryptionMarkName)));
    const Result unmarked = Run({"list"});
    EXPECT_EQ(unmarked.status, 1);
    EXPECT_TRUE(unmarked.Err().contains(QStringLiteral("「20030514210709.drf.gpg」は暗号化された")))
        << unmarked.Err().toStdString();
    EXPECT_TRUE(unmarked.Err().contains(QString::fromLatin1(kDiaryKeyFileName)));
    EXPECT_EQ(Files().size(), before.size() - 1);
}

// A new entry needs only the public key: no passphrase is asked, and what
// gpg decrypts is exactly the plain entry's bytes.
// An entry's pictures: encrypt turns them into messages of exactly their
// bytes, attach seals a new one without the passphrase (the real gpg opens
// both), and decrypt brings back the very bytes.
TEST_F(CryptoCommandTest, PicturesAreEncryptedAttachedSealedAndDecryptedBack) {
    // The smallest PNG there is: one white pixel; and another picture.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4//8/"
        "AAX+Av4N70a4AAAAAElFTkSuQmCC");
    const QByteArray other = png + QByteArray("trailing bytes kept as they are");
    const QString folder = InDiary(QStringLiteral("20030514210709.files"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteRaw(folder + QStringLiteral("/白.png"), png));
    const auto pictures = [&] {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };

    ASSERT_EQ(Encrypt().status, 0);
    EXPECT_EQ(pictures(), QStringList{QStringLiteral("白.png.gpg")});
    const QString photo = dir_.filePath(QStringLiteral("夜.png"));
    ASSERT_TRUE(WriteRaw(photo, other));
    const Result attached = Run({"attach", "20030514210709", photo});
    ASSERT_EQ(attached.status, 0) << attached.Err().toStdString();
    EXPECT_EQ(pictures(),
              (QStringList{QStringLiteral("夜.png.gpg"), QStringLiteral("白.png.gpg")}));

    GpgHome gpg;
    ASSERT_EQ(gpg.Run({"--pinentry-mode", "loopback", "--passphrase-file", passphraseFile_,
                       "--import", InDiary(kDiaryKeyFileName)})
                  .exitCode,
              0);
    const struct {
        const char* file;
        const QByteArray& bytes;
    } sealed[] = {{"白.png.gpg", png}, {"夜.png.gpg", other}};
    for (const auto& picture : sealed) {
        const QByteArray message = ReadAll(folder + u'/' + QString::fromUtf8(picture.file));
        EXPECT_FALSE(message.contains(picture.bytes.mid(8, 16))) << picture.file;
        const auto opened = gpg.Run(
            {"--pinentry-mode", "loopback", "--passphrase-file", passphraseFile_, "--decrypt"},
            message);
        EXPECT_EQ(opened.exitCode, 0) << opened.err.constData();
        EXPECT_EQ(opened.out, picture.bytes) << picture.file;
    }

    const Result decrypted = Run({"decrypt", "--passphrase-file", passphraseFile_});
    ASSERT_EQ(decrypted.status, 0) << decrypted.Err().toStdString();
    EXPECT_EQ(pictures(), (QStringList{QStringLiteral("夜.png"), QStringLiteral("白.png")}));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/白.png")), png);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/夜.png")), other);
    EXPECT_FALSE(QFile::exists(InDiary(kDiaryKeyFileName)));
}

TEST_F(CryptoCommandTest, NewEntryOfAnEncryptedDiaryIsEncryptedWithoutThePassphrase) {
    ASSERT_EQ(Encrypt().status, 0);
    const QStringList before = Files();
    const Result made = Run({"new", "--title", "夜の雨", "傘を忘れた。"});
    ASSERT_EQ(made.status, 0) << made.Err().toStdString();
    QStringList added = Files();
    for (const QString& name : before) {
        added.removeOne(name);
    }
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.front().endsWith(QStringLiteral(".drf.gpg"))) << added.front().toStdString();
    EXPECT_TRUE(QString::fromUtf8(made.out).contains(added.front()));
    const QByteArray file = ReadAll(InDiary(added.front()));
    EXPECT_FALSE(file.contains(Sjis(QStringLiteral("傘を忘れた"))));

    GpgHome gpg;
    ASSERT_EQ(gpg.Run({"--pinentry-mode", "loopback", "--passphrase-file", passphraseFile_,
                       "--import", InDiary(kDiaryKeyFileName)})
                  .exitCode,
              0);
    const auto opened = gpg.Run(
        {"--pinentry-mode", "loopback", "--passphrase-file", passphraseFile_, "--decrypt"}, file);
    EXPECT_EQ(opened.exitCode, 0) << opened.err.constData();
    EXPECT_EQ(opened.out, Sjis(QStringLiteral("夜の雨\r\n傘を忘れた。\r\n")));

    // Without its key file the diary takes no new entry at all.
    ASSERT_TRUE(QFile::remove(InDiary(kDiaryKeyFileName)));
    const QStringList withoutKey = Files();
    const Result refused = Run({"new", "--title", "t", "plain"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.Err().contains(QStringLiteral("が見つかりません")));
    EXPECT_EQ(Files(), withoutKey);
}

// The passphrase typed at the terminal: asked twice for a new key, never
// echoed; two that differ change nothing.
TEST_F(CryptoCommandTest, PassphraseTypedAtTheTerminalIsNotEchoed) {
    struct Typed {
        QByteArray first;
        QByteArray second;
        int status;
    };
    for (const Typed& typed :
         {Typed{"typo one", "typo two", 1}, Typed{"s3cret 鍵", "s3cret 鍵", 0}}) {
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("LC_ALL", "C.UTF-8", 1);
            const QByteArray diary = QFile::encodeName(Diary());
            execl(PENLARK_BINARY, PENLARK_BINARY, "--diary", diary.constData(), "encrypt",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        QByteArray shown;
        // What the terminal shows until it shows prompt (or the program ends).
        const auto readUntil = [&](const QByteArray& prompt) {
            while (!shown.contains(prompt)) {
                pollfd ready{master, POLLIN, 0};
                char buffer[4096];
                const ssize_t got =
                    poll(&ready, 1, 60000) == 1 ? read(master, buffer, sizeof buffer) : -1;
                if (got <= 0) {
                    return false;
                }
                shown.append(buffer, got);
            }
            return true;
        };
        ASSERT_TRUE(readUntil(QStringLiteral("パスフレーズ: ").toUtf8())) << shown.constData();
        ASSERT_EQ(write(master, typed.first + '\n', size_t(typed.first.size() + 1)),
                  typed.first.size() + 1);
        ASSERT_TRUE(readUntil(QStringLiteral("もう一度: ").toUtf8())) << shown.constData();
        ASSERT_EQ(write(master, typed.second + '\n', size_t(typed.second.size() + 1)),
                  typed.second.size() + 1);
        readUntil("\x04never");  // to the end
        close(master);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, typed.status) << shown.constData();
        EXPECT_FALSE(shown.contains(typed.first)) << shown.constData();
        EXPECT_FALSE(shown.contains(typed.second)) << shown.constData();
        if (typed.status != 0) {
            EXPECT_TRUE(
                QString::fromUtf8(shown).contains(QStringLiteral("2回のパスフレーズが違います")));
            EXPECT_EQ(Files(), Named(QString()));
            continue;
        }
        OpenPgpContext key;
        ASSERT_EQ(key.LoadKeyFile(ReadAll(InDiary(kDiaryKeyFileName))), CryptoError::None);
        EXPECT_EQ(key.Unlock(typed.first), CryptoError::None);
        QByteArray plain;
        EXPECT_EQ(key.Decrypt(ReadAll(InDiary(entries_[0].first + ".gpg")), &plain),
                  CryptoError::None);
        EXPECT_EQ(plain, entries_[0].second);
    }
}

// list and show give the encrypted diary exactly as they gave it plain.
TEST_F(CryptoCommandTest, ListAndShowReadTheEncryptedDiaryAsThePlainOne) {
    const std::vector<QStringList> commands = {
        {"list"},
        {"list", "--json"},
        {"list", "--from", "2026-12", "--to", "2026"},
        {"show", "20030514210709.drf"},
        {"show", "2026/12/31"},
        {"show", "notes.DRF"},
        {"search", "雨"},
        {"search", "ｃｐ９３２", "--json"},
        {"search", "2026/12"},
    };
    std::vector<Result> plain;
    for (const QStringList& command : commands) {
        plain.push_back(Run(command));
        ASSERT_EQ(plain.back().status, 0) << command.join(' ').toStdString();
    }
    ASSERT_EQ(Encrypt().status, 0);
    for (size_t i = 0; i < commands.size(); ++i) {
        const Result encrypted =
            Run(commands[i] + QStringList{"--passphrase-file", passphraseFile_});
        EXPECT_EQ(encrypted.status, 0) << encrypted.Err().toStdString();
        EXPECT_EQ(encrypted.out, plain[i].out) << commands[i].join(' ').toStdString();
    }
    EXPECT_TRUE(Run({"show", "20030514210709.drf.gpg", "--passphrase-file", passphraseFile_})
                    .out.startsWith(QStringLiteral("五月の夜\n").toUtf8()));

    // An entry that does not open is listed by its date, named on standard
    // error, and the others are listed in full.
    const QString cut = InDiary("20030514210709.drf.gpg");
    ASSERT_TRUE(WriteRaw(cut, ReadAll(cut).left(40)));
    const Result listed = Run({"list", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(listed.status, 1);
    EXPECT_TRUE(QString::fromUtf8(listed.out).contains(QStringLiteral("2026/12/31 12:00  大晦日")));
    EXPECT_TRUE(QString::fromUtf8(listed.out).contains(QStringLiteral("2003/05/14 21:07  \n")));
    EXPECT_TRUE(
        listed.Err().contains(QStringLiteral("「20030514210709.drf.gpg」は途中で切れている")))
        << listed.Err().toStdString();
    const Result shown = Run({"show", "2003-05-14", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(shown.status, 1);
    EXPECT_TRUE(shown.out.isEmpty());
    EXPECT_TRUE(shown.Err().contains(QStringLiteral("「20030514210709.drf.gpg」")));
    // So is a plain entry among the encrypted ones, left as it is.
    ASSERT_TRUE(WriteRaw(InDiary("20270202020202.drf"), "plain\r\n"));
    const Result mixed = Run({"search", "大晦日", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_TRUE(QString::fromUtf8(mixed.out).contains(QStringLiteral("2026/12/31 12:00  大晦日")));
    EXPECT_TRUE(mixed.Err().contains(QStringLiteral("「20270202020202.drf」は暗号化されていない")))
        << mixed.Err().toStdString();
    EXPECT_EQ(ReadAll(InDiary("20270202020202.drf")), QByteArray("plain\r\n"));
    const Result wrong = Run({"list", "--passphrase-file", "-"}, "wrong\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.out.isEmpty());
    EXPECT_TRUE(wrong.Err().contains(QStringLiteral("パスフレーズが違います")));
}

TEST_F(CryptoCommandTest, PlainDiaryHasNoKey) {
    const Result key = Run({"key", "--path"});
    EXPECT_EQ(key.status, 1);
    EXPECT_TRUE(key.Err().contains(QStringLiteral("暗号化されていません")));
    const Result decrypt = Run({"decrypt", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(decrypt.status, 0);
    EXPECT_TRUE(QString::fromUtf8(decrypt.out).contains(QStringLiteral("暗号化されていません")));
    EXPECT_EQ(Files(), Named(QString()));
    EXPECT_EQ(Run({"key"}).status, 2);
}

// The encryption's mark stands for the encrypted entries while the key file
// is gone, so that no write has to look through the whole folder: a new
// entry is refused while the mark is there, whatever else the folder holds.
// A diary encrypted before the mark was kept gains it at its next write;
// decrypt takes it away with the key, or alone once nothing is encrypted.
TEST_F(CryptoCommandTest, TheEncryptionMarkOutlivesTheKeyFile) {
    ASSERT_EQ(Encrypt().status, 0);
    const QString mark = QString::fromLatin1(kEncryptionMarkName);
    const QString key = QString::fromLatin1(kDiaryKeyFileName);
    ASSERT_TRUE(Files().contains(mark));

    ASSERT_TRUE(QFile::remove(InDiary(mark)));
    const Result sealed = Run({"new", "--title", "t", "sealed"});
    ASSERT_EQ(sealed.status, 0) << sealed.Err().toStdString();
    EXPECT_TRUE(Files().contains(mark));

    // The key file and every encrypted entry moved away: the mark alone
    // still refuses a plain entry.
    const QString aside = dir_.filePath(QStringLiteral("aside"));
    ASSERT_TRUE(QDir().mkpath(aside));
    const auto filesLike = [this](const QString& pattern) {
        return QDir(Diary()).entryList({pattern}, QDir::Files, QDir::Name);
    };
    const QStringList moved = filesLike(QStringLiteral("*.gpg")) + QStringList{key};
    ASSERT_EQ(moved.size(), int(entries_.size()) + 2);
    for (const QString& name : moved) {
        ASSERT_TRUE(QFile::rename(InDiary(name), aside + u'/' + name));
    }
    ASSERT_EQ(Files(), QStringList{mark});
    const Result refused = Run({"new", "--title", "t", "plain"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.Err().contains(QStringLiteral("が見つかりません")))
        << refused.Err().toStdString();
    EXPECT_EQ(Files(), QStringList{mark});

    // With nothing encrypted left, decrypt lets the mark go.
    const Result cleared = Run({"decrypt", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(cleared.status, 0);
    EXPECT_TRUE(QString::fromUtf8(cleared.out).contains(QStringLiteral("暗号化されていません")));
    EXPECT_TRUE(Files().isEmpty());
    // (On a day of its own: a name of the sealed entry's second would meet
    // it again once that is put back.)
    ASSERT_EQ(Run({"new", "--date", "2001-01-01", "--title", "t", "plain"}).status, 0);
    ASSERT_EQ(filesLike(QStringLiteral("*.drf")).size(), 1);

    // Everything back: decrypt takes the mark and the key away together.
    for (const QString& name : moved) {
        ASSERT_TRUE(QFile::rename(aside + u'/' + name, InDiary(name)));
    }
    const Result decrypted = Run({"decrypt", "--passphrase-file", passphraseFile_});
    EXPECT_EQ(decrypted.status, 0) << decrypted.Err().toStdString();
    EXPECT_FALSE(Files().contains(mark));
    EXPECT_FALSE(Files().contains(key));
    EXPECT_TRUE(filesLike(QStringLiteral("*.gpg")).isEmpty());
    EXPECT_EQ(Files().size(), int(entries_.size()) + 2) << Files().join(u' ').toStdString();
}

// Every file under the diary folder, its path below it, with its bytes.
QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), ReadAll(path));
    }
    return files;
}

ino_t InodeOf(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The ids and titles history --json gives, in its order.
QStringList VersionList(const QByteArray& json) {
    QStringList listed;
    for (const QJsonValue& version : QJsonDocument::fromJson(json).array()) {
        listed.append(version[QStringLiteral("id")].toString() + u' ' +
                      version[QStringLiteral("title")].toString());
    }
    return listed;
}

// The history and the conflict copies take the diary's form both ways, the
// versions under their own names, two names of one file staying one file,
// and nothing under the diary folder keeping a plain text.
TEST_F(CryptoCommandTest, HistoryAndConflictCopiesAreConvertedBothWays) {
    const QString history = InDiary(QStringLiteral(".penlark-history"));
    const QString kept = history + QStringLiteral("/20030514210709.drf/");
    const QString gone = history + QStringLiteral("/20020101000000.drf/");
    ASSERT_TRUE(QDir().mkpath(kept) && QDir().mkpath(gone));
    const QByteArray older = Sjis(QStringLiteral("古い題\r\n前の本文。\r\n"));
    const QByteArray oldest = Sjis(QStringLiteral("最初の題\r\n最初の本文。\r\n"));
    const QByteArray deleted = Sjis(QStringLiteral("消した日\r\n消した本文。\r\n"));
    ASSERT_TRUE(WriteRaw(kept + "20260101000000000-abcdefgh.drf", oldest));
    ASSERT_TRUE(WriteRaw(kept + "20260102000000000-abcdefgh.drf", older));
    // Two names of one file, as a version kept twice is.
    ASSERT_EQ(link(QFile::encodeName(kept + "20260102000000000-abcdefgh.drf").constData(),
                   QFile::encodeName(kept + "20260103000000000-abcdefgh.drf").constData()),
              0);
    ASSERT_TRUE(WriteRaw(gone + "20260104000000000-abcdefgh.drf", deleted));
    const QString plainCopy =
        QStringLiteral("20030514210709.sync-conflict-20260103-101112-ABCDEFG.drf");
    const QByteArray copyText = Sjis(QStringLiteral("別の端末\r\n向こうで書いた。\r\n"));
    ASSERT_TRUE(WriteRaw(InDiary(plainCopy), copyText));
    const QMap<QString, QByteArray> plainTree = Tree(Diary());
    const QByteArray versionsBefore = Run({"history", "--json", "20030514210709.drf"}).out;
    const QByteArray deletedBefore = Run({"history", "--deleted"}).out;
    ASSERT_EQ(VersionList(versionsBefore).size(), 2);

    const Result encrypted = Encrypt();
    ASSERT_EQ(encrypted.status, 0) << encrypted.Err().toStdString();
    const QStringList pass{"--passphrase-file", passphraseFile_};
    EXPECT_FALSE(QFile::exists(kept)) << "the plain history folder is gone";
    EXPECT_FALSE(QFile::exists(gone));
    const QString sealedKept = history + QStringLiteral("/20030514210709.drf.gpg/");
    EXPECT_EQ(QDir(sealedKept).entryList(QDir::Files, QDir::Name),
              (QStringList{"20260101000000000-abcdefgh.drf", "20260102000000000-abcdefgh.drf",
                           "20260103000000000-abcdefgh.drf"}));
    EXPECT_EQ(InodeOf(sealedKept + "20260102000000000-abcdefgh.drf"),
              InodeOf(sealedKept + "20260103000000000-abcdefgh.drf"));
    const QString sealedCopy =
        QStringLiteral("20030514210709.drf.sync-conflict-20260103-101112-ABCDEFG.gpg");
    EXPECT_TRUE(QFile::exists(InDiary(sealedCopy)));
    for (const auto& [path, bytes] : Tree(Diary()).asKeyValueRange()) {
        for (const QByteArray& text : {older, oldest, deleted, copyText}) {
            EXPECT_FALSE(bytes.contains(text.first(6))) << path.toStdString();
        }
    }
    const Result versions = Run(QStringList{"history", "--json", "20030514210709.drf"} + pass);
    EXPECT_EQ(VersionList(versions.out), VersionList(versionsBefore))
        << versions.Err().toStdString();
    EXPECT_EQ(Run(QStringList{"history", "--deleted"} + pass).out, deletedBefore);
    const Result conflicts = Run(QStringList{"conflicts"} + pass);
    EXPECT_TRUE(QString::fromUtf8(conflicts.out).contains(QStringLiteral("別の端末")))
        << conflicts.Err().toStdString();

    const Result decrypted = Run(QStringList{"decrypt"} + pass);
    ASSERT_EQ(decrypted.status, 0) << decrypted.Err().toStdString();
    EXPECT_EQ(Tree(Diary()), plainTree);
    EXPECT_EQ(InodeOf(kept + "20260102000000000-abcdefgh.drf"),
              InodeOf(kept + "20260103000000000-abcdefgh.drf"));
    EXPECT_EQ(VersionList(Run({"history", "--json", "20030514210709.drf"}).out),
              VersionList(versionsBefore));
}

// A file of the other form already there with another text is never
// replaced: the converted entry takes the next free second, both ways.
TEST_F(CryptoCommandTest, ConversionNeverReplacesAnotherText) {
    ASSERT_EQ(Encrypt().status, 0);
    const QStringList pass{"--passphrase-file", passphraseFile_};
    const QByteArray sameSecond = Sjis(QStringLiteral("同じ秒\r\n平文で書いた。\r\n"));
    ASSERT_TRUE(WriteRaw(InDiary("20030514210709.drf"), sameSecond));
    // The next second is taken in the encrypted form, so the one after.
    ASSERT_TRUE(WriteRaw(InDiary("20030514210710.drf.gpg"), ReadAll(InDiary("notes.DRF.gpg"))));

    const Result decrypted = Run(QStringList{"decrypt"} + pass);
    ASSERT_EQ(decrypted.status, 0) << decrypted.Err().toStdString();
    EXPECT_TRUE(QString::fromUtf8(decrypted.out).contains(QStringLiteral("20030514210711.drf")))
        << decrypted.out.constData();
    EXPECT_EQ(ReadAll(InDiary("20030514210709.drf")), sameSecond);
    EXPECT_EQ(ReadAll(InDiary("20030514210711.drf")), entries_[0].second);
    EXPECT_EQ(ReadAll(InDiary("20030514210710.drf")), entries_[2].second);

    // And the other way: a plain entry written beside its encrypted self.
    ASSERT_EQ(Encrypt().status, 0);
    ASSERT_TRUE(WriteRaw(InDiary("20261231120000.drf"), sameSecond));
    const Result again = Encrypt();
    ASSERT_EQ(again.status, 0) << again.Err().toStdString();
    EXPECT_TRUE(QString::fromUtf8(again.out).contains(QStringLiteral("20261231120001.drf.gpg")))
        << again.out.constData();
    const Result shown = Run(QStringList{"show", "20261231120001"} + pass);
    EXPECT_EQ(QString::fromUtf8(shown.out), QStringLiteral("同じ秒\n平文で書いた。\n"));
    const Result original = Run(QStringList{"show", "20261231120000"} + pass);
    EXPECT_TRUE(QString::fromUtf8(original.out).startsWith(QStringLiteral("大晦日\n")));
}

// new takes --passphrase-file and reads nothing from it, save standard
// input, which it reads as the body.
TEST_F(CryptoCommandTest, NewTakesThePassphraseFileOfScripts) {
    const QStringList pass{"--passphrase-file", passphraseFile_};
    const QString missing = dir_.filePath(QStringLiteral("no-such-file"));
    const Result plain =
        Run({"new", "--passphrase-file", missing, "--date", "2001/02/03", "平文の日"});
    EXPECT_EQ(plain.status, 0) << plain.Err().toStdString();
    ASSERT_EQ(Encrypt().status, 0);
    const Result sealed = Run(QStringList{"new", "--title", "暗号の日", "本文"} + pass);
    EXPECT_EQ(sealed.status, 0) << sealed.Err().toStdString();
    const Result fromInput = Run({"new", "--passphrase-file", "-"}, kPassphraseLine);
    EXPECT_EQ(fromInput.status, 2);
    EXPECT_TRUE(fromInput.Err().contains(QStringLiteral("標準入力"))) << fromInput.err.constData();
    const Result listed = Run(QStringList{"list"} + pass);
    EXPECT_TRUE(QString::fromUtf8(listed.out).contains(QStringLiteral("暗号の日")));
    EXPECT_FALSE(QString::fromUtf8(listed.out).contains(QStringLiteral("diary pass")));
}

}  // namespace
