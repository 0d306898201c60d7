#include "cli/import_plan.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "cli/import_clock.h"
#include "diary/files/entry_file.h"
#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"
#include "diary/text/cp932.h"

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

// The day of a name of another form that begins with one (yyyymmdd...).
std::optional<qint64> NameDay(const QString& name) {
    const std::optional<QDate> day = EntryNameDay(name);
    return day ? std::optional<qint64>(WallDay(*WallSeconds(*day, QTime(0, 0)))) : std::nullopt;
}

// One entry of the source as its file would hold it.
struct Pending {
    qint64 at = 0;    // its own time, settled on the local clock
    qint64 when = 0;  // its own time as the source gives it
    QByteArray bytes;
    QString where;
    QStringList pictures;
};

// An entry file of the diary that may hold one of the source's entries.
struct Candidate {
    QString name;
    std::optional<qint64> at;  // the time its name holds, for names of the program's own form
    qint64 day = 0;
};

// The source's entries as entry files' bytes, with their times; entries
// that cannot be taken are refused on the way.
std::vector<Pending> Prepare(const ImportSource& source, bool replaceUnencodable,
                             ImportPlan& plan) {
    std::vector<Pending> pending;
    for (const ImportEntry& entry : source.entries) {
        QByteArray bytes;
        if (entry.fileBytes) {
            bytes = *entry.fileBytes;
        } else {
            QString title = entry.title;
            QString body = entry.body;
            // A title is one line; anything after a break in it opens the body.
            const qsizetype lineEnd = title.indexOf(u'\n');
            if (lineEnd >= 0) {
                body = title.mid(lineEnd + 1) + (body.isEmpty() ? QString() : u'\n' + body);
                title.truncate(lineEnd);
            }
            const Cp932Encoded titleBytes = EncodeCp932(title);
            const Cp932Encoded bodyBytes = EncodeCp932(body);
            if (!titleBytes.Ok() || !bodyBytes.Ok()) {
                QSet<char32_t> missing;
                for (const uint c : (titleBytes.unencodable + bodyBytes.unencodable).toUcs4()) {
                    missing.insert(c);
                }
                QStringList places;
                NoteUnencodable(entry, true, title, missing, replaceUnencodable, places,
                                plan.replaced);
                NoteUnencodable(entry, false, body, missing, replaceUnencodable, places,
                                plan.replaced);
                if (!replaceUnencodable) {
                    constexpr qsizetype kPlacesNamed = 5;
                    QString what =
                        QStringLiteral(
                            "日記の文字コード (Shift_JIS) で保存できない文字があります: ") +
                        places.mid(0, kPlacesNamed).join(QStringLiteral("、"));
                    if (places.size() > kPlacesNamed) {
                        what += QStringLiteral("、ほか %1 か所").arg(places.size() - kPlacesNamed);
                    }
                    plan.refused.push_back({entry.where, what});
                    continue;
                }
            }
            // An entry of its title line alone stays so.
            const bool bodyless = entry.bodyless && lineEnd < 0;
            bytes = EncodeCp932(
                        title + QStringLiteral("\r\n") +
                        (bodyless ? QString() : EntryBodyFromText(body) + QStringLiteral("\r\n")))
                        .bytes;
        }
        // Larger files are read only in part, and could not be known again.
        if (!EntrySizeFits(bytes.size())) {
            plan.refused.push_back(
                {entry.where, QStringLiteral("日記にするには大きすぎます（上限 %1）")
                                  .arg(SizeLimitText(kEntrySizeLimit))});
            continue;
        }
        const std::optional<qint64> at =
            entry.when < FirstNameSeconds() || entry.when > LastNameSeconds()
                ? std::nullopt
                : SettleLocal(entry.when);
        if (!at || *at > LastNameSeconds()) {
            plan.refused.push_back(
                {entry.where,
                 QStringLiteral("日付が日記の名前にできる範囲（0001/01/01〜9999/12/31）の外です")});
            continue;
        }
        pending.push_back({*at, entry.when, std::move(bytes), entry.where, entry.pictures});
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.at < b.at; });
    return pending;
}

}  // namespace

ImportPlan PlanImport(const EntryStore& store, const QStringList& listing,
                      const ImportSource& source, bool replaceUnencodable) {
    ImportPlan plan;
    std::vector<Pending> pending = Prepare(source, replaceUnencodable, plan);

    // The names taken, read once, and the entry files that may hold one of
    // the entries: those on an entry's day or in the hour from its time.
    std::unordered_set<qint64> taken;
    std::unordered_set<qint64> days;
    for (const Pending& p : pending) {
        days.insert(WallDay(p.at));
    }
    std::vector<Candidate> candidates;
    for (const QString& name : listing) {
        const std::optional<qint64> at = EntryNameSeconds(name);
        if (at) {
            taken.insert(*at);
        }
        const std::optional<qint64> day = at ? std::optional<qint64>(WallDay(*at)) : NameDay(name);
        if (!day) {
            continue;
        }
        bool near = false;
        if (at) {
            const auto after =
                std::upper_bound(pending.begin(), pending.end(), *at,
                                 [](qint64 value, const Pending& p) { return value < p.at; });
            near = after != pending.begin() && *at - std::prev(after)->at < kImportSecondsAhead;
        }
        if (near || days.count(*day) > 0) {
            candidates.push_back({name, at, *day});
        }
    }
    std::unordered_map<size_t, std::vector<size_t>> byHash;
    for (size_t i = 0; i < candidates.size(); ++i) {
        byHash[qHash(store.ReadEntryBytes(candidates[i].name))].push_back(i);
    }

    // Each entry is matched with the first file that holds its bytes where
    // a first import would have put it, else with one on its day.
    std::vector<bool> matched(candidates.size(), false);
    std::vector<size_t> missing;
    for (size_t k = 0; k < pending.size(); ++k) {
        const Pending& p = pending[k];
        const auto found = byHash.find(qHash(p.bytes));
        std::optional<size_t> match;
        if (found != byHash.end()) {
            auto holds = [&](size_t i) {
                return !matched[i] && store.ReadEntryBytes(candidates[i].name) == p.bytes;
            };
            for (const size_t i : found->second) {
                const Candidate& c = candidates[i];
                if (c.at && *c.at >= p.at && *c.at - p.at < kImportSecondsAhead && holds(i)) {
                    match = i;
                    break;
                }
            }
            for (auto it = found->second.begin(); !match && it != found->second.end(); ++it) {
                if (candidates[*it].day == WallDay(p.at) && holds(*it)) {
                    match = *it;
                }
            }
        }
        if (match) {
            matched[*match] = true;
            ++plan.alreadyThere;
        } else {
            missing.push_back(k);
        }
    }

    // The rest take the first free second from their own time on. Taken
    // seconds, the seconds a clock change skips and those given to earlier
    // entries are passed over; since entries come in time order, each looks
    // on from where the one before it stopped, so no second is looked at
    // twice.
    qint64 lastTaken = FirstNameSeconds() - 1;
    for (const size_t k : missing) {
        Pending& p = pending[k];
        const qint64 last = std::min(p.at + kImportSecondsAhead - 1, LastNameSeconds());
        qint64 at = std::max(p.at, lastTaken + 1);
        while (at <= last && (taken.count(at) > 0 || SettleLocal(at) != at)) {
            ++at;
        }
        if (at > last) {
            plan.refused.push_back(
                {p.where,
                 last == LastNameSeconds()
                     ? QStringLiteral("9999/12/31 23:59:59 より後の名前は付けられず、"
                                      "それまでの名前はすべて使われています")
                     : QStringLiteral("この時刻から 1 時間分の日記の名前がすべて使われています")});
            lastTaken = std::max(lastTaken, last);
            continue;
        }
        if (p.at != p.when) {
            plan.moved.push_back({p.where, p.when, p.at});
        }
        plan.toAdd.push_back({at, last, std::move(p.bytes), p.where, p.pictures});
        lastTaken = at;
    }
    return plan;
}
