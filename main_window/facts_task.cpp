#include "main_window/facts_task.h"

#include <QMetaObject>
#include <QPointer>

#include "diary/store/entry_store.h"

FactsTask::FactsTask(EntryStore& store, Done done, QObject* parent)
    : QObject(parent), store_(store), done_(std::move(done)) {}

FactsTask::~FactsTask() {
    worker_ = {};  // stops and joins the count before its receiver goes
}

void FactsTask::Start() {
    worker_ = {};
    running_ = true;
    const quint64 run = ++run_;
    // The listing and the files' names are taken here, on the store's thread.
    FactsOptions options;
    options.cacheFile = DiaryFactsFile(store_);
    SearchSource source = SearchSourceOf(store_, store_.ReadListing());
    worker_ = std::jthread([this, run, source = std::move(source), options](std::stop_token stop) {
        DiaryFacts facts = GatherFacts(source, options, stop);
        if (facts.cancelled) {
            return;
        }
        // Queued: a task that goes first takes the call with it.
        QMetaObject::invokeMethod(
            this,
            [this, run, facts = std::move(facts)] {
                if (run != run_) {
                    return;  // a later count is under way
                }
                running_ = false;
                done_(facts);
            },
            Qt::QueuedConnection);
    });
}
