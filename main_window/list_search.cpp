#include "main_window/list_search.h"

#include <QMetaObject>

#include "diary/entry_search.h"
#include "diary/entry_store.h"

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
    posted_ = false;
    ended_ = false;
}

void ListSearch::Start(const QString& text, const EntryList& list) {
    Stop();
    text_ = text;
    auto matcher = std::make_shared<const EntryMatcher>(text);
    matcher_ = matcher;
    found_.clear();
    rechecked_.clear();
    snapshot_.clear();
    QStringList names;
    names.reserve(list.count);
    for (int i = list.count - 1; i >= 0; --i) {
        const QString name = list.NameAt(i);
        names.append(name);
        snapshot_.insert(name, list.StampAt(i));
    }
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
        posted_ = false;
        ended = ended_;
    }
    for (const QString& name : found) {
        found_.insert(name);
    }
    if (ended && running_) {
        running_ = false;
    }
    ++version_;
    emit Progress();
}

std::vector<int> ListSearch::Filter(const EntryList& list) {
    std::vector<int> shown;
    if (!matcher_) {
        return shown;
    }
    for (int i = 0; i < list.count; ++i) {
        const QString name = list.NameAt(i);
        // The list keeps the state it read each file in until the store
        // learns that the file changed.
        const EntryStamp stamp = list.StampAt(i);
        const auto listed = snapshot_.constFind(name);
        if (listed != snapshot_.cend() && listed.value() == stamp) {
            if (found_.contains(name)) {
                shown.push_back(i);
            }
            continue;
        }
        // New, or changed, since the run took the listing.
        auto& [seen, matches] = rechecked_[name];
        if (!seen.Valid() || !(seen == stamp)) {
            seen = stamp;
            matches =
                matcher_->MatchesName(name) ||
                (!matcher_->NeverInFile() && matcher_->MatchesFile(store_.ReadEntryBytes(name)));
        }
        if (matches) {
            shown.push_back(i);
        }
    }
    return shown;
}
