/*
 * Writes made-up diaries of a wanted size for the benchmarks and hands out the paths of their
 * folders. Everything lies under one temporary folder, made on first use. What an entry says
 * follows from its rank counted from the newest, with nothing random, so each run measures the
 * same text. The functions that make diaries remember the sizes already written, so the cost of
 * writing is paid once per size. A failed write ends the whole program, since timings over half a
 * diary would mean nothing.
 */
#include "bench/generated_diary.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>

#include "diary/text/cp932.h"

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

const char16_t* const kLongLines[] = {
    u"朝は六時に起きて、窓を開けて外の空気を入れた。まだ少し肌寒い。",
    u"駅までの道で近所の犬に吠えられた。毎朝のことなので慣れてきた。",
    u"電車はいつもより混んでいて、本を開くこともできなかった。",
    u"会議が三つも続いて、自分の仕事は夕方からやっと始められた。",
    u"昼休みに同僚と新しくできた定食屋に行ってみた。味噌汁がおいしい。",
    u"午後は資料の直しに追われた。締め切りは来週の水曜日。",
    u"帰りにスーパーで野菜と牛乳とパンを買った。レジが長い列だった。",
    u"夕飯はカレーにした。多めに作ったので明日の分もある。",
    u"夜は久しぶりに映画を一本見た。思っていたより面白かった。",
    u"寝る前に少しだけ日記を書く。今日も一日おつかれさま。",
    u"週末は実家に電話をかけた。母は相変わらず元気そうだった。",
    u"図書館で借りた本の返却日が近い。あと百ページほど残っている。",
    u"雨が降りそうだったので傘を持って出たが、結局一滴も降らなかった。",
    u"自転車のタイヤの空気が抜けていたので、帰りに自転車屋に寄った。",
    u"部屋の片付けを始めたら、昔の手紙が出てきて読みふけってしまった。",
    u"友人から旅行の写真が届いた。海がとてもきれいに写っている。",
    u"新しいノートを買った。表紙の色で三十分も迷ってしまった。",
    u"ベランダのトマトに小さな実がついた。毎朝水をやるのが楽しみだ。",
    u"今日は何も予定がなかったので、一日中家でのんびり過ごした。",
    u"ラジオで懐かしい曲が流れてきて、学生のころを思い出した。",
    u"仕事帰りに公園を少し歩いた。夕焼けが町を赤く染めていた。",
    u"歯医者の予約を忘れていて、慌てて電話をかけて謝った。",
    u"パソコンの調子が悪いので、週末にでも見てもらおうと思う。",
    u"久しぶりに料理の本を開いて、煮物に挑戦してみた。少し甘すぎた。",
};

// A static inside the function: the folder is made at the first call, and its destructor removes
// it with its contents at a normal end of the program, std::exit included.
QTemporaryDir& Base() {
    static QTemporaryDir base(QDir::tempPath() + QStringLiteral("/penlark-bench-XXXXXX"));
    return base;
}

bool WriteFile(const QByteArray& path, const QByteArray& data) {
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // One write call has to take all the data; a shorter count is a failure here and is not
    // continued.
    const bool ok = write(fd, data.constData(), size_t(data.size())) == data.size();
    // close stands first so that the descriptor is released even when the write failed.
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
        // k counts from the oldest entry: of 512 entries, k = 511 has rank 0 and lies 511 hours
        // after the start. The 64-bit factor keeps the product from overflowing int at large
        // counts.
        const QDateTime when = start.addSecs(3600LL * k);
        const QString title = QStringLiteral("%1 その%2")
                                  .arg(QString::fromUtf16(kTitleWords[rank % 10]))
                                  .arg(rank + 1, 5, 10, QLatin1Char('0'));
        QString text = title + QStringLiteral("\r\n");
        // Three to five lines in sequence: rank 4 takes 3 + 1 lines, at indexes 4, 0, 1 and 2.
        // With five lines at most, none repeats within an entry.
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

void MakeSearchDiary(const QString& folder, int entries) {
    QDir().mkpath(folder);
    const QDateTime start(QDate(2001, 1, 1), QTime(7, 30, 0));
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    constexpr int kLines = int(std::size(kLongLines));
    for (int k = 0; k < entries; ++k) {
        const int rank = entries - 1 - k;
        const QDateTime when = start.addSecs(3600LL * k);
        QString text = QStringLiteral("%1 その%2\r\n")
                           .arg(QString::fromUtf16(kTitleWords[rank % 10]))
                           .arg(rank + 1, 5, 10, QLatin1Char('0'));
        // Lines in an order of the entry's own, until about 1 KB.
        for (int line = 0; EncodeCp932(text).bytes.size() < 960; ++line) {
            // The step 5 shares no factor with the 24 lines, so an entry goes through all of them
            // before one repeats. Rank 1 starts at index 7, then takes 12, 17, 22 and 3.
            text += QString::fromUtf16(kLongLines[(rank * 7 + line * 5) % kLines]);
            // Ranks 0, 37, 74 and so on get the word, once each. The fifth line is reached in
            // every entry, because four of these lines stay far below 960 bytes.
            if (rank % 37 == 0 && line == 4) {
                text += QString::fromUtf16(kRareWord) + QStringLiteral("に行きたい。");
            }
            text += QStringLiteral("\r\n");
        }
        const QByteArray name = when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ".drf";
        if (!WriteFile(prefix + name, EncodeCp932(text).bytes)) {
            std::fprintf(stderr, "cannot write %s\n", (prefix + name).constData());
            std::exit(1);
        }
    }
}

// The folder `kind`-`entries` under the temporary base, made by `make` the
// first time it is asked for.
QString Generated(std::map<int, QString>& made, const char* kind, int entries,
                  void (*make)(const QString&, int)) {
    // The key is the size alone, so each kind of diary needs a map of its own; with a shared one,
    // a search diary could be returned for a plain one.
    const auto found = made.find(entries);
    if (found != made.end()) {
        return found->second;
    }
    if (!Base().isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::exit(1);
    }
    const QString folder =
        Base().filePath(QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(entries));
    make(folder, entries);
    made.emplace(entries, folder);
    return folder;
}

}  // namespace

QString GeneratedSearchDiary(int entries) {
    static std::map<int, QString> made;
    return Generated(made, "search", entries, MakeSearchDiary);
}

QString GeneratedDiary(int entries) {
    static std::map<int, QString> made;
    return Generated(made, "diary", entries, MakeDiary);
}

QString BenchOutputFolder() {
    const QString folder = Base().filePath(QStringLiteral("pages"));
    QDir().mkpath(folder);
    return folder;
}

QString BenchFolder(const QString& name, bool* made) {
    const QString folder = Base().filePath(name);
    // Asked of the disk before mkpath, which would make the answer useless. A second call with the
    // same name gets the same folder, with whatever was put there since, and reports false.
    const bool fresh = !QDir(folder).exists();
    if (fresh) {
        QDir().mkpath(folder);
    }
    if (made) {
        *made = fresh;
    }
    return folder;
}
