// The HTML page builder on arbitrary entry files and page titles: the page
// must be exactly the documented concatenation, whatever the bytes.
#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "export/html_diary.h"
#include "tests/fuzz/targets/fuzz_check.h"

namespace {

// Own and foreign names, in ascending byte order.
const char* const kNames[] = {
    ".drf",
    "2003.drf",
    "20030101080000.drf",
    "20030514210709.drf",
    "20031231235959.drf",
    "abc.drf",
    "x.DRF",
    "\xE6\x97\xA5\xE8\xA8\x98.drf",  // 日記.drf
};
constexpr int kMaxEntries = int(sizeof kNames / sizeof kNames[0]);

struct Folder {
    QTemporaryDir dir;
    EntryStore store{dir.path()};
};
Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void Put(const QString& path, QByteArrayView bytes) {
    const int fd =
        open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    CHECK(fd >= 0);
    CHECK(write(fd, bytes.data(), size_t(bytes.size())) == bytes.size());
    close(fd);
}

// An independent reading of an entry: line 1, then every further line with
// CR LF; lines end at CR LF, a lone CR or a lone LF.
void SplitEntry(QByteArrayView data, QByteArray& title, QByteArray& body) {
    title.clear();
    body.clear();
    bool first = true;
    QByteArray line;
    bool open = false;
    auto end = [&] {
        if (first) {
            title = line;
        } else {
            body += line + "\r\n";
        }
        first = false;
        line.clear();
        open = false;
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n') {
            line.append(c);
            open = true;
            continue;
        }
        end();
        if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            ++i;
        }
    }
    if (open) {
        end();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) {
        return 0;
    }
    Folder& folder = TheFolder();
    // Byte 0 picks which names are listed; the rest, split at each 0xFE byte
    // (which CP932 and UTF-8 never use), is the page title (UTF-8) followed
    // by the entries' contents.
    const unsigned pick = bytes[0];
    const QByteArray rest(reinterpret_cast<const char*>(bytes + 1), qsizetype(size - 1));
    const QList<QByteArray> parts = rest.split('\xFE');
    const QString pageTitle = QString::fromUtf8(parts.value(0));

    QStringList listing;
    QList<QByteArray> contents;
    for (int k = 0; k < kMaxEntries; ++k) {
        if (!(pick & (1u << k))) {
            continue;
        }
        const QString name = QString::fromUtf8(kNames[k]);
        const QByteArray content = parts.value(1 + listing.size());
        Put(QDir(folder.dir.path()).filePath(name), content);
        listing.append(name);
        contents.append(content);
    }

    const QByteArray page = BuildHtmlDiary(folder.store, pageTitle, listing);

    const QByteArray title = EncodeCp932WithReferences(pageTitle);
    QByteArray expected =
        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
        "charset=Shift_JIS\"><TITLE>\r\n" +
        title + "\r\n</TITLE></HEAD><BODY><CENTER><H1>\r\n" + title + "\r\n</H1><HR>\r\n";
    for (qsizetype i = listing.size() - 1; i >= 0; --i) {
        QByteArray entryTitle, body;
        SplitEntry(contents[i], entryTitle, body);
        const QString& name = listing[i];
        const QString date = name.mid(0, 4) + u'/' + name.mid(4, 2) + u'/' + name.mid(6, 2);
        expected +=
            "<TABLE BORDER=0 CELLSPACING=0 WIDTH=80%><TR><TD BGCOLOR=#888888><FONT "
            "COLOR=#FFFFFF><B>\x81\xA1" +
            entryTitle + "</B> <FONT SIZE=2>(" + EncodeCp932WithReferences(date) +
            ")</FONT></FONT></TD></TR><TR><TD>" + body + "</TD></TR></TABLE><BR>";
    }
    expected +=
        "\r\n<HR>Made with <A HREF=\"https://penlark.example.org/\">Penlark</A>.\r\n"
        "</CENTER></BODY></HTML>\r\n";
    CHECK(page == expected);

    // Written to a file, the page is the same bytes; an empty listing writes
    // nothing.
    const QString out = QDir(folder.dir.path()).filePath(QStringLiteral("page.html"));
    QFile::remove(out);
    const HtmlResult result = WriteHtmlDiary(folder.store, out, pageTitle, listing);
    CHECK(result.ok);
    CHECK(result.count == listing.size());
    QFile written(out);
    if (listing.isEmpty()) {
        CHECK(!written.exists());
    } else {
        CHECK(written.open(QIODevice::ReadOnly));
        CHECK(written.readAll() == page);
    }
    return 0;
}
