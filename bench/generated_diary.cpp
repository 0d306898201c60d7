#include "generated_diary.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "diary/cp932.h"

namespace {

const char16_t* const kTitleWords[] = {u"晴れ",       u"雨の日",       u"散歩", u"買い物",
                                       u"読書の記録", u"友達と会った", u"仕事", u"料理",
                                       u"旅行の準備", u"雑記"};
const char16_t* const kBodyLines[] = {
    u"今日は朝から天気が良かったので、近くの公園まで歩いてみた。",
    u"帰りに本屋に寄って、前から気になっていた本を買った。",
    u"夜は早めに寝ることにする。明日も早い。",
    u"昼ご飯はうどん。少し寒かったので温かいものが嬉しい。",
    u"日記を続けるのは思ったより難しいが、少しずつ書いていこう。",
};

QTemporaryDir& Base() {
    static QTemporaryDir base(QDir::tempPath() + QStringLiteral("/penlark-bench-XXXXXX"));
    return base;
}

bool WriteFile(const QByteArray& path, const QByteArray& data) {
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = write(fd, data.constData(), size_t(data.size())) == data.size();
    return close(fd) == 0 && ok;
}

void MakeDiary(const QString& folder, int entries) {
    QDir().mkpath(folder);
    const QDateTime start(QDate(2001, 1, 1), QTime(7, 30, 0));
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    for (int k = 0; k < entries; ++k) {
        // Counted from the newest entry, so that the cards on top read the
        // same (words, lengths) whatever the diary's size.
        const int rank = entries - 1 - k;
        const QDateTime when = start.addSecs(3600LL * k);
        const QString title = QStringLiteral("%1 その%2")
                                  .arg(QString::fromUtf16(kTitleWords[rank % 10]))
                                  .arg(rank + 1, 5, 10, QLatin1Char('0'));
        QString text = title + QStringLiteral("\r\n");
        for (int line = 0; line < 3 + rank % 3; ++line) {
            text += QString::fromUtf16(kBodyLines[(rank + line) % 5]) + QStringLiteral("\r\n");
        }
        const QByteArray name = when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ".drf";
        if (!WriteFile(prefix + name, EncodeCp932(text).bytes)) {
            std::fprintf(stderr, "cannot write %s\n", (prefix + name).constData());
            std::exit(1);
        }
    }
}

}  // namespace

QString GeneratedDiary(int entries) {
    static std::map<int, QString> made;
    const auto found = made.find(entries);
    if (found != made.end())
        return found->second;
    if (!Base().isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::exit(1);
    }
    const QString folder = Base().filePath(QStringLiteral("diary-%1").arg(entries));
    MakeDiary(folder, entries);
    made.emplace(entries, folder);
    return folder;
}

QString BenchOutputFolder() {
    const QString folder = Base().filePath(QStringLiteral("pages"));
    QDir().mkpath(folder);
    return folder;
}

QString BenchFolder(const QString& name, bool* made) {
    const QString folder = Base().filePath(name);
    const bool fresh = !QDir(folder).exists();
    if (fresh)
        QDir().mkpath(folder);
    if (made)
        *made = fresh;
    return folder;
}
