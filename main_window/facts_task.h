#pragma once

#include <QObject>
#include <functional>
#include <thread>

#include "diary/facts/diary_facts.h"

class EntryStore;

// Counts the diary's entries (GatherFacts, through the kept counts beside
// the listing index) on a thread of its own, so that a window stays live
// while a large diary is read the first time, and hands the facts to done()
// on the thread that owns the windows. Going away stops the count and waits
// for its thread; done() is then never called.
class FactsTask : public QObject {
  public:
    using Done = std::function<void(const DiaryFacts& facts)>;
    FactsTask(EntryStore& store, Done done, QObject* parent);
    ~FactsTask() override;

    // Counts the diary as it is now; a count under way is given up.
    void Start();
    bool Running() const { return running_; }

  private:
    EntryStore& store_;
    Done done_;
    bool running_ = false;
    quint64 run_ = 0;  // the count whose answer is awaited
    std::jthread worker_;
};
