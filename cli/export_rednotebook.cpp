/*
 * Writes diary entries as RedNotebook month files, YAML with one quoted text for each day. The
 * names are first grouped by month, and the export stops if one of those files is already there.
 * Each month is then streamed into its own file: one callback turns entries into escaped parts
 * stored after their day and length, the other joins them into days. A failure or an entry too
 * large ends the export and removes the months finished before it. One pattern serves both to read
 * headings and to find body lines that must not look like one.
 */
#include "cli/export_rednotebook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QRegularExpression>
#include <QTime>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "diary/files/file_errors.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"

namespace {

// Checks digits, not ranges, so "=== 99:00:00 x ===" matches too. The title is greedy: "===
// 21:07:09 a === ===" has the title "a ===".
const QRegularExpression kHeadingShape(
    QStringLiteral(R"(^=== ([0-9]{2}):([0-9]{2}):([0-9]{2})(?: (.*))? ===$)"));

const QString kNoDate = QStringLiteral("名前に日付と時刻がないため、書き出さなかった日記");

// Text for a YAML double-quoted scalar on one line: every character a YAML
// reader would not take as it is (controls, line breaks of YAML 1.1 such as
// U+0085 and U+2028, the byte-order mark) as an escape. Escaped apart, two
// texts give the escape of the two together.
void AppendYamlText(QByteArray& out, const QString& text) {
    // Ordinary characters gather here and are encoded together, so a surrogate pair becomes one
    // UTF-8 character. flush() must run before each escape, or the escape would land ahead of the
    // text it follows.
    QString plain;
    auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const char* escape = nullptr;
        switch (u) {
            case u'"':
                escape = "\\\"";
                break;
            case u'\\':
                escape = "\\\\";
                break;
            case u'\n':
                escape = "\\n";
                break;
            case u'\t':
                escape = "\\t";
                break;
            case u'\r':
                escape = "\\r";
                break;
            case 0:
                escape = "\\0";
                break;
            case 0x2028:
                escape = "\\L";
                break;
            case 0x2029:
                escape = "\\P";
                break;
            default:
                break;
        }
        if (escape) {
            flush();
            out += escape;
            continue;
        }
        // \x takes exactly two digits, hence the padding: 7 gives \x07, 0x85 gives \x85. Tab, LF,
        // CR and NUL have been dealt with above.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            flush();
            out += "\\x" + QByteArray::number(uint(u), 16).toUpper().rightJustified(2, '0');
            continue;
        }
        if (u == 0xFEFF || u == 0xFFFE || u == 0xFFFF) {
            flush();
            out += "\\u" + QByteArray::number(uint(u), 16).toUpper();
            continue;
        }
        if (QChar::isSurrogate(u)) {
            // A pair is taken whole, and ++i steps past its second half. A lone half has no UTF-8
            // form, so U+FFFD is written in its place and the original value is lost.
            const bool pair =
                QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            if (pair) {
                plain += text.at(i);
                plain += text.at(++i);
            } else {
                flush();
                out += "\\uFFFD";
            }
            continue;
        }
        plain += QChar(u);
    }
    flush();
}

// The entry's part of its day's text: its heading and its body's lines.
QString DayPart(const EntryText& entry, const EntryNameFields& at, ExportRemarks& remarks) {
    QString part = RedNotebookHeading(at.Time(), entry.title);
    bool escaped = false;
    for (const QString& line : entry.bodyLines) {
        // The line break goes before each body line, so a part never gets one after its last line;
        // the writer adds the break and the blank line between two entries.
        part += u'\n';
        if (LooksLikeRedNotebookHeading(line)) {
            part += u' ';
            escaped = true;
        }
        part += line;
    }
    if (escaped) {
        remarks.Add(
            QStringLiteral("本文に日記の見出し（=== 時刻 タイトル ===）と同じ形の行があるため、"
                           "その行の頭に空白を1つ足した日記"),
            EntryRemarkName(entry.name, entry.title));
    }
    return part;
}

// The padding with zeros makes byte order the same as date order, which the map of months relies
// on: March 2024 gives "2024-03.txt", ahead of "2024-10.txt".
QByteArray MonthFileName(int year, int month) {
    return QStringLiteral("%1-%2.txt")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

// Takes the result so far by value, so remarks gathered before the failure still reach the caller.
RedNotebookExport Failed(RedNotebookExport result, const QString& error) {
    result.ok = false;
    result.error = error;
    return result;
}

}  // namespace

QString RedNotebookHeading(const QTime& time, const QString& title) {
    const QString stamp = time.toString(QStringLiteral("HH:mm:ss"));
    return title.isEmpty() ? QStringLiteral("=== %1 ===").arg(stamp)
                           : QStringLiteral("=== %1 %2 ===").arg(stamp, title);
}

std::optional<RedNotebookHeadingLine> ParseRedNotebookHeading(QStringView line) {
    const QRegularExpressionMatch m = kHeadingShape.match(line);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The shape lets through times such as 24:00:00, which QTime rejects; these are no headings.
    if (!time.isValid()) {
        return std::nullopt;
    }
    // Group 4 is empty when the heading has no title, so what RedNotebookHeading writes for an
    // empty title reads back as one.
    return RedNotebookHeadingLine{time, m.captured(4)};
}

bool LooksLikeRedNotebookHeading(QStringView line) {
    // Wider than ParseRedNotebookHeading, as it doesn't test the time: a body line "=== 99:00:00 x
    // ===" gets its space as well.
    return kHeadingShape.match(line).hasMatch();
}

RedNotebookExport WriteRedNotebookExport(const EntryStore& store, const QStringList& names,
                                         const QByteArray& folderPath,
                                         std::vector<TooLargeEntry>& tooLarge,
                                         const StreamOptions& options) {
    RedNotebookExport result;
    struct stat st {};
    // stat() follows links, so a link to a folder will do. Only a missing path leads to making
    // folders; any other error is reported as it is.
    if (stat(folderPath.constData(), &st) != 0) {
        if (errno != ENOENT) {
            return Failed(result, FileErrorReason(FileTask::WritePage, errno));
        }
        if (const int err = MakePrivateFolders(folderPath); err != 0) {
            return Failed(result, FileErrorReason(FileTask::WritePage, err));
        }
    } else if (!S_ISDIR(st.st_mode)) {
        return Failed(result, QStringLiteral("同じ名前のファイルがあります。"
                                             "RedNotebook のデータフォルダーにするフォルダーを"
                                             "指定してください"));
    }
    // The check for existing months, the writing and the removal all go through this descriptor,
    // so they act on one folder even if its path changes meanwhile.
    const UniqueFd folder = OpenFolder(folderPath);
    if (!folder.Valid()) {
        return Failed(result, FileErrorReason(FileTask::WritePage, errno));
    }
    // The entries of each month, oldest first; names without a date have
    // no day to go to.
    std::map<QByteArray, QStringList> months;
    for (const QString& name : names) {
        if (const std::optional<EntryNameFields> at =
                ParseEntryName(name, EntryExtension::AnyCase)) {
            // Appending keeps the ascending order of names within each month.
            months[MonthFileName(at->year, at->month)].append(name);
        } else {
            result.remarks.Add(kNoDate, name);
        }
    }
    // A month of RedNotebook's own is never replaced.
    QStringList there;
    for (const auto& [month, entries] : months) {
        struct stat file {};
        // AT_SYMLINK_NOFOLLOW makes a link count as present even when its target is gone. All
        // months are looked at before refusing, so that the message can name each one found.
        if (fstatat(folder.Get(), month.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0) {
            there.append(QString::fromLatin1(month));
        }
    }
    if (!there.isEmpty()) {
        return Failed(result, QStringLiteral("フォルダーに同じ月のファイルがあります（%1）。"
                                             "RedNotebook の日記を上書きしないよう、"
                                             "新しいフォルダーか空のフォルダーを指定してください")
                                  .arg(there.join(QStringLiteral("、"))));
    }

    StreamOptions oldestFirst = options;
    oldestFirst.oldestFirst = true;
    // Months that are in place under their own names, in case a later one fails and they have to
    // go.
    QList<QByteArray> written;
    int writeError = 0;
    for (const auto& [month, entries] : months) {
        // The month file is written as its entries are read: each day
        // "N:\n  text: \"...\"", its entries' parts escaped as they come.
        auto put = [&, &entries = entries](int fd) {
            int err = 0;
            // The day whose quoted text is still open, 0 for none, as days start at 1. It lives
            // across blocks, because one day's entries may be spread over several.
            int openDay = 0;
            auto write = [&](QByteArrayView bytes) {
                // The first error is kept and later writes are skipped, so err still tells the
                // cause at the end.
                err = err == 0 ? WriteAll(fd, bytes) : err;
                return err == 0;
            };
            StreamEntries(
                SearchSourceOf(store, entries),
                [](const StreamEntry& at, StreamBlock& block) {
                    const EntryText entry = ReadEntryTextAt(at.dirfd, at.file, at.name, at.sealing);
                    if (entry.tooLarge > 0) {
                        block.tooLarge.push_back({entry.name, entry.tooLarge});
                        return;
                    }
                    // Dereferenced without a check: names that don't parse were left out when
                    // months was filled.
                    const EntryNameFields fields =
                        *ParseEntryName(entry.name, EntryExtension::AnyCase);
                    // The day, then the escaped part, each after its length.
                    QByteArray part;
                    AppendYamlText(part, DayPart(entry, fields, block.remarks));
                    const std::array<qint64, 2> head{fields.day, part.size()};
                    block.bytes.append(reinterpret_cast<const char*>(head.data()), sizeof head);
                    block.bytes += part;
                },
                [&](StreamBlock& block) {
                    tooLarge.insert(tooLarge.end(), block.tooLarge.begin(), block.tooLarge.end());
                    result.remarks.Add(block.remarks);
                    if (!tooLarge.empty()) {
                        return false;
                    }
                    QByteArray bytes;
                    for (qsizetype at = 0; at < block.bytes.size();) {
                        std::array<qint64, 2> head{};
                        std::memcpy(head.data(), block.bytes.constData() + at, sizeof head);
                        at += qsizetype(sizeof head);
                        // Relies on oldest-first order: a day's entries must come one after
                        // another, or its key would appear twice in the YAML. Days 2, 2, 5 give
                        // 2's key and opening quote, the first part, an escaped blank line, the
                        // second part, the closing quote, then 5's key. The last quote is closed
                        // after the stream ends.
                        if (head[0] != openDay) {
                            if (openDay != 0) {
                                bytes += "\"\n";
                            }
                            openDay = int(head[0]);
                            bytes += QByteArray::number(openDay) + ":\n  text: \"";
                        } else {
                            // A blank line between two entries of one day.
                            bytes += "\\n\\n";
                        }
                        bytes.append(block.bytes.constData() + at, qsizetype(head[1]));
                        at += qsizetype(head[1]);
                        ++result.entries;
                    }
                    return write(bytes);
                },
                oldestFirst);
            if (openDay != 0) {
                write("\"\n");
            }
            // An entry too large is no write error, so ECANCELED stands in for one:
            // ReplaceFileWith then sees a failure and doesn't put the unfinished month in place.
            return !tooLarge.empty() ? ECANCELED : err;
        };
        SafeWriteOptions safe;
        safe.tempPrefix = ".penlark-page-";
        const SafeWriteResult file =
            ReplaceFileWith(folder.Get(), month, put, FileMode::Private(), safe);
        if (!file.Ok()) {
            writeError = file.error;
            break;
        }
        written.append(month);
    }
    if (!tooLarge.empty() || writeError != 0) {
        // Removes only months this run put there; the folder stays, even if it was made above.
        for (const QByteArray& name : written) {
            unlinkat(folder.Get(), name.constData(), 0);
        }
        // For an entry too large the error text is left empty, as tooLarge already tells the
        // caller why.
        return Failed(result, writeError != 0 && writeError != ECANCELED
                                  ? FileErrorReason(FileTask::WritePage, writeError)
                                  : QString());
    }
    // Filled in only on success, so a failed export lists no files.
    for (const QByteArray& name : written) {
        result.written.append(QString::fromLatin1(name));
    }
    result.ok = true;
    return result;
}
