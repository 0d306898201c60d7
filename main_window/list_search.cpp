#include "main_window/list_search.h"

#include <fcntl.h>
#include <QFile>
#include <QMetaObject>
#include <algorithm>

#include "diary/entry_file.h"
#include "diary/entry_search.h"
#include "diary/entry_store.h"

namespace {

constexpr qsizetype kStampThreads = 8;

}  // namespace

ListSearch::ListSearch(EntryStore& store, QObject* parent) : QObject(parent), store_(store) {}

ListSearch::~ListSearch() {
    Stop();
}

void ListSearch::Stop() {
    if (worker_.joinable()) {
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
        auto post = [this, run] {
            if (!posted_) {
                posted_ = true;
                QMetaObject::invokeMethod(
                    this, [this, run] { TakeFound(run); }, Qt::QueuedConnection);
            }
        };
        // Each file's state before the search reads it: a file that changes
        // later differs from it, and is matched again when the list is. The
        // states are taken on a few threads, so that the first matches are
        // not held up long.
        const qsizetype count = source.names.size();
        std::vector<EntryStamp> stamps(static_cast<size_t>(count));
        {
            const int threads = int(std::clamp<qsizetype>(count / 2048, 1, kStampThreads));
            std::vector<std::jthread> helpers;
            for (int t = 0; t < threads; ++t) {
                helpers.emplace_back([&, t] {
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
        }
        if (stop.stop_requested()) {
            return;
        }
        QHash<QString, EntryStamp> baseline;
        baseline.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            baseline.insert(source.names[i], stamps[size_t(i)]);
        }
        {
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
        if (run != pendingRun_ || run != run_) {
            return;  // a run cancelled since
        }
        found.swap(pending_);
        if (baselineReady_ && !baselineTaken_) {
            baseline_ = std::move(pendingBaseline_);
            baselineTaken_ = true;
        }
        posted_ = false;
        ended = ended_;
    }
    for (const QString& name : found) {
        found_.insert(name);
    }
    if (ended) {
        running_ = false;
    }
    ++version_;
    emit Progress();
}

bool ListSearch::Matches(const QString& name) const {
    return matcher_->MatchesName(name) ||
           (!matcher_->NeverInFile() && matcher_->MatchesFile(store_.ReadEntryBytes(name)));
}

EntryStamp ListSearch::StampNow(const QString& name) const {
    return StampEntryFile(AT_FDCWD, store_.LocalPath(name).constData());
}

std::vector<int> ListSearch::Filter(const EntryList& list) {
    std::vector<int> shown;
    if (!matcher_) {
        return shown;
    }
    if (list.Generation() != startGeneration_ && !baselineTaken_) {
        // The folder changed before the run knew what it started from: it
        // starts again from the folder as it is now.
        Start(text_, list, spotName_);
        return shown;
    }
    const bool unchanged = list.Generation() == startGeneration_;
    if (!unchanged && list.Generation() != checkedGeneration_) {
        // Every file's state now, once per change of the folder.
        current_.clear();
        current_.reserve(list.Count());
        for (int i = 0; i < list.Count(); ++i) {
            const QString name = list.NameAt(i);
            current_.insert(name, StampNow(name));
        }
        checkedGeneration_ = list.Generation();
    }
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
        // New, or changed, since the run began.
        auto& [seen, matches] = rechecked_[name];
        if (!seen.Valid() || !(seen == now)) {
            seen = now;
            matches = Matches(name);
        }
        if (matches) {
            shown.push_back(i);
        }
    }
    return shown;
}
