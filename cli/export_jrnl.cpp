/*
 * Writes diary entries as jrnl's journal text or as its JSON, a block of entries at a time. In
 * StreamEntries' first callback each entry is read and turned into bytes, stored after its length;
 * the second callback unpacks those parts, puts the separators between them and hands the result
 * to write(). The JSON opens with tag totals for the whole file, so CountTags goes through the
 * same names once before any output. Both passes add to the caller's tooLarge, and once it holds
 * something nothing more is written.
 */
#include "cli/export_jrnl.h"

#include <QRegularExpression>
#include <cstring>
#include <map>

#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"

namespace {

const QString kNoDate = QStringLiteral("名前に日付と時刻がないため、書き出さなかった日記");

// A JSON string as Python's json.dumps writes it with ensure_ascii: every
// character outside printable ASCII as \uxxxx (small hex digits), UTF-16
// surrogates for the rest.
void AppendJsonString(QByteArray& out, const QString& text) {
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            case u'\b':
                out += "\\b";
                break;
            case u'\f':
                out += "\\f";
                break;
            default:
                if (u >= 0x20 && u <= 0x7E) {
                    out += char(u);
                } else {
                    out += "\\u";
                    // number() gives no leading zeros, while JSON wants exactly four digits: é
                    // (0xE9) gives "e9", padded to "00e9".
                    out += QByteArray::number(uint(u), 16).rightJustified(4, '0');
                }
        }
    }
    out += '"';
}

// One entry of the export: what it is made of.
struct JrnlEntry {
    EntryNameFields at;
    QString title;  // without the star's ★
    bool starred = false;
};

// The date and time come from the file name alone. A name without them gives nullopt and one
// remark; CountTags skips the same entries without remarking, so the JSON export's two passes
// don't name them twice.
std::optional<JrnlEntry> EntryOf(const EntryText& text, ExportRemarks& remarks) {
    const std::optional<EntryNameFields> at = ParseEntryName(text.name, EntryExtension::AnyCase);
    if (!at) {
        remarks.Add(kNoDate, text.name);
        return std::nullopt;
    }
    JrnlEntry entry{*at, text.title, false};
    if (entry.title.startsWith(u'★')) {
        entry.starred = true;
        // Takes off one ★ and nothing else: "★ 夜" leaves " 夜", whose leading space JournalEntry
        // then remarks on.
        entry.title.remove(0, 1);
    }
    return entry;
}

// "[2024-01-02 09:00:00 AM] title *" and the body's lines.
QByteArray JournalEntry(const EntryText& text, const JrnlEntry& entry, ExportRemarks& remarks) {
    const QString shown = EntryRemarkName(text.name, text.title);
    const EntryNameFields& at = entry.at;
    // Hours 0 and 12 both show as 12 and are told apart by AM and PM: 0 gives 12 AM, 9 gives 09
    // AM, 12 gives 12 PM, 13 gives 01 PM.
    const int hour12 = at.hour % 12 == 0 ? 12 : at.hour % 12;
    QString out = QStringLiteral("[%1-%2-%3 %4:%5:%6 %7] ")
                      .arg(at.year, 4, 10, QLatin1Char('0'))
                      .arg(at.month, 2, 10, QLatin1Char('0'))
                      .arg(at.day, 2, 10, QLatin1Char('0'))
                      .arg(hour12, 2, 10, QLatin1Char('0'))
                      .arg(at.minute, 2, 10, QLatin1Char('0'))
                      .arg(at.second, 2, 10, QLatin1Char('0'))
                      .arg(at.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    out += entry.title;
    if (entry.starred) {
        out += QStringLiteral(" *");
    }
    out += u'\n';
    // jrnl reads a header's time through dateutil, which takes a time of
    // 00:00 for a date without one, and so drops the seconds past midnight.
    if (at.hour == 0 && at.minute == 0 && at.second != 0) {
        remarks.Add(
            QStringLiteral("0時0分台の秒を jrnl が読まないため、jrnl では秒が 0 になる日記"),
            shown);
    }
    // Tested on entry.title, not on out, so the " *" added above for a starred entry can't set it
    // off. Spaces after the star still match.
    static const QRegularExpression endsInStar(QStringLiteral(R"(\*\s*$)"));
    if (endsInStar.match(entry.title).hasMatch()) {
        remarks.Add(QStringLiteral("タイトルが「*」で終わるため、jrnl では星付きと読まれる日記"),
                    shown);
    }
    const QString body = text.Body();
    if (entry.title.trimmed().isEmpty() && !body.trimmed().isEmpty()) {
        remarks.Add(QStringLiteral("タイトルが空のため、jrnl では本文の1行目がタイトルになる日記"),
                    shown);
    }
    // trimmed() strips line breaks as well as spaces, so a blank first or last line of the body
    // counts, and so does an indent on its first line.
    if (entry.title != entry.title.trimmed() || body != body.trimmed()) {
        remarks.Add(
            QStringLiteral("タイトルか本文の前後に空白や空行があり、jrnl ではそれが落ちる日記"),
            shown);
    }
    bool escaped = false;
    // The added space moves "[" away from the start of the line, where LooksLikeJrnlHeader looks
    // for it. "[2024-01-02] x" gets one, "[memo] x" doesn't. The flag keeps this to one remark per
    // entry, however many lines were changed.
    for (const QString& line : text.bodyLines) {
        if (LooksLikeJrnlHeader(line)) {
            out += u' ';
            escaped = true;
        }
        out += line;
        out += u'\n';
    }
    if (escaped) {
        remarks.Add(QStringLiteral("本文に jrnl が次の日記の見出しと読む行があるため、"
                                   "その行の頭に空白を1つ足した日記"),
                    shown);
    }
    return out.toUtf8();
}

// One object of the "entries" array, indented by hand to match json.dumps(indent=2): 4 spaces for
// the braces, 6 for the keys, 8 for the tags. It ends without a line break, because the writer
// puts ",\n" or the end of the array after it.
QByteArray JsonEntry(const EntryText& text, const JrnlEntry& entry, ExportRemarks& remarks) {
    const QString shown = EntryRemarkName(text.name, text.title);
    const EntryNameFields& at = entry.at;
    if (at.second != 0) {
        remarks.Add(QStringLiteral("jrnl の JSON は時刻を分までしか持てないため、秒を落とした日記"),
                    shown);
    }
    if (text.bodyLines.isEmpty()) {
        remarks.Add(QStringLiteral("タイトルの行だけの日記（jrnl の JSON では本文が空の日記と"
                                   "区別できず、本文の空の日記として書いたもの）"),
                    shown);
    }
    const QString body = text.Body();
    QByteArray out = "    {\n      \"title\": ";
    AppendJsonString(out, entry.title);
    out += ",\n      \"body\": ";
    // Older versions of jrnl ended each body with a line break, which the
    // import leaves out: a body that ends in one gets one more.
    AppendJsonString(out, body.endsWith(u'\n') ? body + u'\n' : body);
    out += ",\n      \"date\": \"";
    out += QStringLiteral("%1-%2-%3")
               .arg(at.year, 4, 10, QLatin1Char('0'))
               .arg(at.month, 2, 10, QLatin1Char('0'))
               .arg(at.day, 2, 10, QLatin1Char('0'))
               .toLatin1();
    out += "\",\n      \"time\": \"";
    out += QStringLiteral("%1:%2")
               .arg(at.hour, 2, 10, QLatin1Char('0'))
               .arg(at.minute, 2, 10, QLatin1Char('0'))
               .toLatin1();
    out += "\",\n      \"tags\": ";
    // Searches the same string as CountTags, the title with its ★ still on, so the tags listed
    // here add up to the totals at the head of the file.
    const QStringList tags = JrnlTags(text.title + u'\n' + body);
    if (tags.isEmpty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (qsizetype i = 0; i < tags.size(); ++i) {
            out += "        ";
            AppendJsonString(out, tags.at(i));
            out += i + 1 < tags.size() ? ",\n" : "\n";
        }
        out += "      ]";
    }
    out += ",\n      \"starred\": ";
    out += entry.starred ? "true" : "false";
    out += "\n    }";
    return out;
}

// Tags and the number of entries that hold each, in order of appearance.
struct TagCounts {
    // Each tag's position in counts. The map makes lookup quick but sorts by tag, so the order of
    // appearance is kept by the vector.
    std::map<QString, qsizetype> index;
    std::vector<std::pair<QString, int>> counts;
    void Add(const QString& tag) {
        // counts.size() is read before the vector grows, so for a new tag it is the index that
        // emplace_back fills next. For a known tag emplace changes nothing and gives the stored
        // index. The sequence @b, @a, @b leaves counts as (@b, 2), (@a, 1).
        const auto [it, added] = index.emplace(tag, counts.size());
        if (added) {
            counts.emplace_back(tag, 0);
        }
        ++counts[size_t(it->second)].second;
    }
};

// The first pass of the JSON export: each entry's tags, a line each.
TagCounts CountTags(const EntryStore& store, const QStringList& names,
                    std::vector<TooLargeEntry>& tooLarge, const StreamOptions& options) {
    TagCounts tags;
    StreamEntries(
        SearchSourceOf(store, names),
        [](const StreamEntry& at, StreamBlock& block) {
            const EntryText text = ReadEntryTextAt(at.dirfd, at.file, at.name, at.sealing);
            if (text.tooLarge > 0) {
                block.tooLarge.push_back({text.name, text.tooLarge});
                return;
            }
            // Entries that the second pass leaves out must not count here either, or the totals
            // would exceed what the file holds.
            if (!ParseEntryName(text.name, EntryExtension::AnyCase)) {
                return;
            }
            for (const QString& tag : JrnlTags(text.title + u'\n' + text.Body())) {
                // LF can part the tags because the pattern in JrnlTags matches no whitespace. An
                // entry gives each of its tags once, so the sum of these lines is a number of
                // entries, not of uses.
                block.bytes += tag.toUtf8();
                block.bytes += '\n';
            }
        },
        [&](StreamBlock& block) {
            tooLarge.insert(tooLarge.end(), block.tooLarge.begin(), block.tooLarge.end());
            for (const QByteArray& line : block.bytes.split('\n')) {
                // Every tag is followed by LF, so split() leaves an empty piece at the end, and a
                // block without tags is one empty piece.
                if (!line.isEmpty()) {
                    tags.Add(QString::fromUtf8(line));
                }
            }
            return tooLarge.empty();
        },
        options);
    return tags;
}

}  // namespace

bool LooksLikeJrnlHeader(QStringView line) {
    if (!line.startsWith(u'[')) {
        return false;
    }
    // The first "]" decides. With "[" at 0, seven characters between the brackets put "]" at 8,
    // hence more than 7. Without any "]" close is -1, which fails that test before sliced() could
    // be called with it.
    const qsizetype close = line.indexOf(u']');
    return close > 7 && line.sliced(close).startsWith(QStringLiteral("] "));
}

QStringList JrnlTags(const QString& text) {
    // The lookbehind wants the start of the text or whitespace before the sign, so "me@example"
    // holds no tag. "@" is not among the characters that may follow, so "@a@b" gives only "@a";
    // punctuation such as a comma ends a tag too.
    static const QRegularExpression tag(QStringLiteral(R"((?<!\S)([@#][-+*#/\w]+))"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    QStringList tags;
    if (!text.contains(u'@') && !text.contains(u'#')) {
        return tags;
    }
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        // Lowered before the duplicate check, so "#Work #work" gives a single "#work".
        const QString found = it.next().captured(1).toLower();
        if (!tags.contains(found)) {
            tags.append(found);
        }
    }
    return tags;
}

void StreamJrnlExport(JrnlFormat format, const EntryStore& store, const QStringList& names,
                      std::vector<TooLargeEntry>& tooLarge, ExportRemarks& remarks,
                      const std::function<bool(QByteArrayView bytes)>& write,
                      const StreamOptions& options) {
    // The order is set here whatever the caller passed, and both passes use this copy, so the tag
    // totals appear in the order in which the entries bring them up.
    StreamOptions oldestFirst = options;
    oldestFirst.oldestFirst = true;
    bool writing = true;
    auto put = [&](QByteArrayView bytes) {
        // After one refusal writing stays false, so later calls, the closing brackets included, no
        // longer reach write(). With an entry too large, put() drops the bytes but still returns
        // true, which is why the block callback below tests tooLarge itself.
        if (writing && tooLarge.empty() && !write(bytes)) {
            writing = false;
        }
        return writing;
    };
    if (format == JrnlFormat::Json) {
        const TagCounts tags = CountTags(store, names, tooLarge, oldestFirst);
        // The totals are incomplete in this case, so the export ends before its first byte.
        if (!tooLarge.empty()) {
            return;
        }
        QByteArray head = "{\n  \"tags\": ";
        if (tags.counts.empty()) {
            head += "{}";
        } else {
            head += "{\n";
            for (size_t i = 0; i < tags.counts.size(); ++i) {
                head += "    ";
                AppendJsonString(head, tags.counts[i].first);
                head += ": " + QByteArray::number(tags.counts[i].second);
                head += i + 1 < tags.counts.size() ? ",\n" : "\n";
            }
            head += "  }";
        }
        // No line break after "[": an empty array has to read "[]", so the first entry brings the
        // line break with it.
        head += ",\n  \"entries\": [";
        put(head);
    }
    // Whether an entry has been written: what comes before the next.
    bool any = false;
    StreamEntries(
        SearchSourceOf(store, names),
        [format](const StreamEntry& at, StreamBlock& block) {
            const EntryText text = ReadEntryTextAt(at.dirfd, at.file, at.name, at.sealing);
            if (text.tooLarge > 0) {
                block.tooLarge.push_back({text.name, text.tooLarge});
                return;
            }
            const std::optional<JrnlEntry> entry = EntryOf(text, block.remarks);
            if (!entry) {
                return;
            }
            // Each entry's part after its length: what goes between it and
            // the one before only the writer knows.
            const QByteArray part = format == JrnlFormat::Json
                                        ? JsonEntry(text, *entry, block.remarks)
                                        : JournalEntry(text, *entry, block.remarks);
            const qint64 size = part.size();
            block.bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
            block.bytes += part;
        },
        [&](StreamBlock& block) {
            tooLarge.insert(tooLarge.end(), block.tooLarge.begin(), block.tooLarge.end());
            remarks.Add(block.remarks);
            if (!tooLarge.empty()) {
                return false;
            }
            QByteArray bytes;
            for (qsizetype at = 0; at < block.bytes.size();) {
                qint64 size = 0;
                // Parts have any length, so the next size may start at an unaligned offset; memcpy
                // reads it where a cast pointer could not. Parts of 5 and 3 bytes start at 0 and
                // 13, and the loop ends at 24.
                std::memcpy(&size, block.bytes.constData() + at, sizeof size);
                const QByteArrayView part(block.bytes.constData() + at + sizeof size,
                                          qsizetype(size));
                at += qsizetype(sizeof size) + qsizetype(size);
                // A journal part ends in LF already, so one more makes the blank line between
                // entries. any outlives the block, so the separator is also right where one block
                // ends and the next begins.
                if (any) {
                    bytes +=
                        format == JrnlFormat::Json ? QByteArrayView(",\n") : QByteArrayView("\n");
                } else if (format == JrnlFormat::Json) {
                    bytes += '\n';
                }
                any = true;
                bytes += part;
            }
            // A block whose entries all lack a date holds no bytes; it must give true so that the
            // blocks after it are still handled.
            return bytes.isEmpty() || put(bytes);
        },
        oldestFirst);
    if (format == JrnlFormat::Json) {
        // With entries, the last "}" still needs its line break before the bracket; without any,
        // the bracket closes right after "[" from the head.
        put(any ? QByteArrayView("\n  ]\n}\n") : QByteArrayView("]\n}\n"));
    }
}
