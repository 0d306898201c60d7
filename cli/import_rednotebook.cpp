// RedNotebook keeps one YAML file per month, YYYY-MM.txt, in its data
// folder: a mapping from each day of the month to a mapping that holds the
// day's text under "text" and, in older journals, categories as further
// keys (each with null or a mapping of its entries to null).
#include <yaml-cpp/yaml.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "cli/import_source.h"

namespace {

// Takes 2011-02.txt but not 2011-02-old.txt. The pattern lets month 13 through; ReadRedNotebook
// checks the range.
const QRegularExpression kMonthFile(QStringLiteral(R"(^([0-9]{4})-([0-9]{2})\.txt$)"));

// Throws a YAML::Exception for a node that is no plain value, such as a map. Its callers run
// inside ReadMonth's try block, which turns that into a problem of the file.
QString Text(const YAML::Node& node) {
    return QString::fromStdString(node.as<std::string>());
}

// "Work: did x, did y" for each category of the day, in name order.
QStringList CategoryLines(const YAML::Node& day) {
    // Sorted by name, so the lines don't depend on the order of keys in the file. The lines become
    // part of the body, and PlanImport compares bodies byte for byte.
    std::map<QString, QStringList> categories;
    for (const auto& item : day) {
        const QString name = Text(item.first);
        if (name == QStringLiteral("text")) {
            continue;
        }
        QStringList& entries = categories[name];
        const YAML::Node& value = item.second;
        // From a map only the keys are taken, as they are the entries. A null value matches no
        // branch and leaves the list empty.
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
    QStringList lines;
    for (const auto& [name, entries] : categories) {
        // Work with the keys "did x" and "did y" gives "Work: did x, did y"; a category without
        // entries gives its name alone.
        lines.append(entries.isEmpty() ? name : name + QStringLiteral(": ") + entries.join(u", "));
    }
    return lines;
}

void ReadMonth(const QFileInfo& file, int year, int month, ImportSource& source) {
    const QString fileName = file.fileName();
    const std::optional<QByteArray> read =
        ReadSourceFile(file.filePath(), fileName, QStringLiteral("ファイルが大きすぎます"), source);
    // Nothing to report here, as ReadSourceFile has already noted the problem in source.
    if (!read) {
        return;
    }
    const QByteArray& bytes = *read;
    try {
        const YAML::Node root = YAML::Load(bytes.toStdString());
        // An empty month file loads as null; it is neither a problem nor counted as skipped.
        if (root.IsNull()) {
            return;
        }
        if (!root.IsMap()) {
            source.problems.push_back({fileName, QStringLiteral("日ごとの内容が書かれていません")});
            return;
        }
        // Keyed by number so that days come out in calendar order, however the file lists them.
        std::map<int, YAML::Node> days;
        for (const auto& item : root) {
            int number = 0;
            // decode returns false where as<int>() would throw, so one bad key doesn't cost the
            // rest of the month. The QDate check refuses days the month lacks, such as 30 in
            // February.
            if (!YAML::convert<int>::decode(item.first, number) ||
                !QDate(year, month, number).isValid()) {
                // Text is called for a scalar key only; for another kind it would throw and end
                // the reading of this file.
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
            // The key must be tested first, since IsScalar() throws on a node that doesn't exist.
            // A "text" that is not a scalar counts as no text.
            QString text = day["text"] && day["text"].IsScalar() ? Text(day["text"]) : QString();
            const QStringList categories = CategoryLines(day);
            if (text.trimmed().isEmpty() && categories.isEmpty()) {
                ++source.emptySkipped;
                continue;
            }
            if (!categories.isEmpty()) {
                // Without text of its own, the day begins with the カテゴリー: line, which
                // SplitTitleAndBody then takes as the title.
                text += (text.trimmed().isEmpty() ? QString() : QStringLiteral("\n\n")) +
                        QStringLiteral("カテゴリー:\n") + categories.join(u'\n');
            }
            ImportEntry entry;
            // The file knows days but no times, so entries are dated at midnight.
            entry.when = QDateTime(QDate(year, month, number), QTime(0, 0));
            entry.where = where;
            // Lines are counted from 1 within the day's text, not within the month file, which
            // fits a where that names the day.
            SplitTitleAndBody(text, 1, entry);
            source.entries.push_back(std::move(entry));
        }
    } catch (const YAML::Exception& e) {
        // Days read before the exception stay in entries, but this problem makes RunImport refuse
        // the whole source. The mark counts from 0, hence the plus one; some exceptions carry no
        // position.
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
    if (info.isDir()) {
        files = QDir(path).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    } else if (info.isFile()) {
        files.append(info);
    } else {
        source.error =
            QStringLiteral("RedNotebook のデータフォルダーが見つかりません: %1").arg(path);
        return source;
    }
    int months = 0;
    for (const QFileInfo& file : files) {
        const QRegularExpressionMatch m = kMonthFile.match(file.fileName());
        const int month = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (month < 1 || month > 12) {
            continue;
        }
        // Counted before reading, so a month file that cannot be read shows up as a problem and
        // not as a folder without month files.
        ++months;
        ReadMonth(file, m.captured(1).toInt(), month, source);
    }
    if (months == 0) {
        source.error =
            QStringLiteral("RedNotebook の月ごとのファイル (YYYY-MM.txt) が見つかりません: %1")
                .arg(path);
    }
    return source;
}
