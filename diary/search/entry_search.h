#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

#include "diary/crypto/crypto_error.h"
#include "diary/listing/entry_opening.h"

class EntryStore;

// The form in which a search text and an entry's text are compared: NFKC
// (full-width Latin letters and digits become the usual ones, half-width
// katakana full-width ones) and then case folded.
QString SearchForm(QStringView text);

// The CP932 byte sequences, in code order, of the characters whose search
// form, or a piece of its compatibility decomposition, holds c; empty when
// none does. The table behind it (every CP932 character decoded in one go,
// the forms of the few hundred that have more than one) is made once per
// process, at the first call, in about a millisecond.
std::vector<QByteArray> Cp932CodesHolding(char32_t c);

// The processor cores this process may run on (its affinity), at least 1:
// how many readers a search or a command's stream starts at most.
int UsableCores();

// One search text, made ready to be matched against many entries. Any
// thread may use a matcher once it is made; matching does not change what
// it answers. The bytes' sieve (below) is made at its first use, on
// whichever thread comes first.
class EntryMatcher {
  public:
    // The tag words of text ("#散歩", SplitTagSearch) and the folded tags
    // given are tags a matching entry carries, every one; the rest of the
    // text is looked for as before.
    explicit EntryMatcher(const QString& text, const QStringList& tags = {});

    // Nothing to look for: the text was empty or only spaces, and no tags.
    bool IsEmpty() const { return needle_.isEmpty() && tags_.isEmpty(); }
    // The tags a matching entry carries, folded.
    const QStringList& Tags() const { return tags_; }
    // "yyyymm" or "yyyymmdd" when the text reads as a month (2003/05,
    // 2003-05, 200305, 2003年5月) or a day (2003/05/14, 2003-5-14, 20030514,
    // 2003年5月14日); empty otherwise.
    const QString& NamePrefix() const { return namePrefix_; }

    // Whether an entry of this file name belongs to the month or day the
    // text names. Never with tags, which only an entry's text can carry.
    bool MatchesName(QStringView name) const;
    // Whether the entry file's CP932 bytes (title and body) hold the text.
    // Most files that do not are told by their bytes alone, without being
    // decoded, through the sieve.
    bool MatchesFile(QByteArrayView bytes) const;
    // The same answer, from the decoded text alone: for a handful of files
    // cheaper than making the sieve (which needs the table of every CP932
    // character once per process, about a millisecond).
    bool MatchesDecoded(QByteArrayView bytes) const;
    // Whether the text holds the search text.
    bool MatchesText(QStringView text) const;
    // No entry file can hold the search text (CP932 has no character that
    // gives one of its characters): only names can match. Makes the sieve.
    bool NeverInFile() const;
    // Makes the sieve now, on the calling thread: for a caller that expects
    // many files and has other work meanwhile.
    void PrepareSieve() const { GetSieve(); }

  private:
    // Entry files whose bytes hold none of the CP932 forms of an anchor
    // character, or not the run, cannot match, and are passed over without
    // being decoded.
    struct Sieve {
        // The codes of needle characters that only their own single code
        // gives, side by side; empty when no such run is longer than one
        // two-byte code.
        QByteArray run;
        // The needle holds no line end: only the lines that hold the run
        // need be decoded.
        bool linesAlone = false;
        // Each inner list holds every byte sequence that could stand for
        // one character of the needle; empty when no such test is exact.
        std::vector<std::vector<QByteArray>> anchors;
        bool neverInFile = false;  // no CP932 text can hold the needle
    };
    // The anchors come from the needle and the tags alike; the run and its
    // lines from the needle alone.
    static Sieve MakeSieve(const QString& needle, const QStringList& tags);
    bool MatchesLinesHoldingRun(QByteArrayView bytes, const QByteArray& run) const;
    const Sieve& GetSieve() const;

    QString needle_;  // the text in search form, without surrounding spaces
    QString namePrefix_;
    QStringList tags_;  // folded, each once
    mutable std::once_flag sieveMade_;
    mutable Sieve sieve_;
};

// The entries a search looks through, taken from the store on the thread
// that owns it; the search itself then needs nothing more from the store.
struct SearchSource {
    QByteArray folder;  // the diary folder, as on disk
    QStringList names;  // listing names, ascending (oldest first)
    // The file names on disk of listed names that are not valid UTF-8; every
    // other name is its file's name in UTF-8.
    QHash<QString, QByteArray> rawByName;
    // An encrypted diary's: every other name's file is its UTF-8 name +
    // diskSuffix (".gpg"), read through sealing.
    QByteArray diskSuffix;
    EntrySealing sealing;
};
SearchSource SearchSourceOf(const EntryStore& store, const QStringList& listing);

// An entry the search could look through in part only: its file is larger
// than the store reads (size bytes), and the part read holds no match.
struct PartlySearchedEntry {
    QString name;
    qint64 size = 0;
};

// An encrypted entry that could not be opened, and why.
struct UnopenedEntry {
    QString name;
    CryptoError error = CryptoError::None;  // None: too large to be read
};

struct SearchOutcome {
    bool cancelled = false;
    qsizetype matches = 0;  // entries delivered
    // Encrypted entries that could not be looked through, newest first.
    std::vector<UnopenedEntry> unopened;
    // Newest first; only when SearchOptions::notePartlySearched asks.
    std::vector<PartlySearchedEntry> partlySearched;
};

struct SearchOptions {
    // Helper threads that read files (0: one per processor core this
    // process may use; never more than there are blocks of entries to share).
    int threads = 0;
    // Every run also gives its matches' titles, as ReadEntryTitle reads them.
    bool titles = false;
    // The outcome names the entries too large to be looked through whole
    // that hold no match in the part that can be read.
    bool notePartlySearched = false;
};

// The matches a search hands over at a time, newest first.
struct SearchRun {
    QStringList names;
    QStringList titles;  // line 1 of each match; only when SearchOptions::titles asks
};

// Looks through the entries of source, newest first, and hands found() the
// matching entries in runs, newest first, each run as soon as every entry
// before it has been looked at. Runs on the calling thread (any thread but
// one that owns windows) and reads files on helper threads. When stop is
// requested the search ends between entries and found() is not called again.
SearchOutcome SearchEntries(const SearchSource& source, const EntryMatcher& matcher,
                            std::stop_token stop,
                            const std::function<void(const SearchRun& run)>& found,
                            const SearchOptions& options);
// The same, handing over the names alone, on up to `threads` helpers.
SearchOutcome SearchEntries(const SearchSource& source, const EntryMatcher& matcher,
                            std::stop_token stop,
                            const std::function<void(const QStringList& names)>& found,
                            int threads = 0);
