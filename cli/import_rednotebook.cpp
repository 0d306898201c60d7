// RedNotebook keeps one YAML file per month, YYYY-MM.txt, in its data
// folder: a mapping from each day of the month to a mapping that holds the
// day's text under "text" and its categories as further keys (each with
// null or a mapping of its entries to null), as RedNotebook 2.29 still
// writes them. A day's text may hold several entries, each after a line
// with its time and title, as this program's export writes them.
#include <fcntl.h>
#include <sys/stat.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/export_rednotebook.h"
#include "cli/import_clock.h"
#include "cli/import_source.h"
#include "diary/text/line_breaks.h"

namespace {

// Takes 2011-02.txt but not 2011-02-old.txt. The pattern lets month 13 through; ReadRedNotebook
// checks the range.
const QRegularExpression kMonthFile(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})\.txt$)"));

// What a month file may hold once every alias (*name) stands where its
// anchor (&name) is: far more than a month of any journal, far less than
// what exhausts memory. yaml-cpp keeps an alias as a second reference to one
// node, but each reference read out is a copy, and each node costs a few
// hundred bytes: a file of millions of aliases would grow without end.
constexpr qint64 kYamlNodeLimit = 100000;
constexpr qint64 kYamlTextLimit = kMonthFileLimit;

// The first bound an expansion passes, with the place in the file.
struct YamlTooLarge {
    QString what;
    QString limit;
    YAML::Mark mark;
};

// Counts the nodes and the scalar bytes of one document as they are once
// aliases are expanded, from the parser's events and before anything is
// built, and stops at the first bound passed.
class ExpansionCount : public YAML::EventHandler {
  public:
    void OnDocumentStart(const YAML::Mark& /*mark*/) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        Add(mark, {1, 0});
        Anchor(anchor, {1, 0});
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        if (anchor >= sizes_.size() || !sizes_[anchor].done) {
            // Within its own anchor: a node that holds itself.
            throw YamlTooLarge{
                QStringLiteral("別名 (エイリアス) が自分を含む内容を指しています"), {}, mark};
        }
        Add(mark, sizes_[anchor].size);
    }
    void OnScalar(const YAML::Mark& mark, const std::string& /*tag*/, YAML::anchor_t anchor,
                  const std::string& value) override {
        const Size size{1, qint64(value.size())};
        Add(mark, size);
        Anchor(anchor, size);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string& /*tag*/, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value /*style*/) override {
        Open(mark, anchor);
    }
    void OnSequenceEnd() override { Close(); }
    void OnMapStart(const YAML::Mark& mark, const std::string& /*tag*/, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value /*style*/) override {
        Open(mark, anchor);
    }
    void OnMapEnd() override { Close(); }

  private:
    struct Size {
        qint64 nodes = 0;
        qint64 bytes = 0;
    };
    struct Anchored {
        Size size;
        bool done = false;
    };
    struct Collection {
        YAML::anchor_t anchor;
        Size before;
    };

    void Add(const YAML::Mark& mark, Size size) {
        total_.nodes += size.nodes;
        total_.bytes += size.bytes;
        if (total_.nodes > kYamlNodeLimit) {
            throw YamlTooLarge{
                QStringLiteral("YAML の要素が多すぎます（別名 (エイリアス) を展開して数えます）"),
                QStringLiteral("%1 個").arg(kYamlNodeLimit), mark};
        }
        if (total_.bytes > kYamlTextLimit) {
            throw YamlTooLarge{QStringLiteral("別名 (エイリアス) を展開すると大きすぎます"),
                               SizeLimitText(kYamlTextLimit), mark};
        }
    }
    void Anchor(YAML::anchor_t anchor, Size size) {
        if (anchor == YAML::NullAnchor) {
            return;
        }
        if (anchor >= sizes_.size()) {
            sizes_.resize(anchor + 1);
        }
        sizes_[anchor] = {size, true};
    }
    void Open(const YAML::Mark& mark, YAML::anchor_t anchor) {
        Add(mark, {1, 0});
        if (anchor != YAML::NullAnchor && anchor >= sizes_.size()) {
            sizes_.resize(anchor + 1);
        }
        open_.push_back({anchor, {total_.nodes - 1, total_.bytes}});
    }
    void Close() {
        const Collection c = open_.back();
        open_.pop_back();
        Anchor(c.anchor, {total_.nodes - c.before.nodes, total_.bytes - c.before.bytes});
    }

    Size total_;
    std::vector<Anchored> sizes_;
    std::vector<Collection> open_;
};

// Refuses a document whose expansion passes a bound; throws YamlTooLarge, or
// the parser's own exception for YAML that cannot be read.
void CheckExpansion(const std::string& text) {
    std::istringstream in(text);
    YAML::Parser parser(in);
    ExpansionCount count;
    parser.HandleNextDocument(count);
}

// Throws a YAML::Exception for a node that is no plain value, such as a map. Its callers run
// inside ReadMonth's try block, which turns that into a problem of the file.
QString Text(const YAML::Node& node) {
    return QString::fromStdString(node.as<std::string>());
}

// "Work: did x, did y" for each category of the day, in name order, and
// the names alone.
struct Categories {
    QStringList names;
    QStringList lines;
};
Categories CategoryLines(const YAML::Node& day) {
    std::map<QString, QStringList> categories;
    for (const auto& item : day) {
        const QString name = Text(item.first);
        if (name == QStringLiteral("text")) {
            continue;
        }
        QStringList& entries = categories[name];
        const YAML::Node& value = item.second;
        if (value.IsMap()) {
            for (const auto& entry : value) {
                entries.append(Text(entry.first));
            }
        } else if (value.IsSequence()) {
            for (const auto& entry : value) {
                entries.append(Text(entry));
            }
        } else if (value.IsScalar()) {
            entries.append(Text(value));
        }
    }
    Categories out;
    for (const auto& [name, entries] : categories) {
        out.names.append(name);
        out.lines.append(entries.isEmpty() ? name
                                           : name + QStringLiteral(": ") + entries.join(u", "));
    }
    return out;
}

// RedNotebook's image markup, [""target"".ext]: the target is a path or a
// file: address, relative ones taken in the data folder.
const QRegularExpression kPictureLink(QStringLiteral(R"re(\[""(.+?)""(\.[A-Za-z0-9]+)\])re"));

QStringList LinkedPictures(const QString& text, const QString& dataFolder) {
    QStringList pictures;
    QRegularExpressionMatchIterator links = kPictureLink.globalMatch(text);
    while (links.hasNext()) {
        const QRegularExpressionMatch link = links.next();
        QString target = link.captured(1) + link.captured(2);
        if (target.startsWith(QStringLiteral("file:"))) {
            target = QUrl(target).toLocalFile();
        }
        if (target.isEmpty() || target.contains(QStringLiteral("://"))) {
            continue;  // a picture on the web stays a link in the text
        }
        const QString path = QDir(dataFolder).absoluteFilePath(target);
        if (QFileInfo(path).isFile() && !pictures.contains(path)) {
            pictures.append(path);
        }
    }
    return pictures;
}

QString CategoryBlock(const Categories& categories) {
    return QStringLiteral("カテゴリー:\n") + categories.lines.join(u'\n');
}

// A day's text without headings: one entry at 00:00, its first line that
// holds more than spaces the title.
void ReadPlainDay(const QString& text, const Categories& categories, qint64 midnight,
                  const QString& where, ImportSource& source) {
    ImportEntry entry;
    entry.when = midnight;
    entry.where = where;
    if (text.trimmed().isEmpty()) {
        // A day of categories only is titled by its first.
        entry.title = categories.names.first();
        entry.body = CategoryBlock(categories);
        source.entries.push_back(std::move(entry));
        return;
    }
    SplitTitleAndBody(categories.lines.isEmpty()
                          ? text
                          : text + QStringLiteral("\n\n") + CategoryBlock(categories),
                      1, entry);
    const QStringList skipped = text.split(u'\n').mid(0, entry.titleLine - 1);
    if (std::any_of(skipped.begin(), skipped.end(),
                    [](const QString& line) { return !line.isEmpty(); })) {
        source.notes.push_back(
            {where, QStringLiteral("%1行目まで空白だけの行のため、その行を除き、%2行目をタイトルに"
                                   "しました")
                        .arg(entry.titleLine - 1)
                        .arg(entry.titleLine)});
    }
    source.entries.push_back(std::move(entry));
}

// A day's text with entries after their headings ("=== 21:07:09 夜 ==="):
// each at its time, the blank line between two entries left out; text
// before the first heading is an entry of its own at 00:00.
void ReadHeadedDay(const QStringList& lines, const std::vector<qsizetype>& headings,
                   const Categories& categories, qint64 midnight, const QString& where,
                   ImportSource& source) {
    const QStringList before = lines.mid(0, headings.front());
    const size_t first = source.entries.size();
    if (!before.join(QString()).trimmed().isEmpty()) {
        ReadPlainDay(before.join(u'\n'), {}, midnight, where, source);
    }
    for (size_t k = 0; k < headings.size(); ++k) {
        const qsizetype at = headings[k];
        const RedNotebookHeadingLine heading = *ParseRedNotebookHeading(lines.at(at));
        const qsizetype end = k + 1 < headings.size() ? headings[k + 1] : lines.size();
        QStringList body = lines.mid(at + 1, end - at - 1);
        if (k + 1 < headings.size() && !body.isEmpty() && body.last().isEmpty()) {
            body.removeLast();
        }
        ImportEntry entry;
        entry.when = midnight + QTime(0, 0).secsTo(heading.time);
        entry.where = QStringLiteral("%1（%2）").arg(where, heading.time.toString(u"HH:mm:ss"));
        entry.title = heading.title;
        entry.body = body.join(u'\n');
        entry.bodyless = body.isEmpty();
        entry.titleLine = int(at) + 1;
        entry.bodyLine = int(at) + 2;
        if (entry.title.trimmed().isEmpty() && entry.body.trimmed().isEmpty()) {
            ++source.emptySkipped;
            continue;
        }
        source.entries.push_back(std::move(entry));
    }
    if (!categories.lines.isEmpty()) {
        if (source.entries.size() == first) {
            ReadPlainDay(QString(), categories, midnight, where, source);
            return;
        }
        ImportEntry& last = source.entries.back();
        last.body +=
            (last.body.isEmpty() ? QString() : QStringLiteral("\n\n")) + CategoryBlock(categories);
        last.bodyless = false;
    }
}

void ReadMonth(const QFileInfo& file, int year, int month, ImportSource& source) {
    const QString fileName = file.fileName();
    const std::optional<QByteArray> read =
        ReadSourceFile(AT_FDCWD, QFile::encodeName(file.filePath()), fileName, kMonthFileLimit,
                       QStringLiteral("ファイルが大きすぎます"), source);
    if (!read) {
        return;
    }
    const std::string text = read->toStdString();
    try {
        CheckExpansion(text);
        const YAML::Node root = YAML::Load(text);
        if (root.IsNull()) {
            return;
        }
        if (!root.IsMap()) {
            source.problems.push_back({fileName, QStringLiteral("日ごとの内容が書かれていません")});
            return;
        }
        std::map<int, YAML::Node> days;
        for (const auto& item : root) {
            int number = 0;
            if (!YAML::convert<int>::decode(item.first, number) ||
                !QDate(year, month, number).isValid()) {
                source.problems.push_back(
                    {fileName, QStringLiteral("日付として読めない見出しがあります: %1")
                                   .arg(item.first.IsScalar() ? Text(item.first) : QString())});
                continue;
            }
            days[number] = item.second;
        }
        for (const auto& [number, day] : days) {
            const QString where = QStringLiteral("%1 の %2日").arg(fileName).arg(number);
            if (day.IsNull()) {
                ++source.emptySkipped;
                continue;
            }
            if (!day.IsMap()) {
                source.problems.push_back({where, QStringLiteral("日の内容が読めません")});
                continue;
            }
            const QString text =
                day["text"] && day["text"].IsScalar() ? Text(day["text"]) : QString();
            const Categories categories = CategoryLines(day);
            if (text.trimmed().isEmpty() && categories.lines.isEmpty()) {
                ++source.emptySkipped;
                continue;
            }
            const qint64 midnight = *WallSeconds(QDate(year, month, number), QTime(0, 0));
            const QStringList lines = ToLineBreaks(text).split(u'\n');
            std::vector<qsizetype> headings;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (ParseRedNotebookHeading(lines.at(i))) {
                    headings.push_back(i);
                }
            }
            if (headings.empty()) {
                ReadPlainDay(text, categories, midnight, where, source);
            } else {
                ReadHeadedDay(lines, headings, categories, midnight, where, source);
            }
        }
    } catch (const YamlTooLarge& e) {
        const QString line = QStringLiteral("%1行目").arg(e.mark.line + 1);
        source.problems.push_back(
            {fileName,
             e.limit.isEmpty()
                 ? QStringLiteral("%1（%2）").arg(e.what, line)
                 : QStringLiteral("%1（上限 %2、%3で超えました）").arg(e.what, e.limit, line)});
    } catch (const YAML::Exception& e) {
        source.problems.push_back(
            {fileName, e.mark.is_null() ? QStringLiteral("YAML として読めません")
                                        : QStringLiteral("YAML として読めません（%1行目 %2文字目）")
                                              .arg(e.mark.line + 1)
                                              .arg(e.mark.column + 1)});
    }
}

}  // namespace

ImportSource ReadRedNotebook(const QString& path) {
    ImportSource source;
    const QFileInfo info(path);
    QFileInfoList files;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0) {
        source.error =
            QStringLiteral("RedNotebook のデータフォルダーが見つかりません: %1").arg(path);
        return source;
    }
    if (S_ISDIR(st.st_mode)) {
        // Pipes and broken links too, so that a month file among them is
        // named rather than passed over.
        files = QDir(path).entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::System,
                                         QDir::Name);
    } else if (S_ISREG(st.st_mode)) {
        files.append(info);
    } else {
        source.error = QStringLiteral("%1: %2").arg(path, FileKindReason(st.st_mode));
        return source;
    }
    int months = 0;
    for (const QFileInfo& file : files) {
        const QRegularExpressionMatch m = kMonthFile.match(file.fileName());
        const int month = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (month < 1 || month > 12) {
            continue;
        }
        ++months;
        ReadMonth(file, m.captured(1).toInt(), month, source);
    }
    if (months == 0) {
        source.error =
            QStringLiteral("RedNotebook の月ごとのファイル (YYYY-MM.txt) が見つかりません: %1")
                .arg(path);
    }
    const QString dataFolder = S_ISDIR(st.st_mode) ? path : QFileInfo(path).absolutePath();
    for (ImportEntry& entry : source.entries) {
        entry.pictures = LinkedPictures(entry.title + u'\n' + entry.body, dataFolder);
    }
    return source;
}
