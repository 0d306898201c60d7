#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "diary/listing/entry_list.h"

class EntryMatcher;
class EntryStore;

// One search of the diary for the entry list. It reads the entries on
// threads of its own, newest first, and hands the matches to the GUI thread
// as they are found; the next Start or Stop cancels it. Entries added or
// changed after it started are matched again when the list follows the
// folder (Follow, after each scan), so the list is exact at every redraw.
class ListSearch : public QObject {
    Q_OBJECT
  public:
    ListSearch(EntryStore& store, QObject* parent);
    ~ListSearch() override;

    // Searches the entries of list (as the last scan left it) for text.
    // The entry named keep, when given, is matched at once: it is among the
    // matches from the start if it matches, before the run comes to it.
    void Start(const QString& text, const EntryList& list, const QString& keep = {});
    void Stop();

    QString Text() const { return text_; }
    // Entries are still being read.
    bool Running() const { return running_; }
    // Changes whenever matches come in or the run ends.
    quint64 Version() const { return version_; }

    // Brings the search up to the folder as list holds it after a scan: the
    // files' states are taken on helper threads, and entries new or changed
    // since the run started are matched again. A folder that changed before
    // the run knew what it started from starts the run again. Costs nothing
    // when list is in a state already followed.
    void Follow(const EntryList& list);
    // Changes whenever Follow took in a new state of the folder.
    std::uint64_t FollowedGeneration() const { return checkedGeneration_; }

    // The EntryList indices of list's entries that match, newest first:
    // those the run has found so far, and those that changed since it
    // started and match now, as the last Follow of list's state saw them.
    std::vector<int> Filter(const EntryList& list) const;

  signals:
    // More matches came in, or the run ended.
    void Progress();

  private:
    void TakeFound(quint64 run);
    // Whether the entry of that name matches, its file read now.
    bool Matches(const QString& name) const;
    // The state of the file behind a listed name, as it is now.
    EntryStamp StampNow(const QString& name) const;

    EntryStore& store_;
    QString text_;
    std::shared_ptr<const EntryMatcher> matcher_;
    // The folder's state the run started from: while the list is still in
    // it, the run's matches are the whole answer.
    std::uint64_t startGeneration_ = 0;
    // The state of each file as the run found it before reading it, handed
    // over once the run has taken it.
    QHash<QString, EntryStamp> baseline_;
    bool baselineTaken_ = false;
    QSet<QString> found_;
    // The entry matched at the start, the state of its file then, and
    // whether it matched.
    QString spotName_;
    EntryStamp spotStamp_;
    bool spotMatches_ = false;
    // Entries matched here because they changed after the run started.
    QHash<QString, std::pair<EntryStamp, bool>> rechecked_;
    // The last filtering of a changed folder, kept until it changes again.
    std::uint64_t checkedGeneration_ = 0;
    QHash<QString, EntryStamp> current_;
    bool running_ = false;
    quint64 version_ = 0;
    quint64 run_ = 0;

    // Handed over from the run's thread.
    std::mutex mutex_;
    quint64 pendingRun_ = 0;
    QStringList pending_;
    QHash<QString, EntryStamp> pendingBaseline_;
    bool baselineReady_ = false;
    bool posted_ = false;
    bool ended_ = false;

    std::jthread worker_;
};
