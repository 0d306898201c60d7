/*
 * Turns the entries read from a source into the list to be written, without changing the diary.
 * Each entry is split into title and body, checked against CP932 and either refused, or encoded to
 * the bytes its file would hold. Those bytes are then compared with the diary's files of the same
 * day, and what is not found there goes into toAdd in order of time. Two lists run in parallel for
 * this, the planned entries and their bytes, matched by index.
 */
#include "cli/import_plan.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "diary/cp932.h"
#include "diary/entry_store.h"
#include "diary/new_entry.h"

namespace {

// A character's place in a title or a body, for messages.
QString Place(const ImportEntry& entry, bool inTitle, int line, int column) {
    if (inTitle) {
        return entry.titleLine > 0
                   ? QStringLiteral("%1行目 %2文字目").arg(entry.titleLine).arg(column)
                   : QStringLiteral("タイトル %1文字目").arg(column);
    }
    return entry.bodyLine > 0
               ? QStringLiteral("%1行目 %2文字目").arg(entry.bodyLine + line - 1).arg(column)
               : QStringLiteral("本文 %1行目 %2文字目").arg(line).arg(column);
}

// Each character of text that is in `missing`, with its place; with
// replace, they become 〓 in text.
void NoteUnencodable(const ImportEntry& entry, bool inTitle, QString& text,
                     const QSet<char32_t>& missing, bool replace, QStringList& places,
                     int& replaced) {
    QString out;
    int line = 1;
    int column = 0;
    // Going by code points keeps a surrogate pair together, so an emoji counts as one column and
    // is replaced by one 〓.
    const QList<uint> codes = text.toUcs4();
    for (const char32_t c : codes) {
        if (c == u'\n') {
            ++line;
            column = 0;
            out.append(QChar(u'\n'));
            continue;
        }
        ++column;
        if (missing.contains(c)) {
            // At least four digits, in capitals: 0xE9 is shown as U+00E9.
            const QString hex = QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
            places.append(
                QStringLiteral("%1: 「%2」(U+%3)")
                    .arg(Place(entry, inTitle, line, column), QString::fromUcs4(&c, 1), hex));
            // places is filled either way, but replaced grows only when a character is really
            // exchanged.
            if (replace) {
                out.append(QChar(kGetaMark));
                ++replaced;
                continue;
            }
        }
        out.append(QString::fromUcs4(&c, 1));
    }
    text = out;
}

// Must give the same eight digits that names in the listing begin with, since PlanImport matches
// days by name.left(8).
QString DayOf(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyyMMdd"));
}

}  // namespace

ImportPlan PlanImport(const EntryStore& store, const QStringList& listing,
                      const ImportSource& source, bool replaceUnencodable) {
    ImportPlan plan;
    std::vector<ImportPlan::Entry> planned;
    std::vector<QByteArray> plannedBytes;
    for (const ImportEntry& entry : source.entries) {
        QString title = entry.title;
        QString body = entry.body;
        // A title is one line; anything after a break in it opens the body.
        const qsizetype lineEnd = title.indexOf(u'\n');
        // Title "A\nB" with body "C" becomes title "A" and body "B\nC". This comes before
        // encoding, so the bytes compared later have the title on one line.
        if (lineEnd >= 0) {
            body = title.mid(lineEnd + 1) + (body.isEmpty() ? QString() : u'\n' + body);
            title.truncate(lineEnd);
        }
        const Cp932Encoded titleBytes = EncodeCp932(title);
        const Cp932Encoded bodyBytes = EncodeCp932(body);
        if (!titleBytes.Ok() || !bodyBytes.Ok()) {
            // One set for title and body together; both are scanned with it, and both add to the
            // same list of places.
            QSet<char32_t> missing;
            for (const uint c : (titleBytes.unencodable + bodyBytes.unencodable).toUcs4()) {
                missing.insert(c);
            }
            QStringList places;
            NoteUnencodable(entry, true, title, missing, replaceUnencodable, places, plan.replaced);
            NoteUnencodable(entry, false, body, missing, replaceUnencodable, places, plan.replaced);
            if (!replaceUnencodable) {
                constexpr qsizetype kPlacesNamed = 5;
                QString what =
                    QStringLiteral("日記の文字コード (Shift_JIS) で保存できない文字があります: ") +
                    places.mid(0, kPlacesNamed).join(QStringLiteral("、"));
                // With eight places, five are named and the rest appear as ほか 3 か所.
                if (places.size() > kPlacesNamed) {
                    what += QStringLiteral("、ほか %1 か所").arg(places.size() - kPlacesNamed);
                }
                plan.refused.push_back({entry.where, what});
                continue;
            }
        }
        // Built as title, CR LF, body, CR LF, because the comparison below is byte for byte; any
        // difference in line ends would make an entry already imported look new. With replacement
        // on, the 〓 is already in the text, so a repeated import matches as well.
        const QString fileBody = EntryBodyFromText(body);
        planned.push_back({entry.when, title, fileBody});
        plannedBytes.push_back(
            EncodeCp932(title + QStringLiteral("\r\n") + fileBody + QStringLiteral("\r\n")).bytes);
    }

    // What the diary holds on the days concerned: each text counted as
    // often as it is there.
    QSet<QString> days;
    for (const ImportPlan::Entry& entry : planned) {
        days.insert(DayOf(entry.when));
    }
    QHash<QString, QHash<QByteArray, int>> present;
    // Only files of days that have a planned entry are read, not the whole diary.
    for (const QString& name : listing) {
        const QString day = name.left(8);
        if (days.contains(day)) {
            ++present[day][store.ReadEntryBytes(name)];
        }
    }

    // Indexes are sorted rather than entries, so planned[i] and plannedBytes[i] stay a pair. The
    // stable sort keeps the source's order among entries with the same time.
    std::vector<size_t> order(planned.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&planned](size_t a, size_t b) { return planned[a].when < planned[b].when; });
    for (const size_t i : order) {
        // Each match uses up one copy: with three equal texts in the source and one in the diary,
        // the first is counted as there and two are added. The time within the day plays no part.
        // A text not found starts at 0.
        int& there = present[DayOf(planned[i].when)][plannedBytes[i]];
        if (there > 0) {
            --there;
            ++plan.alreadyThere;
        } else {
            plan.toAdd.push_back(planned[i]);
        }
    }
    return plan;
}
