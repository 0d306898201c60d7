#include "diary/search/entry_search.h"

#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>
#include <QChar>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QLatin1String>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "diary/files/entry_file.h"
#include "diary/files/unique_fd.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_tags.h"

namespace {

// How many characters of the needle are looked for as bytes before an entry
// is decoded; each one more costs a pass over the file's bytes.
constexpr size_t kAnchorCount = 2;
// Entries are looked at in blocks, newest first. The blocks of the newest
// entries are small, so that the helpers share them and the first screenful
// of matches comes early; later ones are larger, to cost less handing over.
constexpr qsizetype kSmallBlock = 32;
constexpr qsizetype kSmallBlocksUntil = 2048;
constexpr qsizetype kLargeBlock = 256;

// For every character, the CP932 characters whose search form can hold it.
// Held flat, as pairs of a character and a code (one byte below 0x100, a
// lead and a trail byte above), sorted by character and then code: one
// allocation for the whole table, made and freed in no time.
class Cp932Preimages {
  public:
    static const Cp932Preimages& Get() {
        static const Cp932Preimages table;
        return table;
    }
    // The byte sequences of those characters, in code order; empty when
    // there are none.
    std::vector<QByteArray> Of(char32_t c) const {
        const auto [from, to] =
            std::equal_range(byChar_.begin(), byChar_.end(), Pair{c, 0},
                             [](const Pair& a, const Pair& b) { return a.first < b.first; });
        std::vector<QByteArray> codes;
        codes.reserve(size_t(to - from));
        for (auto it = from; it != to; ++it) {
            const char bytes[] = {char(it->second >> 8), char(it->second & 0xFF)};
            codes.push_back(it->second < 0x100 ? QByteArray(1, bytes[1]) : QByteArray(bytes, 2));
        }
        return codes;
    }

  private:
    using Pair = std::pair<char32_t, quint16>;

    Cp932Preimages() {
        byChar_.reserve(8192);
        for (int b = 0; b < 0x100; ++b) {
            const char code = char(b);
            Add(quint16(b), QByteArrayView(&code, 1));
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) {
                continue;
            }
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail != 0x7F) {
                    const char code[] = {char(lead), char(trail)};
                    Add(quint16(lead << 8 | trail), QByteArrayView(code, 2));
                }
            }
        }
        // Codes were added in rising order: a stable sort keeps that order
        // among the codes of one character.
        std::stable_sort(byChar_.begin(), byChar_.end(),
                         [](const Pair& a, const Pair& b) { return a.first < b.first; });
    }

    void Add(quint16 number, QByteArrayView code) {
        const QString x = DecodeCp932(code);
        if (x.size() != 1 || x.at(0) == QChar::ReplacementCharacter) {
            return;
        }
        // Most characters (kanji, kana, marks) have no case and no
        // decomposition: their only form is themselves, and the four
        // normalisations below, which cost most of the table, are passed over.
        const char16_t u = x.at(0).unicode();
        if (QChar::decompositionTag(u) == QChar::NoDecomposition && !QChar::isLower(u) &&
            !QChar::isUpper(u) && !QChar::isTitleCase(u) && QChar::toCaseFolded(u) == u) {
            byChar_.emplace_back(u, number);
            return;
        }
        // Every form a character can take in a decoded, normalized and
        // folded text, and the pieces of its compatibility decomposition,
        // which may stand alone once their neighbours have composed.
        const QString folded = x.toCaseFolded();
        const QString forms[] = {
            x.normalized(QString::NormalizationForm_KD).toCaseFolded(),
            x.normalized(QString::NormalizationForm_KC).toCaseFolded(),
            folded.normalized(QString::NormalizationForm_KD),
            folded.normalized(QString::NormalizationForm_KC),
        };
        QSet<char32_t> seen;
        for (const QString& form : forms) {
            for (const char32_t c : form.toUcs4()) {
                if (!seen.contains(c)) {
                    seen.insert(c);
                    byChar_.emplace_back(c, number);
                }
            }
        }
    }

    std::vector<Pair> byChar_;
};

bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

bool HoldsBytes(QByteArrayView bytes, const QByteArray& code) {
    if (bytes.size() < code.size()) {
        return false;  // also keeps an empty view's null data from memchr
    }
    if (code.size() == 1) {
        return memchr(bytes.data(), code.at(0), size_t(bytes.size())) != nullptr;
    }
    return memmem(bytes.data(), size_t(bytes.size()), code.constData(), size_t(code.size())) !=
           nullptr;
}

// "yyyymm" or "yyyymmdd" for a text in search form that names a month or a
// day; empty otherwise.
QString NamePrefixOf(const QString& text) {
    static const QRegularExpression month(
        QStringLiteral(R"(^([0-9]{4})(?:[/\-.]([0-9]{1,2})|([0-9]{2})|年([0-9]{1,2})月)$)"));
    static const QRegularExpression day(
        QStringLiteral(R"(^([0-9]{4})(?:[/\-.]([0-9]{1,2})[/\-.]([0-9]{1,2})|([0-9]{2})([0-9]{2})|)"
                       R"(年([0-9]{1,2})月([0-9]{1,2})日)$)"));
    auto firstOf = [](const QRegularExpressionMatch& m, std::initializer_list<int> groups) {
        for (const int g : groups) {
            if (m.hasCaptured(g)) {
                return m.captured(g).toInt();
            }
        }
        return 0;
    };
    if (const QRegularExpressionMatch m = day.match(text); m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), firstOf(m, {2, 4, 6}), firstOf(m, {3, 5, 7}));
        return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
    }
    if (const QRegularExpressionMatch m = month.match(text); m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), firstOf(m, {2, 3, 4}), 1);
        return date.isValid() ? date.toString(QStringLiteral("yyyyMM")) : QString();
    }
    return {};
}

}  // namespace

// The processor cores this process may run on.
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

std::vector<QByteArray> Cp932CodesHolding(char32_t c) {
    return Cp932Preimages::Get().Of(c);
}

QString SearchForm(QStringView text) {
    return text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

EntryMatcher::EntryMatcher(const QString& text, const QStringList& tags) {
    const TagSearch split = SplitTagSearch(text);
    needle_ = SearchForm(split.text).trimmed();
    tags_ = split.tags;
    for (const QString& tag : tags) {
        if (!tag.isEmpty() && !tags_.contains(tag)) {
            tags_.append(tag);
        }
    }
    if (IsEmpty()) {
        return;
    }
    namePrefix_ = NamePrefixOf(needle_);

    // An anchor is a character of the needle that no composition of its
    // neighbours can make: it stands in a matching entry's search form only
    // if the file holds one of the characters that give it. Of those, the
    // ones given by the fewest characters, and not by ASCII bytes (which
    // stand in every second byte of Japanese text), sift best.
    const Cp932Preimages& table = Cp932Preimages::Get();
    struct Candidate {
        bool ascii;
        char32_t c;
        std::vector<QByteArray> codes;
    };
    std::vector<Candidate> candidates;
    // A tag's characters stand in the entries that carry it, as the needle's do.
    for (const char32_t c : (needle_ + tags_.join(QString())).toUcs4()) {
        if (c == QChar::ReplacementCharacter ||
            QChar::decompositionTag(c) != QChar::NoDecomposition) {
            continue;
        }
        const bool known = std::any_of(candidates.begin(), candidates.end(),
                                       [c](const Candidate& seen) { return seen.c == c; });
        if (known) {
            continue;
        }
        std::vector<QByteArray> codes = table.Of(c);
        if (codes.empty()) {
            neverInFile_ = true;
            return;
        }
        candidates.push_back({c < 0x80, c, std::move(codes)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return a.ascii != b.ascii ? !a.ascii : a.codes.size() < b.codes.size();
                     });
    for (Candidate& candidate : candidates) {
        if (anchors_.size() == kAnchorCount) {
            break;
        }
        anchors_.push_back(std::move(candidate.codes));
    }
}

bool EntryMatcher::MatchesName(QStringView name) const {
    return tags_.isEmpty() && !namePrefix_.isEmpty() && name.startsWith(namePrefix_);
}

bool EntryMatcher::MatchesFile(QByteArrayView bytes) const {
    if (IsEmpty()) {
        return true;
    }
    if (neverInFile_) {
        return false;
    }
    for (const std::vector<QByteArray>& anchor : anchors_) {
        const bool held =
            std::any_of(anchor.begin(), anchor.end(),
                        [bytes](const QByteArray& code) { return HoldsBytes(bytes, code); });
        if (!held) {
            return false;
        }
    }
    if (IsAscii(bytes) && tags_.isEmpty()) {
        // ASCII is its own normal form.
        return QLatin1String(bytes.data(), bytes.size()).indexOf(needle_, 0, Qt::CaseInsensitive) >=
               0;
    }
    return MatchesText(DecodeCp932(bytes));
}

bool EntryMatcher::MatchesText(QStringView text) const {
    // The tags are looked for as a step of their own, before the text.
    if (!CarriesTags(text, tags_)) {
        return false;
    }
    if (needle_.isEmpty()) {
        return true;
    }
    // Case folding is left to the comparison, which folds as SearchForm does.
    return text.toString()
               .normalized(QString::NormalizationForm_KC)
               .indexOf(needle_, 0, Qt::CaseInsensitive) >= 0;
}

SearchSource SearchSourceOf(const EntryStore& store, const QStringList& listing) {
    SearchSource source;
    source.folder = QFile::encodeName(store.FolderPrefix());
    source.names = listing;
    // The store lists a name that is not valid UTF-8 with U+FFFD or lone
    // surrogates for its bad bytes; only such names need the store to find
    // their files.
    for (const QString& name : listing) {
        const bool plain = std::none_of(name.cbegin(), name.cend(), [](QChar c) {
            return c.isSurrogate() || c == QChar::ReplacementCharacter;
        });
        if (!plain) {
            const QByteArray path = store.LocalPath(name);
            if (path.startsWith(source.folder)) {
                source.rawByName.insert(name, path.sliced(source.folder.size()));
            }
        }
    }
    return source;
}

namespace {

struct Block {
    qsizetype begin = 0;  // positions newest first: 0 is the newest entry
    qsizetype end = 0;
    std::vector<qsizetype> found;
    bool finished = false;  // looked at, whole or in part
    bool whole = false;     // every entry of the block looked at
};

std::vector<Block> MakeBlocks(qsizetype count) {
    std::vector<Block> blocks;
    for (qsizetype at = 0; at < count;) {
        const qsizetype size = at < kSmallBlocksUntil ? kSmallBlock : kLargeBlock;
        Block block;
        block.begin = at;
        block.end = std::min(count, at + size);
        at = block.end;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

class Search {
  public:
    Search(const SearchSource& source, const EntryMatcher& matcher)
        : source_(source),
          matcher_(matcher),
          count_(source.names.size()),
          dir_(open(source.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

    // Looks at the entries of block until stopped() says so; gives whether
    // every entry was looked at.
    template <typename Stopped>
    bool Work(Block& block, const Stopped& stopped) const {
        for (qsizetype i = block.begin; i < block.end; ++i) {
            if (stopped()) {
                return false;
            }
            if (Matches(count_ - 1 - i)) {
                block.found.push_back(i);
            }
        }
        return true;
    }

    QStringList Names(const Block& block) const {
        QStringList names;
        names.reserve(qsizetype(block.found.size()));
        for (const qsizetype i : block.found) {
            names.append(source_.names.at(count_ - 1 - i));
        }
        return names;
    }

    qsizetype Count() const { return count_; }

  private:
    bool Matches(qsizetype position) const {
        if (matcher_.IsEmpty() || matcher_.MatchesName(source_.names.at(position))) {
            return true;
        }
        if (matcher_.NeverInFile()) {
            return false;
        }
        const QString& name = source_.names.at(position);
        const auto raw = source_.rawByName.constFind(name);
        const QByteArray file =
            raw == source_.rawByName.cend() ? QFile::encodeName(name) : raw.value();
        if (!dir_.Valid() || file.isEmpty() || file.contains('/')) {
            return false;
        }
        return matcher_.MatchesFile(
            ReadEntryFile(dir_.Get(), file.constData(), kEntryReadLimit, ReadUntil::Limit));
    }

    const SearchSource& source_;
    const EntryMatcher& matcher_;
    const qsizetype count_;
    const UniqueFd dir_;
};

}  // namespace

SearchOutcome SearchEntries(const SearchSource& source, const EntryMatcher& matcher,
                            std::stop_token stop,
                            const std::function<void(const QStringList& names)>& found,
                            int threads) {
    SearchOutcome outcome;
    const Search search(source, matcher);
    std::vector<Block> blocks = MakeBlocks(search.Count());
    auto deliver = [&](const Block& block) {
        if (!block.found.empty()) {
            outcome.matches += qsizetype(block.found.size());
            found(search.Names(block));
        }
    };

    int helpers = threads > 0 ? threads : UsableCores();
    helpers = int(std::min<size_t>(size_t(helpers), blocks.size()));

    std::mutex mutex;
    std::condition_variable_any ready;
    std::atomic<size_t> next{0};
    std::vector<std::jthread> pool;
    if (helpers > 1) {
        auto helper = [&](std::stop_token own) {
            auto stopped = [&] { return own.stop_requested() || stop.stop_requested(); };
            for (size_t b = next.fetch_add(1); b < blocks.size(); b = next.fetch_add(1)) {
                const bool whole = search.Work(blocks[b], stopped);
                {
                    const std::lock_guard lock(mutex);
                    blocks[b].finished = true;
                    blocks[b].whole = whole;
                }
                ready.notify_all();
                if (!whole) {
                    return;
                }
            }
        };
        try {
            for (int t = 0; t < helpers; ++t) {
                pool.emplace_back(helper);
            }
        } catch (const std::system_error&) {
            // No more threads to be had: those started do the work.
        }
    }

    if (pool.empty()) {
        for (Block& block : blocks) {
            if (!search.Work(block, [&] { return stop.stop_requested(); })) {
                outcome.cancelled = true;
                return outcome;
            }
            deliver(block);
        }
        return outcome;
    }
    for (const Block& block : blocks) {
        bool whole = false;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, stop, [&block] { return block.finished; });
            whole = block.finished && block.whole;
        }
        if (!whole || stop.stop_requested()) {
            outcome.cancelled = true;
            break;
        }
        deliver(block);
    }
    pool.clear();  // stops and joins the helpers before the blocks go
    return outcome;
}
