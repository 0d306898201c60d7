#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "diary/listing/entry_cache.h"
#include "diary/listing/folder_watch.h"
#include "diary/listing/listing_index.h"

// What the first look at the diary folder found.
struct FirstListing {
    // The folder's names; invalid when no watch could be had (a file system
    // that does not report every change, no watch to be had): every scan
    // then reads the folder straight.
    EntryCache cache;
    // Running when the folder was read under it; not yet with names from
    // the index.
    FolderWatch watch;
    // The names came from the listing index, checked against the folder's
    // stamp `indexed`: they stand while the folder keeps it, until a watch
    // takes over (LateWatchTask).
    bool fromIndex = false;
    FolderStamp indexed;
};

// The first look at folderPath, on the calling thread, and the only place
// the listing index is read: the names from the index in indexFile (empty
// for none) when the folder's file system reports every change and the
// folder still has the index's stamp, the watch then not yet started;
// otherwise the watch started and the folder read. form says which files are
// the entries (an encrypted diary's NAME.drf.gpg, listed as NAME.drf).
FirstListing LookAtFolder(const QByteArray& folderPath, const QByteArray& indexFile,
                          EntryForm form = EntryForm::Plain);

// The start-up scan: LookAtFolder on a thread of its own, so that it runs
// while the rest of the program starts. It removes the temporaries the look
// saw that a writer left, as RemoveStaleTemporaries(3600, now) would (now in
// seconds since the epoch, the clock's when negative), and hands its one
// result over. Then, while the window is being made, it loads the code page's
// converter and, when the names could not be had, sweeps the folder for
// temporaries itself. The thread is joined when the task goes.
class StartupScan {
  public:
    StartupScan(QByteArray folderPath, QByteArray indexFile, qint64 now,
                EntryForm form = EntryForm::Plain);
    // Whether the first listing is still to be taken.
    bool Pending() const { return result_.valid(); }
    // Waits for the first listing. Once only.
    FirstListing Take() { return result_.get(); }

  private:
    std::future<FirstListing> result_;
    std::jthread thread_;
};

// A change watch started for names that came from the index, and the links
// it could not follow (AdoptWatch looks at those again).
struct LateWatch {
    FolderWatch watch;
    std::vector<QByteArray> unwatched;
};

// Starts a watch on folderPath (absolute) and follows the given links
// (listed names of form).
LateWatch StartLateWatch(const QByteArray& folderPath, const std::vector<QByteArray>& links,
                         EntryForm form = EntryForm::Plain);

// StartLateWatch on a thread of its own, a moment after the list with the
// index's names was first shown: starting a watch holds the folder's lock
// while the system marks every name it knows there, which would stall the
// program's own first lookups in it (the toolkit's among them). A task that
// goes untaken starts no watch it has not started yet.
class LateWatchTask {
  public:
    LateWatchTask(QByteArray folderPath, std::vector<QByteArray> links,
                  EntryForm form = EntryForm::Plain);
    ~LateWatchTask();
    LateWatchTask(const LateWatchTask&) = delete;
    LateWatchTask& operator=(const LateWatchTask&) = delete;

    // Whether the watch is there to take, without waiting.
    bool Ready() const;
    // The watch, started at once when it has not been yet. Once only.
    LateWatch Take();

  private:
    void Hurry();

    std::promise<void> hurry_;
    bool hurried_ = false;
    std::atomic<bool> abandoned_{false};
    // Last, so that it is waited for before the members the thread reads go.
    std::future<LateWatch> result_;
};
