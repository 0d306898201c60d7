/*
 * Searches the entries for a text on a worker thread and keeps the answer current while the folder
 * changes. The worker hands its finds and the files' starting stamps over in the pending fields,
 * under mutex_, and queued TakeFound calls move them into found_ and baseline_ on the object's own
 * thread. After a folder change Follow compares stamps with that baseline and matches new or
 * changed files again; Filter then merges both answers. Follow therefore goes before Filter, which
 * until then gives the run's own answer.
 */
#include "main_window/list_search.h"

#include <fcntl.h>
#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <stop_token>
#include <thread>
#include <vector>

#include "diary/files/entry_file.h"
#include "diary/search/entry_search.h"
#include "diary/store/entry_store.h"

namespace {

constexpr qsizetype kStampThreads = 8;

// The state of every file of source, in its order, taken on a few threads so
// that a large diary is not stated one file after another. Stops early, with
// the rest left invalid, once stop is requested.
std::vector<EntryStamp> StampAll(const SearchSource& source, std::stop_token stop) {
    const qsizetype count = source.names.size();
    std::vector<EntryStamp> stamps(static_cast<size_t>(count));
    // One thread for each 2048 files, at least one and at most eight: 1000 files take 1, 10000
    // take 4 and 20000 take 8.
    const int threads = int(std::clamp<qsizetype>(count / 2048, 1, kStampThreads));
    std::vector<std::jthread> helpers;
    helpers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        helpers.emplace_back([&, t] {
            // The threads take turns through the list, so no two write the same element of stamps
            // and they need no lock: of 4 threads, thread 1 takes 1, 5, 9 and so on.
            for (qsizetype i = t; i < count && !stop.stop_requested(); i += threads) {
                const QString& name = source.names[i];
                const auto raw = source.rawByName.constFind(name);
                const QByteArray path =
                    source.folder +
                    (raw == source.rawByName.cend() ? QFile::encodeName(name) : *raw);
                stamps[size_t(i)] = StampEntryFile(AT_FDCWD, path.constData());
            }
        });
    }
    return stamps;
}

}  // namespace

ListSearch::ListSearch(EntryStore& store, QObject* parent) : QObject(parent), store_(store) {}

// The worker uses this object's members, so it has to end before they go.
ListSearch::~ListSearch() {
    Stop();
}

void ListSearch::Stop() {
    if (worker_.joinable()) {
        // Joined without holding mutex_, which the worker may need before it can end. The clearing
        // waits for the join, so the old run can add nothing afterwards.
        worker_.request_stop();
        worker_.join();
    }
    running_ = false;
    const std::lock_guard lock(mutex_);
    pending_.clear();
    pendingBaseline_.clear();
    baselineReady_ = false;
    posted_ = false;
    ended_ = false;
}

void ListSearch::Start(const QString& text, const EntryList& list, const QString& keep) {
    Stop();
    text_ = text;
    auto matcher = std::make_shared<const EntryMatcher>(text);
    matcher_ = matcher;
    spotName_ = keep;
    spotMatches_ = false;
    spotStamp_ = {};
    // This entry can be shown before the run reaches it, so it is matched here at once. Its stamp
    // is taken before it is read: a change in between then shows later as a different stamp.
    if (!keep.isEmpty()) {
        spotStamp_ = StampNow(keep);
        spotMatches_ = Matches(keep);
    }
    found_.clear();
    rechecked_.clear();
    baseline_.clear();
    baselineTaken_ = false;
    current_.clear();
    checkedGeneration_ = 0;
    startGeneration_ = list.Generation();
    QStringList names = list.Listing();  // oldest first
    const quint64 run = ++run_;
    {
        const std::lock_guard lock(mutex_);
        pendingRun_ = run;
    }
    running_ = true;
    ++version_;
    // Taken here, on the thread that owns the store.
    SearchSource source = SearchSourceOf(store_, names);
    worker_ = std::jthread([this, run, matcher, source = std::move(source)](std::stop_token stop) {
        // Needs mutex_ held, as posted_ is shared. While one call is queued, further finds join
        // pending_ without queueing another.
        auto post = [this, run] {
            if (!posted_) {
                posted_ = true;
                QMetaObject::invokeMethod(
                    this, [this, run] { TakeFound(run); }, Qt::QueuedConnection);
            }
        };
        // Each file's state before the search reads it: a file that changes
        // later differs from it, and is matched again when the list is.
        const std::vector<EntryStamp> stamps = StampAll(source, stop);
        const qsizetype count = source.names.size();
        // A stopped StampAll leaves invalid stamps, which must not become the baseline.
        if (stop.stop_requested()) {
            return;
        }
        QHash<QString, EntryStamp> baseline;
        baseline.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            baseline.insert(source.names[i], stamps[size_t(i)]);
        }
        {
            // Handed over before the search starts, so Follow can compare files while the run is
            // still going.
            const std::lock_guard lock(mutex_);
            pendingBaseline_ = std::move(baseline);
            baselineReady_ = true;
            post();
        }
        SearchEntries(source, *matcher, stop, [&](const QStringList& found) {
            const std::lock_guard lock(mutex_);
            pending_ += found;
            post();
        });
        const std::lock_guard lock(mutex_);
        ended_ = !stop.stop_requested();
        post();
    });
}

void ListSearch::TakeFound(quint64 run) {
    QStringList found;
    bool ended = false;
    {
        const std::lock_guard lock(mutex_);
        // Start raises run_, so a call still queued from run 4 is dropped once run 5 has begun and
        // does not take its finds.
        if (run != pendingRun_ || run != run_) {
            return;  // a run cancelled since
        }
        found.swap(pending_);
        if (baselineReady_ && !baselineTaken_) {
            baseline_ = std::move(pendingBaseline_);
            baselineTaken_ = true;
        }
        // Cleared under the same lock that emptied pending_, so a later find queues a new call and
        // is not left waiting.
        posted_ = false;
        ended = ended_;
    }
    for (const QString& name : found) {
        found_.insert(name);
    }
    if (ended) {
        running_ = false;
    }
    // Raised before the signal, so a slot that scans the list again sees a new version and takes
    // the new matches.
    ++version_;
    emit Progress();
}

bool ListSearch::Matches(const QString& name) const {
    // The name is tried first, since a hit there saves reading the file.
    return matcher_->MatchesName(name) ||
           (!matcher_->NeverInFile() && matcher_->MatchesFile(store_.ReadEntryBytes(name)));
}

EntryStamp ListSearch::StampNow(const QString& name) const {
    return StampEntryFile(AT_FDCWD, store_.LocalPath(name).constData());
}

void ListSearch::Follow(const EntryList& list) {
    if (!matcher_ || list.Generation() == startGeneration_ ||
        list.Generation() == checkedGeneration_) {
        return;
    }
    if (!baselineTaken_) {
        // The folder changed before the run knew what it started from: it
        // starts again from the folder as it is now.
        Start(text_, list, spotName_);
        return;
    }
    // Every file's state now, once per change of the folder.
    const SearchSource source = SearchSourceOf(store_, list.Listing());
    const std::vector<EntryStamp> stamps = StampAll(source, {});
    current_.clear();
    current_.reserve(source.names.size());
    for (qsizetype i = 0; i < source.names.size(); ++i) {
        current_.insert(source.names[i], stamps[size_t(i)]);
    }
    checkedGeneration_ = list.Generation();
    // New, or changed, since the run began: matched again.
    for (qsizetype i = 0; i < source.names.size(); ++i) {
        const QString& name = source.names[i];
        const EntryStamp& now = stamps[size_t(i)];
        const bool spot = !spotName_.isEmpty() && name == spotName_ && !found_.contains(name);
        // The early answer from Start still holds while the stamp is the one it was made from.
        if (spot && spotStamp_ == now) {
            continue;
        }
        const auto before = baseline_.constFind(name);
        if (before != baseline_.cend() && before.value() == now) {
            continue;
        }
        auto& [seen, matches] = rechecked_[name];
        // Matched once for each valid stamp: a file edited since the run began is not read again
        // because another file changed, only when its own stamp moves.
        if (!seen.Valid() || !(seen == now)) {
            seen = now;
            matches = Matches(name);
        }
    }
}

std::vector<int> ListSearch::Filter(const EntryList& list) const {
    std::vector<int> shown;
    if (!matcher_) {
        return shown;
    }
    // Until Follow has seen this state of the folder, the run's own answer.
    const bool unchanged =
        list.Generation() == startGeneration_ || list.Generation() != checkedGeneration_;
    for (int i = 0; i < list.Count(); ++i) {
        const QString name = list.NameAt(i);
        const bool spot = !spotName_.isEmpty() && name == spotName_ && !found_.contains(name);
        if (unchanged) {
            if (found_.contains(name) || (spot && spotMatches_)) {
                shown.push_back(i);
            }
            continue;
        }
        const EntryStamp now = current_.value(name);
        // This test and the baseline one below repeat those in Follow, which makes no new match
        // for such names; the two methods have to change together.
        if (spot && spotStamp_ == now) {
            if (spotMatches_) {
                shown.push_back(i);
            }
            continue;
        }
        const auto before = baseline_.constFind(name);
        if (before != baseline_.cend() && before.value() == now) {
            if (found_.contains(name)) {
                shown.push_back(i);
            }
            continue;
        }
        // New or changed since the run began. found_ is not asked, as its hit may be on text that
        // has since gone.
        const auto checked = rechecked_.constFind(name);
        if (checked != rechecked_.cend() && checked->second) {
            shown.push_back(i);
        }
    }
    return shown;
}
