#include <gtest/gtest.h>

#include <fcntl.h>
#include <QFile>
#include <QString>
#include <thread>
#include <vector>

#include "diary/crypto/crypto_error.h"
#include "diary/crypto/diary_key.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/unique_fd.h"
#include "tests/support/diary_test_support.h"
#include "tests/support/gpg_home.h"

namespace {

using diary_test::GpgHome;
using diary_test::ReadAll;
using diary_test::Sjis;
using diary_test::TempFolder;
using diary_test::WriteRaw;

const QByteArray kPassphrase = "correct horse 電池 staple";

// An entry as the diary holds it: CP932 with CR LF line ends.
QByteArray EntryBytes() {
    return Sjis(QStringLiteral("朝の散歩\r\n川沿いを歩いた。桜が咲いていた。\r\n"));
}

// Key generation derives the passphrase's key twice at the full count, so
// the suite makes its two key pairs once.
class OpenPgpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        keyFile_ = new QByteArray(OpenPgpContext::GenerateKeyFile(kPassphrase));
        otherKeyFile_ = new QByteArray(OpenPgpContext::GenerateKeyFile("another diary"));
    }
    static void TearDownTestSuite() {
        delete keyFile_;
        delete otherKeyFile_;
    }

    void SetUp() override {
        ASSERT_FALSE(keyFile_->isEmpty());
        ASSERT_EQ(context_.LoadKeyFile(*keyFile_), CryptoError::None);
    }

    QByteArray Encrypted(const QByteArray& plain) const {
        QByteArray message;
        EXPECT_EQ(context_.Encrypt(plain, &message), CryptoError::None);
        return message;
    }

    // gpg holding the diary's secret key, imported from its key file.
    void ImportInto(const GpgHome& gpg) const {
        const QString path = gpg.Path("key.asc");
        ASSERT_TRUE(WriteRaw(path, *keyFile_));
        const auto imported = gpg.RunWithPassphrase(kPassphrase, {"--import", path});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.constData();
    }

    static QByteArray* keyFile_;
    static QByteArray* otherKeyFile_;
    OpenPgpContext context_;
};

QByteArray* OpenPgpTest::keyFile_ = nullptr;
QByteArray* OpenPgpTest::otherKeyFile_ = nullptr;

TEST_F(OpenPgpTest, KeyFileIsAnArmoredCurve25519PairUnderTheLargestS2kCount) {
    EXPECT_TRUE(keyFile_->startsWith("-----BEGIN PGP PRIVATE KEY BLOCK-----"));
    GpgHome gpg;
    const QString path = gpg.Path("key.asc");
    ASSERT_TRUE(WriteRaw(path, *keyFile_));
    const auto packets = gpg.Run({"--list-packets", path});
    ASSERT_EQ(packets.exitCode, 0) << packets.err.constData();
    const QByteArray& text = packets.out;
    EXPECT_TRUE(text.contains(":secret key packet:")) << text.constData();
    EXPECT_TRUE(text.contains(":secret sub key packet:"));
    EXPECT_TRUE(text.contains("algo 22,"));  // EdDSA primary
    EXPECT_TRUE(text.contains("ed25519"));
    EXPECT_TRUE(text.contains("algo 18,"));  // ECDH subkey
    EXPECT_TRUE(text.contains("cv25519"));
    // Both secrets: AES-256 (9), iterated and salted S2K, SHA-512 (10).
    EXPECT_EQ(text.count("iter+salt S2K, algo: 9, SHA1 protection, hash: 10"), 2);
    EXPECT_EQ(text.count("protect count: 65011712"), 2);
    EXPECT_FALSE(text.contains("argon2"));
}

TEST_F(OpenPgpTest, MessagesAreBinarySeipdVersionOneWithoutAead) {
    const QByteArray message = Encrypted(EntryBytes());
    ASSERT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains("-----BEGIN"));
    EXPECT_FALSE(message.contains(EntryBytes()));
    GpgHome gpg;
    const auto packets = gpg.Run({"--list-packets"}, message);
    EXPECT_TRUE(packets.out.contains(":pubkey enc packet: version 3, algo 18"))
        << packets.out.constData();
    EXPECT_TRUE(packets.out.contains(":encrypted data packet:"));
    EXPECT_TRUE(packets.out.contains("mdc_method: 2"));
    EXPECT_FALSE(packets.out.contains("aead"));
}

TEST_F(OpenPgpTest, GpgImportsTheKeyFileAndDecryptsWhatTheProgramWrote) {
    GpgHome gpg;
    ImportInto(gpg);
    for (const QByteArray& plain : {EntryBytes(), QByteArray(), QByteArray(200000, '\x82')}) {
        const auto decrypted = gpg.RunWithPassphrase(kPassphrase, {"--decrypt"}, Encrypted(plain));
        EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err.constData();
        EXPECT_EQ(decrypted.out, plain);
    }
}

TEST_F(OpenPgpTest, ProgramDecryptsWhatGpgEncryptedToTheDiarysKey) {
    GpgHome gpg;
    ImportInto(gpg);
    ASSERT_EQ(context_.Unlock(kPassphrase), CryptoError::None);
    const QByteArray id = "Penlark diary";
    for (const QStringList& form :
         {QStringList{}, QStringList{"--armor"}, QStringList{"--compress-algo", "zlib"}}) {
        const auto encrypted =
            gpg.Run(QStringList{"--trust-model", "always", "--encrypt", "--recipient", id} + form,
                    EntryBytes());
        ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err.constData();
        QByteArray plain;
        EXPECT_EQ(context_.Decrypt(encrypted.out, &plain), CryptoError::None)
            << form.join(' ').toStdString();
        EXPECT_EQ(plain, EntryBytes());
    }
}

TEST_F(OpenPgpTest, WrongPassphraseIsToldAndTheKeyStaysLocked) {
    EXPECT_EQ(context_.Unlock("correct horse 電池 stapler"), CryptoError::WrongPassphrase);
    EXPECT_FALSE(context_.Unlocked());
    QByteArray plain;
    EXPECT_NE(context_.Decrypt(Encrypted(EntryBytes()), &plain), CryptoError::None);
    EXPECT_TRUE(plain.isEmpty());
    EXPECT_EQ(context_.Unlock(kPassphrase), CryptoError::None);
    EXPECT_EQ(context_.Decrypt(Encrypted(EntryBytes()), &plain), CryptoError::None);
    EXPECT_EQ(plain, EntryBytes());
}

// What can happen to an entry's file on the way, and what the reader is told.
TEST_F(OpenPgpTest, DamagedMessagesAreToldApartFromOtherKeys) {
    ASSERT_EQ(context_.Unlock(kPassphrase), CryptoError::None);
    const QByteArray message = Encrypted(EntryBytes());
    OpenPgpContext other;
    ASSERT_EQ(other.LoadKeyFile(*otherKeyFile_), CryptoError::None);
    QByteArray toOther;
    ASSERT_EQ(other.Encrypt(EntryBytes(), &toOther), CryptoError::None);
    GpgHome gpg;
    const auto literal = gpg.Run({"--store"}, EntryBytes());
    const auto symmetric = gpg.RunWithPassphrase("x", {"--symmetric"}, EntryBytes());
    ASSERT_EQ(literal.exitCode, 0);
    ASSERT_EQ(symmetric.exitCode, 0);

    struct Case {
        const char* what;
        QByteArray bytes;
        CryptoError error;
    };
    std::vector<Case> cases = {
        {"empty", QByteArray(), CryptoError::DamagedEntry},
        {"plain text", EntryBytes(), CryptoError::DamagedEntry},
        {"a plain literal packet", literal.out, CryptoError::DamagedEntry},
        {"a passphrase-only message", symmetric.out, CryptoError::DamagedEntry},
        {"to another diary's key", toOther, CryptoError::OtherKey},
    };
    for (const qsizetype cut : {qsizetype(1), qsizetype(20), message.size() / 2,
                                message.size() - 22, message.size() - 1}) {
        cases.push_back({"cut short", message.left(cut), CryptoError::DamagedEntry});
    }
    for (const qsizetype at : {message.size() / 2, message.size() - 30, message.size() - 2}) {
        QByteArray altered = message;
        altered[at] = char(altered[at] ^ 0x01);
        cases.push_back({"one bit changed", altered, CryptoError::DamagedEntry});
    }
    for (const Case& c : cases) {
        QByteArray plain = "left over";
        EXPECT_EQ(context_.Decrypt(c.bytes, &plain), c.error) << c.what;
        EXPECT_TRUE(plain.isEmpty()) << c.what;
    }
    QByteArray plain;
    EXPECT_EQ(context_.Decrypt(message, &plain), CryptoError::None);
    EXPECT_EQ(plain, EntryBytes());
}

TEST_F(OpenPgpTest, MessagesNeedOnlyThePublicKeyToWrite) {
    GpgHome gpg;
    ImportInto(gpg);
    const auto exported = gpg.Run({"--export", "Penlark diary"});
    ASSERT_EQ(exported.exitCode, 0);
    OpenPgpContext publicOnly;
    // Without the secrets it is not a key file of a diary...
    EXPECT_EQ(publicOnly.LoadKeyFile(exported.out), CryptoError::KeyDamaged);
    // ...while the locked key file writes entries others can open.
    OpenPgpContext locked;
    ASSERT_EQ(locked.LoadKeyFile(*keyFile_), CryptoError::None);
    QByteArray message;
    ASSERT_EQ(locked.Encrypt(EntryBytes(), &message), CryptoError::None);
    ASSERT_EQ(context_.Unlock(kPassphrase), CryptoError::None);
    QByteArray plain;
    EXPECT_EQ(context_.Decrypt(message, &plain), CryptoError::None);
    EXPECT_EQ(plain, EntryBytes());
}

TEST_F(OpenPgpTest, DamagedKeyFilesAreRefused) {
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("not a key\n"), keyFile_->left(keyFile_->size() / 2)}) {
        OpenPgpContext context;
        EXPECT_EQ(context.LoadKeyFile(bytes), CryptoError::KeyDamaged)
            << bytes.left(40).constData();
    }
    // One character changed at points through the armored body: the file is
    // refused as damaged, or (a change the encryption subkey does not need)
    // still opens entries; it is never taken for a wrong passphrase, nor
    // opens an entry wrongly.
    const QByteArray message = Encrypted(EntryBytes());
    const qsizetype bodyStart = keyFile_->indexOf("\n\n") + 2;
    const qsizetype bodyEnd = keyFile_->lastIndexOf("\n=");
    ASSERT_GT(bodyEnd, bodyStart);
    int refused = 0;
    constexpr int kPoints = 10;
    for (int i = 0; i < kPoints; ++i) {
        QByteArray altered = *keyFile_;
        qsizetype at = bodyStart + (bodyEnd - bodyStart) * i / kPoints;
        while (altered[at] == '\n') {
            ++at;
        }
        altered[at] = altered[at] == 'A' ? 'B' : 'A';
        OpenPgpContext context;
        CryptoError error = context.LoadKeyFile(altered);
        if (error == CryptoError::None) {
            error = context.Unlock(kPassphrase);
        }
        if (error == CryptoError::None) {
            QByteArray plain;
            EXPECT_EQ(context.Decrypt(message, &plain), CryptoError::None) << "at " << at;
            EXPECT_EQ(plain, EntryBytes()) << "at " << at;
        } else {
            EXPECT_EQ(error, CryptoError::KeyDamaged) << "at " << at;
            ++refused;
        }
    }
    EXPECT_GT(refused, kPoints / 2);
}

TEST_F(OpenPgpTest, KeyFileInTheDiaryFolder) {
    TempFolder folder;
    const UniqueFd dir(open(QFile::encodeName(folder.Path()).constData(), O_DIRECTORY | O_RDONLY));
    ASSERT_TRUE(dir.Valid());
    EXPECT_FALSE(HasDiaryKeyFile(dir.Get()));
    EXPECT_EQ(ReadDiaryKeyFile(dir.Get()).error, CryptoError::KeyMissing);
    ASSERT_EQ(WriteDiaryKeyFile(dir.Get(), *keyFile_), 0);
    EXPECT_EQ(WriteDiaryKeyFile(dir.Get(), *otherKeyFile_), EEXIST);
    const KeyFileRead read = ReadDiaryKeyFile(dir.Get());
    EXPECT_EQ(read.error, CryptoError::None);
    EXPECT_EQ(read.bytes, *keyFile_);
    EXPECT_EQ(QFile::permissions(folder.File(kDiaryKeyFileName)),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ASSERT_TRUE(WriteRaw(folder.File(kDiaryKeyFileName), QByteArray()));
    EXPECT_EQ(ReadDiaryKeyFile(dir.Get()).error, CryptoError::KeyDamaged);
}

TEST(CryptoErrorTextTest, EachMessageNamesTheFile) {
    for (const CryptoError error :
         {CryptoError::WrongPassphrase, CryptoError::DamagedEntry, CryptoError::OtherKey,
          CryptoError::KeyMissing, CryptoError::KeyDamaged, CryptoError::Failed}) {
        const QString text = CryptoErrorText(error, QStringLiteral("2026-12-31.drf.gpg"));
        EXPECT_TRUE(text.contains(QStringLiteral("「2026-12-31.drf.gpg」"))) << int(error);
        EXPECT_TRUE(text.endsWith(QStringLiteral("。")));
    }
    EXPECT_NE(CryptoErrorText(CryptoError::DamagedEntry, "a"),
              CryptoErrorText(CryptoError::OtherKey, "a"));
}

TEST_F(OpenPgpTest, UnlockedKeyIsSharedWithOneContextPerThread) {
    ASSERT_EQ(context_.Unlock(kPassphrase), CryptoError::None);
    const QByteArray shared = context_.ShareUnlocked();
    ASSERT_FALSE(shared.isEmpty());
    std::vector<QByteArray> messages;
    for (int i = 0; i < 8; ++i) {
        messages.push_back(Encrypted(EntryBytes() + QByteArray::number(i)));
    }
    std::vector<int> opened(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            OpenPgpContext mine;
            if (mine.LoadKeyFile(shared) != CryptoError::None || !mine.Unlocked()) {
                return;
            }
            for (int i = 0; i < int(messages.size()); ++i) {
                QByteArray plain;
                if (mine.Decrypt(messages[size_t(i)], &plain) == CryptoError::None &&
                    plain == EntryBytes() + QByteArray::number(i)) {
                    ++opened[size_t(t)];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(opened, std::vector<int>(4, 8));
}

}  // namespace
