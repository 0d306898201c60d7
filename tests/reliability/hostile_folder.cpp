/*
 * Builds a folder of files that are hard to list or read, together with the answers a test should
 * get for them. MakeHostileFolder writes the odd files first, recording the raw name and the
 * expected title and body of those that count as entries, then the names that must not be listed,
 * and last the good entries. The good names, titles and bodies are computed from an index, so a
 * test can work them out again without storing them. Paths are kept as bytes because some names
 * are not valid UTF-8.
 */
#include "tests/reliability/hostile_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDateTime>
#include <QFile>
#include <cstring>
#include <random>

#include "diary/text/cp932.h"
#include "tests/support/diary_test_support.h"

namespace rel {

namespace {

using diary_test::Sjis;

// Replaces an existing file. A short write fails the check as well as an error does.
void Write(const QByteArray& path, const QByteArray& bytes) {
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData() << ": " << std::strerror(errno);
    ASSERT_EQ(write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    close(fd);
}

}  // namespace

// One minute per step: 0 gives 20030514210709.drf and 53 gives 20030514220009.drf. The cast keeps
// the product from overflowing int for a large k.
QString GoodName(int k) {
    static const QDateTime base(QDate(2003, 5, 14), QTime(21, 7, 9));
    return base.addSecs(qint64(k) * 60).toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral(".drf");
}

QString GoodTitle(int k) {
    return QStringLiteral("日記 %1").arg(k);
}

QString GoodBody(int k) {
    return QStringLiteral("本文 %1\r\n").arg(k);
}

HostileFolder MakeHostileFolder(const QString& folderPath, int goodCount) {
    HostileFolder folder;
    const QByteArray dir = QFile::encodeName(folderPath) + '/';
    // For title and body, nullopt means that no exact value is expected, while QString() means
    // that the text must be empty.
    auto add = [&](const QByteArray& name, const QByteArray& bytes, std::optional<QString> title,
                   std::optional<QString> body, QString titleHas = {}) {
        Write(dir + name, bytes);
        folder.entries.push_back({name, std::move(title), std::move(body), std::move(titleHas)});
    };

    // The literal is split because "bad" would otherwise be read as more hex digits of \x20. Both
    // lines end in a lead byte with no second byte.
    add("bad-cp932.drf",
        "\x81\x20"
        "bad\xFF\xA0title\x82\r\nbody\x81\r\n",
        std::nullopt, std::nullopt, QStringLiteral("title"));
    // Body lines come back with CR LF whatever ended them, and the last line gets one though the
    // file has none.
    add("lone-cr.drf", "cr title\rbody one\rbody two", QStringLiteral("cr title"),
        QStringLiteral("body one\r\nbody two\r\n"));
    add("lone-lf.drf", "lf title\nbody one\nbody two\n", QStringLiteral("lf title"),
        QStringLiteral("body one\r\nbody two\r\n"));
    add("utf8-bom.drf",
        "\xEF\xBB\xBF"
        "utf8 title\r\nbody\r\n",
        std::nullopt, QStringLiteral("body\r\n"), QStringLiteral("utf8 title"));
    // The lengths are given because a plain literal would stop at the first NUL: 18 bytes in all,
    // 9 characters of title and 7 of body.
    add("nul.drf", QByteArray("nul\0title\r\nbo\0dy\r\n", 18), QString::fromUtf16(u"nul\0title", 9),
        QString::fromUtf16(u"bo\0dy\r\n", 7));
    add("empty.drf", QByteArray(), QString(), QString());
    {
        // A fixed seed gives the same bytes on every run.
        std::mt19937 random(1);
        QByteArray binary(64 * 1024, '\0');
        for (char& c : binary) {
            c = char(random());
        }
        add("binary.drf", binary, std::nullopt, std::nullopt);
    }
    add("\xFF\xFE"
        "名前.drf",
        Sjis(QStringLiteral("名前が壊れた\r\n中身\r\n")), QStringLiteral("名前が壊れた"),
        QStringLiteral("中身\r\n"));
    add("abc.drf", Sjis(QStringLiteral("よその名前\r\n")), QStringLiteral("よその名前"), QString());
    add(".drf", "dot\r\n", QStringLiteral("dot"), QString());
    add("UPPER.DRF", "upper\r\n", QStringLiteral("upper"), QString());
    add("name with\nnewline.drf", "newline name\r\n", QStringLiteral("newline name"), QString());
    // 251 + 4 = 255 bytes, the longest name common Linux file systems take.
    add(QByteArray(251, 'x') + ".drf", "longest name\r\n", QStringLiteral("longest name"),
        QString());
    add("2003.drf", "short digits\r\n", QStringLiteral("short digits"), QString());
    {
        // A first line of form feeds, which take no width when drawn.
        folder.formFeedName = "formfeed.drf";
        add(folder.formFeedName, QByteArray(64 * 1024, '\x0C') + "\r\nbody\r\n",
            QString(64 * 1024, QChar(0x0C)), QStringLiteral("body\r\n"));
    }
    {
        // 200 MB without a line end; sparse, so it costs no disk.
        folder.bigName = "big.drf";
        const QByteArray start = Sjis(QStringLiteral("大きなファイル"));
        Write(dir + folder.bigName, start);
        // The added length reads as zero bytes, so the first line never ends and the body is
        // empty.
        EXPECT_EQ(truncate((dir + folder.bigName).constData(), kBigFileSize), 0);
        folder.entries.push_back(
            {folder.bigName, std::nullopt, QString(), QStringLiteral("大きなファイル")});
    }
    // A relative target is looked up in the link's own folder. It is written only by the loop at
    // the end, so goodCount must be at least 1.
    EXPECT_EQ(symlink(QFile::encodeName(GoodName(0)).constData(),
                      (dir + "link-to-entry.drf").constData()),
              0);
    folder.entries.push_back({"link-to-entry.drf", GoodTitle(0), GoodBody(0), {}});

    // Names ending in .drf that are no entries.
    EXPECT_EQ(mkdir((dir + "sub.drf").constData(), 0755), 0);
    Write(dir + "sub.drf/inside.drf", "hidden\r\n");
    // Opening a FIFO for reading blocks until a writer comes, so a careless reader would hang
    // here.
    EXPECT_EQ(mkfifo((dir + "fifo.drf").constData(), 0644), 0);
    {
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = dir + "socket.drf";
        // Strictly shorter, so that a zero byte from address{} still ends the path.
        EXPECT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The name that bind made stays in the folder after the socket is closed.
        close(s);
    }
    // A link whose target never reaches an end of file.
    EXPECT_EQ(symlink("/dev/zero", (dir + "zero.drf").constData()), 0);
    EXPECT_EQ(symlink("nowhere", (dir + "dangling.drf").constData()), 0);
    Write(dir + "notes.txt", "not an entry\r\n");
    folder.nonEntries = {"sub.drf", "fifo.drf", "socket.drf", "zero.drf", "dangling.drf"};

    folder.goodCount = goodCount;
    for (int k = 0; k < goodCount; ++k) {
        Write(dir + QFile::encodeName(GoodName(k)),
              Sjis(GoodTitle(k) + QStringLiteral("\r\n") + GoodBody(k)));
    }
    return folder;
}

}  // namespace rel
