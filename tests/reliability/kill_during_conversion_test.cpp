// penlark encrypt and decrypt killed at any moment leave every entry and
// every version in the history readable, plain or encrypted (or both,
// alike), never half or gone; the next run finishes the work.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <memory>
#include <random>

#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/safe_write.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::ReadAll;
using diary_test::Sjis;
using diary_test::WriteRaw;

constexpr int kEntries = 300;
const QString kVersion = QStringLiteral("20260101000000000-abcdefgh.drf");
const QByteArray kPassphrase = "kill me softly";

class KillDuringConversion : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.Valid());
        diary_ = temp_.MakeFolder(QStringLiteral("diary"), 0700);
        passphraseFile_ = temp_.File(QStringLiteral("pass"));
        ASSERT_TRUE(WriteRaw(passphraseFile_, kPassphrase + '\n'));
        for (int i = 0; i < kEntries; ++i) {
            const QString name = QStringLiteral("2026%1%2120000.drf")
                                     .arg(1 + i / 28, 2, 10, QLatin1Char('0'))
                                     .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
            // About 1 KB each, every one different.
            QString body = QStringLiteral("第%1日\r\n").arg(i);
            while (body.size() < 500) {
                body += QStringLiteral("今日も日記を書いた%1。\r\n").arg(i);
            }
            entries_.insert(name, Sjis(body));
            ASSERT_TRUE(WriteRaw(diary_ + u'/' + name, entries_.value(name)));
            if (i % 3 == 0) {
                const QString folder = diary_ + QStringLiteral("/.penlark-history/") + name;
                ASSERT_TRUE(QDir().mkpath(folder));
                versions_.insert(name, Sjis(QStringLiteral("前の第%1日\r\n前の本文。\r\n").arg(i)));
                ASSERT_TRUE(WriteRaw(folder + u'/' + kVersion, versions_.value(name)));
            }
        }
    }

    // Each version is in the entry's folder of one form or the other (or
    // both, alike), whole; nothing else is left in the history.
    void CheckEveryVersion(bool temporariesAllowed) {
        const QString history = diary_ + QStringLiteral("/.penlark-history/");
        for (const QString& folder : QDir(history).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString entry = folder.endsWith(".gpg") ? folder.chopped(4) : folder;
            EXPECT_TRUE(versions_.contains(entry)) << "left behind: " << folder.toStdString();
            for (const QString& file :
                 QDir(history + folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                EXPECT_TRUE(file == kVersion ||
                            (temporariesAllowed && WriterGone(QFile::encodeName(file))))
                    << "left behind: " << folder.toStdString() << '/' << file.toStdString();
            }
        }
        for (auto it = versions_.cbegin(); it != versions_.cend(); ++it) {
            const QString plain = history + it.key() + u'/' + kVersion;
            const QString sealed = history + it.key() + QStringLiteral(".gpg/") + kVersion;
            EXPECT_TRUE(QFile::exists(plain) || QFile::exists(sealed))
                << "version gone: " << it.key().toStdString();
            if (QFile::exists(plain)) {
                EXPECT_EQ(ReadAll(plain), it.value()) << it.key().toStdString();
            }
            if (QFile::exists(sealed)) {
                ASSERT_TRUE(key_) << "an encrypted version without the key file";
                QByteArray opened;
                EXPECT_EQ(key_->Decrypt(ReadAll(sealed), &opened), CryptoError::None)
                    << it.key().toStdString();
                EXPECT_EQ(opened, it.value()) << it.key().toStdString();
            }
        }
    }

    QProcess* Start(const char* command) {
        auto* process = new QProcess;
        process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process->start(QStringLiteral(PENLARK_BINARY),
                       {"--diary", diary_, command, "--passphrase-file", passphraseFile_});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    int RunToEnd(const char* command) {
        const std::unique_ptr<QProcess> process(Start(command));
        process->waitForFinished(300000);
        const int status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        EXPECT_EQ(status, 0) << command << ": " << process->readAllStandardError().constData();
        return status;
    }

    // Checks every entry; gives how many are in each form.
    void CheckEveryEntry(int* plain, int* encrypted, bool temporariesAllowed = false) {
        *plain = 0;
        *encrypted = 0;
        const QString keyPath = diary_ + u'/' + QString::fromLatin1(kDiaryKeyFileName);
        // A diary decrypted all the way lost its key; the next encryption
        // makes a new one.
        const QByteArray keyFile = QFile::exists(keyPath) ? ReadAll(keyPath) : QByteArray();
        if (keyFile != keyFile_) {
            key_.reset();
            keyFile_ = keyFile;
        }
        if (!key_ && !keyFile.isEmpty()) {
            key_ = std::make_unique<OpenPgpContext>();
            ASSERT_EQ(key_->LoadKeyFile(keyFile), CryptoError::None);
            ASSERT_EQ(key_->Unlock(kPassphrase), CryptoError::None);
        }
        const QStringList files = QDir(diary_).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& file : files) {
            // A run killed in the moment a file that an earlier run left is
            // replaced may leave the store's hidden temporary, which the
            // next run sweeps away.
            const bool known = entries_.contains(file) ||
                               (file.endsWith(".gpg") && entries_.contains(file.chopped(4))) ||
                               file == QString::fromLatin1(kDiaryKeyFileName) ||
                               file == QString::fromLatin1(kEncryptionMarkName) ||
                               (temporariesAllowed && WriterGone(QFile::encodeName(file)));
            EXPECT_TRUE(known) << "left behind: " << file.toStdString();
        }
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            const QString path = diary_ + u'/' + it.key();
            const bool hasPlain = QFile::exists(path);
            const bool hasEncrypted = QFile::exists(path + ".gpg");
            EXPECT_TRUE(hasPlain || hasEncrypted) << "gone: " << it.key().toStdString();
            if (hasPlain) {
                EXPECT_EQ(ReadAll(path), it.value()) << it.key().toStdString();
                ++*plain;
            }
            if (hasEncrypted) {
                ASSERT_TRUE(key_) << "an encrypted entry without the key file";
                QByteArray opened;
                EXPECT_EQ(key_->Decrypt(ReadAll(path + ".gpg"), &opened), CryptoError::None)
                    << it.key().toStdString();
                EXPECT_EQ(opened, it.value()) << it.key().toStdString();
                ++*encrypted;
            }
        }
        CheckEveryVersion(temporariesAllowed);
    }

    // How many entries are in the form command makes.
    int Converted(const char* command) const {
        const QStringList names = QDir(diary_).entryList(QDir::Files);
        const bool toEncrypted = QByteArrayView(command) == "encrypt";
        return int(std::count_if(names.cbegin(), names.cend(), [&](const QString& name) {
            return name.endsWith(QStringLiteral(".gpg")) == toEncrypted &&
                   name != QString::fromLatin1(kDiaryKeyFileName);
        }));
    }

    // Kills runs of command again and again, checking the diary after each:
    // most once the run has converted its first entry, a random part of a
    // whole run's length later; some at any moment of the start (the key's
    // making included). A diary converted all the way is turned back by a
    // whole run of reverse first. Gives how many kills found it half done.
    int KillRuns(const char* command, const char* reverse, qint64 wholeRunMs,
                 std::mt19937& random) {
        std::uniform_int_distribution<qint64> afterFirstMs(0, std::max<qint64>(wholeRunMs / 2, 1));
        std::uniform_int_distribution<qint64> fromStartMs(0, std::max<qint64>(wholeRunMs, 1));
        int halfWay = 0;
        for (int round = 0; round < 20; ++round) {
            if (Converted(command) == kEntries && RunToEnd(reverse) != 0) {
                return halfWay;
            }
            const int before = Converted(command);
            const std::unique_ptr<QProcess> process(Start(command));
            if (round % 4 == 0) {
                QThread::msleep(static_cast<unsigned long>(fromStartMs(random)));
            } else {
                while (Converted(command) == before && !process->waitForFinished(2)) {
                }
                QThread::msleep(static_cast<unsigned long>(afterFirstMs(random)));
            }
            process->kill();
            process->waitForFinished(30000);
            int plain = 0;
            int encrypted = 0;
            CheckEveryEntry(&plain, &encrypted, true);
            if (plain > 0 && encrypted > 0) {
                ++halfWay;
            }
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << command << " killed in round " << round;
                return halfWay;
            }
        }
        return halfWay;
    }

    diary_test::TempFolder temp_;
    QString diary_;
    QString passphraseFile_;
    QMap<QString, QByteArray> entries_;
    QMap<QString, QByteArray> versions_;  // each entry's one version, for some
    std::unique_ptr<OpenPgpContext> key_;
    QByteArray keyFile_;  // what key_ was loaded from
};

TEST_F(KillDuringConversion, EveryEntryStaysReadableAndTheNextRunFinishes) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);

    // How long whole runs take here places the kills; a first run, killed
    // before it has made the key, shows the length of one with the key made.
    QElapsedTimer whole;
    whole.start();
    {
        const std::unique_ptr<QProcess> process(Start("encrypt"));
        process->waitForFinished(300000);
        ASSERT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    }
    const qint64 encryptMs = whole.elapsed();
    int plain = 0;
    int encrypted = 0;
    CheckEveryEntry(&plain, &encrypted);
    ASSERT_EQ(encrypted, kEntries);
    whole.restart();
    ASSERT_EQ(RunToEnd("decrypt"), 0);
    const qint64 decryptMs = whole.elapsed();
    CheckEveryEntry(&plain, &encrypted);
    ASSERT_EQ(plain, kEntries);
    ASSERT_EQ(encrypted, 0);
    ASSERT_FALSE(QFile::exists(diary_ + u'/' + QString::fromLatin1(kDiaryKeyFileName)));

    // Each direction killed again and again, then finished by one more run.
    const int halfEncrypted = KillRuns("encrypt", "decrypt", encryptMs, random);
    ASSERT_EQ(RunToEnd("encrypt"), 0);
    CheckEveryEntry(&plain, &encrypted);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(encrypted, kEntries);

    const int halfDecrypted = KillRuns("decrypt", "encrypt", decryptMs, random);
    ASSERT_EQ(RunToEnd("decrypt"), 0);
    CheckEveryEntry(&plain, &encrypted);
    EXPECT_EQ(plain, kEntries);
    EXPECT_EQ(encrypted, 0);
    EXPECT_FALSE(QFile::exists(diary_ + u'/' + QString::fromLatin1(kDiaryKeyFileName)));

    // The kills must really have cut conversions short.
    EXPECT_GT(halfEncrypted, 0);
    EXPECT_GT(halfDecrypted, 0);
}

}  // namespace
