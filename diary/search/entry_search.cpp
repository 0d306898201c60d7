#include "diary/search/entry_search.h"

#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QChar>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QLatin1String>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "diary/files/entry_file.h"
#include "diary/files/file_stamp.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/entry_list.h"
#include "diary/listing/folder_listing.h"
#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_tags.h"
#include "diary/text/line_reader.h"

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
// From this many entries on, files are sifted by their bytes before they
// are decoded; fewer are decoded without the sieve, whose table would cost
// more than decoding them.
constexpr qsizetype kSieveFrom = 64;
// Each reader reads files into a buffer of its own, of this size; a file
// that fills it is read again as the store reads it.
constexpr qsizetype kReadBuffer = 64 * 1024;

// For every character, the CP932 characters whose search form can hold it.
// Most CP932 characters (kanji, kana, marks) have no case and no
// decomposition: their only form is themselves, and they are held as a
// character beside its code. The few hundred others (Latin and full-width
// letters, half-width kana, Greek, Cyrillic, squared and circled signs)
// keep every character of their forms. Codes are one byte below 0x100, a
// lead and a trail byte above.
class Cp932Preimages {
  public:
    static const Cp932Preimages& Get() {
        static const Cp932Preimages table;
        return table;
    }
    // The byte sequences of those characters, in code order; empty when
    // there are none.
    std::vector<QByteArray> Of(char32_t c) const {
        std::vector<quint16> numbers;
        for (const Plain& plain : plain_) {
            if (plain.c == c) {
                numbers.push_back(plain.number);
            }
        }
        for (const Composite& composite : composite_) {
            if (composite.forms.find(c) != std::u32string::npos) {
                numbers.push_back(composite.number);
            }
        }
        std::sort(numbers.begin(), numbers.end());
        std::vector<QByteArray> codes;
        codes.reserve(numbers.size());
        for (const quint16 number : numbers) {
            const char bytes[] = {char(number >> 8), char(number & 0xFF)};
            codes.push_back(number < 0x100 ? QByteArray(1, bytes[1]) : QByteArray(bytes, 2));
        }
        return codes;
    }

  private:
    struct Plain {
        char16_t c;
        quint16 number;
    };
    struct Composite {
        quint16 number;
        std::u32string forms;  // each character of its forms, once
    };

    Cp932Preimages() {
        plain_.reserve(8192);
        for (int b = 0; b < 0x100; ++b) {
            const char code = char(b);
            const QString x = DecodeCp932(QByteArrayView(&code, 1));
            Add(quint16(b), x.constData(), x.size());
        }
        // The two-byte codes are decoded in one pass, each followed by a line
        // feed: no trail byte is one, and CP932 keeps no state from one
        // character to the next, so each code decodes as it does alone (an
        // invalid one to U+FFFD, with its trail byte when that is ASCII).
        constexpr int kLeads = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
        constexpr int kTrails = 0xFC - 0x40 + 1 - 1;  // without 0x7F
        std::vector<char> all;
        all.reserve(size_t(3) * kLeads * kTrails);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) {
                continue;
            }
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail != 0x7F) {
                    all.insert(all.end(), {char(lead), char(trail), '\n'});
                }
            }
        }
        const QString decoded = DecodeCp932(QByteArrayView(all.data(), qsizetype(all.size())));
        const QChar* at = decoded.constData();
        const QChar* const end = at + decoded.size();
        for (size_t i = 0; i < all.size() && at < end; i += 3) {
            const QChar* const lineEnd = std::find(at, end, QChar(u'\n'));
            Add(quint16(uchar(all[i]) << 8 | uchar(all[i + 1])), at, lineEnd - at);
            at = lineEnd + 1;
        }
    }

    // The forms of one character alone: itself when it has no
    // decomposition, otherwise as normalization gives them.
    static QString Normalized(const QString& x, QString::NormalizationForm form) {
        if (x.size() == 1 && QChar::decompositionTag(x.at(0).unicode()) == QChar::NoDecomposition) {
            return x;
        }
        return x.normalized(form);
    }

    void Add(quint16 number, const QChar* x, qsizetype size) {
        if (size != 1 || *x == QChar::ReplacementCharacter) {
            return;
        }
        const char16_t u = x->unicode();
        const bool cased = QChar::toCaseFolded(u) != u || QChar::isLower(u) || QChar::isUpper(u) ||
                           QChar::isTitleCase(u);
        if (!cased && QChar::decompositionTag(u) == QChar::NoDecomposition) {
            plain_.push_back({u, number});
            return;
        }
        // Every form a character can take in a decoded, normalized and
        // folded text, and the pieces of its compatibility decomposition,
        // which may stand alone once their neighbours have composed.
        const QString one(x, 1);
        const QString folded = one.toCaseFolded();
        const QString kd = Normalized(one, QString::NormalizationForm_KD);
        const QString kc = Normalized(one, QString::NormalizationForm_KC);
        // Without case the folded forms are the same two.
        const bool same = folded == one;
        const QString forms[] = {
            kd.toCaseFolded(),
            kc.toCaseFolded(),
            same ? kd : Normalized(folded, QString::NormalizationForm_KD),
            same ? kc : Normalized(folded, QString::NormalizationForm_KC),
        };
        Composite composite{number, {}};
        for (const QString& form : forms) {
            for (const char32_t c : QStringView(form).toUcs4()) {
                if (composite.forms.find(c) == std::u32string::npos) {
                    composite.forms.push_back(c);
                }
            }
        }
        composite_.push_back(std::move(composite));
    }

    std::vector<Plain> plain_;
    std::vector<Composite> composite_;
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
    // Every form starts with the year's four digits and has six characters
    // at least; most search texts are passed over before the expressions
    // are even made.
    if (text.size() < 6 || !std::all_of(text.cbegin(), text.cbegin() + 4,
                                        [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return {};
    }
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
    if (!needle_.isEmpty()) {
        namePrefix_ = NamePrefixOf(needle_);
    }
}

const EntryMatcher::Sieve& EntryMatcher::GetSieve() const {
    std::call_once(sieveMade_, [this] { sieve_ = MakeSieve(needle_, tags_); });
    return sieve_;
}

EntryMatcher::Sieve EntryMatcher::MakeSieve(const QString& needle, const QStringList& tags) {
    Sieve sieve;
    if (needle.isEmpty() && tags.isEmpty()) {
        return sieve;
    }
    const Cp932Preimages& table = Cp932Preimages::Get();
    const QList<uint> chars = needle.toUcs4();

    // A run of the needle's characters that each come from one code only,
    // the character itself, with nothing that composes or reorders: where
    // the search form holds them side by side the file holds their codes
    // side by side, one run of bytes.
    QByteArray run;
    QByteArray current;
    for (const char32_t c : chars) {
        std::vector<QByteArray> codes;
        const bool lone = c != QChar::ReplacementCharacter &&
                          QChar::decompositionTag(c) == QChar::NoDecomposition &&
                          QChar::combiningClass(c) == 0 && (codes = table.Of(c)).size() == 1 &&
                          DecodeCp932(codes.front()) == QString::fromUcs4(&c, 1);
        if (lone) {
            current += codes.front();
        } else {
            current.clear();
        }
        if (current.size() > run.size()) {
            run = current;
        }
    }
    // A single character's code is no better than its anchor.
    if (run.size() > 2) {
        sieve.run = run;
        // Tags may stand on any line: with them the whole text is decoded.
        sieve.linesAlone = tags.isEmpty() && !needle.contains(u'\r') && !needle.contains(u'\n');
    }

    // An anchor is a character of the needle that no composition of its
    // neighbours can make: it stands in a matching entry's search form only
    // if the file holds one of the characters that give it. Of those, the
    // ones given by the fewest characters, and not by ASCII bytes (which
    // stand in every second byte of Japanese text), sift best.
    struct Candidate {
        bool ascii;
        char32_t c;
        std::vector<QByteArray> codes;
    };
    std::vector<Candidate> candidates;
    // A tag's characters stand in the entries that carry it, as the needle's do.
    for (const char32_t c : (needle + tags.join(QString())).toUcs4()) {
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
            sieve.neverInFile = true;
            return sieve;
        }
        candidates.push_back({c < 0x80, c, std::move(codes)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         return a.ascii != b.ascii ? !a.ascii : a.codes.size() < b.codes.size();
                     });
    for (Candidate& candidate : candidates) {
        if (sieve.anchors.size() == kAnchorCount) {
            break;
        }
        sieve.anchors.push_back(std::move(candidate.codes));
    }
    return sieve;
}

bool EntryMatcher::MatchesName(QStringView name) const {
    return tags_.isEmpty() && !namePrefix_.isEmpty() && name.startsWith(namePrefix_);
}

bool EntryMatcher::NeverInFile() const {
    return !IsEmpty() && GetSieve().neverInFile;
}

bool EntryMatcher::MatchesFile(QByteArrayView bytes) const {
    if (IsEmpty()) {
        return true;
    }
    const Sieve& sieve = GetSieve();
    if (sieve.neverInFile) {
        return false;
    }
    if (!sieve.run.isEmpty() && !HoldsBytes(bytes, sieve.run)) {
        return false;
    }
    if (sieve.linesAlone) {
        return MatchesLinesHoldingRun(bytes, sieve.run);
    }
    for (const std::vector<QByteArray>& anchor : sieve.anchors) {
        const bool held =
            std::any_of(anchor.begin(), anchor.end(),
                        [bytes](const QByteArray& code) { return HoldsBytes(bytes, code); });
        if (!held) {
            return false;
        }
    }
    return MatchesDecoded(bytes);
}

bool EntryMatcher::MatchesLinesHoldingRun(QByteArrayView bytes, const QByteArray& run) const {
    // Line ends stand alone in every form: a text's search form is its
    // lines' forms between the same line ends, CR and LF bytes are never
    // part of a two-byte character, and a needle without them stands within
    // one line, a line whose bytes hold the run. Only those lines are
    // decoded, each once.
    auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* from = begin;
    while (end - from >= run.size()) {
        const void* const hit =
            memmem(from, size_t(end - from), run.constData(), size_t(run.size()));
        if (hit == nullptr) {
            return false;
        }
        const char* const at = static_cast<const char*>(hit);
        const char* lineStart = at;
        while (lineStart > begin && !isBreak(lineStart[-1])) {
            --lineStart;
        }
        const char* const lineEnd = std::find_if(at + run.size(), end, isBreak);
        if (MatchesDecoded(QByteArrayView(lineStart, lineEnd - lineStart))) {
            return true;
        }
        from = lineEnd;
    }
    return false;
}

bool EntryMatcher::MatchesDecoded(QByteArrayView bytes) const {
    if (IsEmpty()) {
        return true;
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
    if (store.Encrypted()) {
        source.diskSuffix = kSealedSuffix;
        source.sealing = store.Sealing();
    }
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
    QStringList titles;  // of the entries found, when asked for
    std::vector<PartlySearchedEntry> partly;
    std::vector<UnopenedEntry> unopened;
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

// The title ReadEntryTitleAt reads from a file, taken from the bytes of the
// whole file (or of as much as the store reads): line 1, looked for in the
// first kTitleReadLimit bytes and cut there on a whole character.
QString TitleOfBytes(QByteArrayView bytes) {
    const QByteArrayView head = bytes.first(std::min(bytes.size(), kTitleReadLimit));
    QByteArrayView line = FirstLine(head);
    if (line.size() == head.size() && bytes.size() > head.size()) {
        line = head.first(Cp932CompletePrefix(head));
    }
    return DecodeCp932(line);
}

// What one reader keeps from entry to entry.
struct Scratch {
    std::vector<char> buffer = std::vector<char>(size_t(kReadBuffer));
    QByteArray file;
};

class Search {
  public:
    Search(const SearchSource& source, const EntryMatcher& matcher, const SearchOptions& options)
        : source_(source),
          matcher_(matcher),
          options_(options),
          count_(source.names.size()),
          sieved_(count_ >= kSieveFrom),
          dir_(open(source.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

    // Looks at the entries of block until stopped() says so; gives whether
    // every entry was looked at.
    template <typename Stopped>
    bool Work(Block& block, Scratch& scratch, const Stopped& stopped) const {
        for (qsizetype i = block.begin; i < block.end; ++i) {
            if (stopped()) {
                return false;
            }
            Look(count_ - 1 - i, i, block, scratch);
        }
        return true;
    }

    SearchRun Run(const Block& block) const {
        SearchRun run;
        run.names.reserve(qsizetype(block.found.size()));
        for (const qsizetype i : block.found) {
            run.names.append(source_.names.at(count_ - 1 - i));
        }
        run.titles = block.titles;
        return run;
    }

    qsizetype Count() const { return count_; }

  private:
    // Looks at the entry at position (oldest first), the i-th newest.
    void Look(qsizetype position, qsizetype i, Block& block, Scratch& scratch) const {
        const QString& name = source_.names.at(position);
        const bool named = matcher_.IsEmpty() || matcher_.MatchesName(name);
        const bool never = !named && sieved_ && matcher_.NeverInFile();
        if (never && !options_.notePartlySearched) {
            return;
        }
        if (!FileOf(name, scratch.file)) {
            if (named) {
                Found(i, QString(), block);
            }
            return;
        }
        const char* const file = scratch.file.constData();
        if (source_.sealing.sealed) {
            // Decrypted in memory only, whole.
            const OpenedEntry opened =
                OpenEntryFile(dir_.Get(), file, kEntryReadLimit, ReadUntil::Limit, source_.sealing);
            if (!opened.Ok() && opened.stamp.Valid()) {
                block.unopened.push_back(
                    {name, opened.tooLarge ? CryptoError::None : opened.error});
            }
            if (named || (opened.Ok() && !never && Matches(opened.bytes))) {
                Found(i, options_.titles ? TitleOfBytes(opened.bytes) : QString(), block);
            }
            return;
        }
        if (named) {
            Found(i, options_.titles ? ReadEntryTitleAt(dir_.Get(), file) : QString(), block);
            return;
        }
        if (never) {
            NotePartly(name, StampEntryFile(dir_.Get(), file), block);
            return;
        }
        const UniqueFd fd(openat(dir_.Get(), file, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd.Valid()) {
            if (options_.notePartlySearched) {
                NotePartly(name, StampEntryFile(dir_.Get(), file), block);
            }
            return;
        }
        const qsizetype used = ReadInto(fd.Get(), scratch.buffer);
        if (used == qsizetype(scratch.buffer.size())) {
            // A large file, or none of the regular kind (a device reads on
            // and on): read as the store reads it.
            EntryStamp stamp;
            const QByteArray bytes =
                ReadEntryFile(dir_.Get(), file, kEntryReadLimit, ReadUntil::Limit,
                              options_.notePartlySearched ? &stamp : nullptr);
            if (!Matches(bytes)) {
                NotePartly(name, stamp, block);
            } else {
                Found(i, options_.titles ? TitleOfBytes(bytes) : QString(), block);
            }
            return;
        }
        // Read to its end within the buffer: no larger than the store reads.
        const QByteArrayView bytes(scratch.buffer.data(), used);
        if (!Matches(bytes)) {
            return;
        }
        // Only a regular file's bytes count (a FIFO's are someone else's).
        // Taken only for a match: bytes that do not match count no more than
        // none would.
        struct stat st {};
        if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return;
        }
        Found(i, options_.titles ? TitleOfBytes(bytes) : QString(), block);
    }

    bool Matches(QByteArrayView bytes) const {
        return sieved_ ? matcher_.MatchesFile(bytes) : matcher_.MatchesDecoded(bytes);
    }

    void Found(qsizetype i, const QString& title, Block& block) const {
        block.found.push_back(i);
        if (options_.titles) {
            block.titles.append(title);
        }
    }

    // The entry's file name relative to the folder into file; false when it
    // cannot be opened there.
    bool FileOf(const QString& name, QByteArray& file) const {
        if (!dir_.Valid()) {
            return false;
        }
        const auto raw = source_.rawByName.constFind(name);
        if (raw != source_.rawByName.cend()) {
            file = raw.value();
        } else if (std::all_of(name.cbegin(), name.cend(),
                               [](QChar c) { return c.unicode() < 0x80; })) {
            // The usual name, in ASCII: its bytes are its characters, written
            // into the buffer the reader keeps.
            file.resize(name.size());
            std::transform(name.cbegin(), name.cend(), file.begin(),
                           [](QChar c) { return char(c.unicode()); });
        } else {
            file = QFile::encodeName(name);
        }
        if (raw == source_.rawByName.cend()) {
            file += source_.diskSuffix;
        }
        // A name that leads out of the folder is no file of it.
        return !file.isEmpty() && !file.contains('/');
    }

    // Reads fd into buffer until its end or until the buffer is full; gives
    // the bytes read (what was read before an error is kept).
    static qsizetype ReadInto(int fd, std::vector<char>& buffer) {
        size_t used = 0;
        while (used < buffer.size()) {
            const ssize_t n = read(fd, buffer.data() + used, buffer.size() - used);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            used += size_t(n);
        }
        return qsizetype(used);
    }

    static void NotePartly(const QString& name, const EntryStamp& stamp, Block& block) {
        if (stamp.Valid() && !EntrySizeFits(qsizetype(stamp.size))) {
            block.partly.push_back({name, stamp.size});
        }
    }

    const SearchSource& source_;
    const EntryMatcher& matcher_;
    const SearchOptions& options_;
    const qsizetype count_;
    const bool sieved_;  // the matcher's sieve pays for itself
    const UniqueFd dir_;
};

}  // namespace

SearchOutcome SearchEntries(const SearchSource& source, const EntryMatcher& matcher,
                            std::stop_token stop,
                            const std::function<void(const SearchRun& run)>& found,
                            const SearchOptions& options) {
    SearchOutcome outcome;
    const Search search(source, matcher, options);
    std::vector<Block> blocks = MakeBlocks(search.Count());
    auto deliver = [&](const Block& block) {
        outcome.partlySearched.insert(outcome.partlySearched.end(), block.partly.begin(),
                                      block.partly.end());
        outcome.unopened.insert(outcome.unopened.end(), block.unopened.begin(),
                                block.unopened.end());
        if (!block.found.empty()) {
            outcome.matches += qsizetype(block.found.size());
            found(search.Run(block));
        }
    };

    int helpers = options.threads > 0 ? options.threads : UsableCores();
    helpers = int(std::min<size_t>(size_t(helpers), blocks.size()));

    std::mutex mutex;
    std::condition_variable_any ready;
    std::atomic<size_t> next{0};
    std::vector<std::jthread> pool;
    if (helpers > 1) {
        auto helper = [&](std::stop_token own) {
            auto stopped = [&] { return own.stop_requested() || stop.stop_requested(); };
            Scratch scratch;
            for (size_t b = next.fetch_add(1); b < blocks.size(); b = next.fetch_add(1)) {
                const bool whole = search.Work(blocks[b], scratch, stopped);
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
        Scratch scratch;
        for (Block& block : blocks) {
            if (!search.Work(block, scratch, [&] { return stop.stop_requested(); })) {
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

SearchOutcome SearchEntries(const SearchSource& source, const EntryMatcher& matcher,
                            std::stop_token stop,
                            const std::function<void(const QStringList& names)>& found,
                            int threads) {
    return SearchEntries(
        source, matcher, std::move(stop), [&found](const SearchRun& run) { found(run.names); },
        SearchOptions{.threads = threads});
}
