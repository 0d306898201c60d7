/*
 * Reads entries in blocks, on several threads where possible, and hands the blocks to the caller
 * strictly in order. Helpers take block numbers from a shared counter, read without holding the
 * lock and leave each result in a ring; the calling thread waits for the next block, moves it out
 * and runs deliver. One mutex guards the ring, the counters and the stop flag. The read callback
 * may run on several threads at once, while deliver runs only on the calling thread.
 */
#include "cli/entry_stream.h"

#include <fcntl.h>
#include <QFile>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "diary/files/unique_fd.h"
#include "diary/search/entry_search.h"

namespace {

// A helper fills the block and sets ready under the mutex; the calling thread takes the block and
// resets the slot for a later one.
struct Slot {
    StreamBlock block;
    bool ready = false;
};

// Keeps references to source and read, so both must outlive it. It does not change after
// construction, which lets the helpers share one object and one folder descriptor without a lock.
class Stream {
  public:
    Stream(const SearchSource& source,
           const std::function<void(const StreamEntry&, StreamBlock&)>& read, qsizetype blockSize,
           bool oldestFirst)
        : source_(source),
          read_(read),
          blockSize_(std::max<qsizetype>(1, blockSize)),
          oldestFirst_(oldestFirst),
          count_(source.names.size()),
          dir_(open(source.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

    // Rounds up, so a last, partly filled block counts: 10 entries in blocks of 4 make 3 blocks,
    // the last holding entries 8 and 9.
    qsizetype Blocks() const { return (count_ + blockSize_ - 1) / blockSize_; }

    void Read(qsizetype b, StreamBlock& block) const {
        const qsizetype end = std::min(count_, (b + 1) * blockSize_);
        for (qsizetype i = b * blockSize_; i < end; ++i) {
            // i counts in delivery order. With newest first and 10 names, i = 0 takes names.at(9).
            const QString& name = source_.names.at(oldestFirst_ ? i : count_ - 1 - i);
            const auto raw = source_.rawByName.constFind(name);
            QByteArray file = raw == source_.rawByName.cend()
                                  ? QFile::encodeName(name) + source_.diskSuffix
                                  : raw.value();
            // A name that leads out of the folder is no file of it.
            if (!dir_.Valid() || file.contains('/')) {
                // The entry is not skipped: read_ still gets it, with an empty file name, so each
                // position has its call.
                file.clear();
            }
            read_(StreamEntry{dir_.Get(), file, name, i, source_.sealing}, block);
        }
    }

  private:
    const SearchSource& source_;
    const std::function<void(const StreamEntry&, StreamBlock&)>& read_;
    const qsizetype blockSize_;
    const bool oldestFirst_;
    const qsizetype count_;
    const UniqueFd dir_;
};

}  // namespace

void StreamEntries(const SearchSource& source,
                   const std::function<void(const StreamEntry& entry, StreamBlock& block)>& read,
                   const std::function<bool(StreamBlock& block)>& deliver,
                   const StreamOptions& options) {
    const Stream stream(source, read, options.blockSize, options.oldestFirst);
    const qsizetype blocks = stream.Blocks();
    // There are no more helpers than blocks: 3 blocks on 8 cores give 3 helpers and, by default, a
    // window of 6. An empty listing gives 0, and nothing is read.
    const int helpers =
        int(std::min<qsizetype>(options.threads > 0 ? options.threads : UsableCores(), blocks));
    const qsizetype window = options.window > 0 ? options.window : qsizetype(helpers) * 2;

    // The ring of blocks in flight: block b lives in slot b % window while
    // it is read and until it is handed over.
    std::vector<Slot> ring(size_t(std::max<qsizetype>(1, window)));
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::condition_variable roomChanged;
    qsizetype next = 0;       // the next block a helper takes
    qsizetype delivered = 0;  // blocks handed over
    bool stopped = false;

    std::vector<std::jthread> pool;
    if (helpers > 1) {
        auto helper = [&] {
            for (;;) {
                qsizetype b = 0;
                {
                    std::unique_lock lock(mutex);
                    roomChanged.wait(lock, [&] {
                        // A block is taken only when its slot is free. With a window of 4, block 5
                        // uses slot 1 and waits until delivered is 2, which means block 1 has been
                        // moved out. This also bounds how many blocks are held in memory.
                        return stopped || next >= blocks || next < delivered + window;
                    });
                    if (stopped || next >= blocks) {
                        return;
                    }
                    b = next++;
                }
                StreamBlock block;
                // Read outside the lock into a local block, so helpers do not wait for each
                // other's file work.
                stream.Read(b, block);
                {
                    const std::lock_guard lock(mutex);
                    Slot& slot = ring[size_t(b % window)];
                    slot.block = std::move(block);
                    slot.ready = true;
                }
                readyChanged.notify_all();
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

    // Reached with at most one helper wanted, or when not even one thread could be started;
    // reading and delivering then take turns here.
    if (pool.empty()) {
        for (qsizetype b = 0; b < blocks; ++b) {
            StreamBlock block;
            stream.Read(b, block);
            if (!deliver(block)) {
                return;
            }
        }
        return;
    }
    for (qsizetype b = 0; b < blocks; ++b) {
        StreamBlock block;
        {
            std::unique_lock lock(mutex);
            Slot& slot = ring[size_t(b % window)];
            // Waits for this very block, even if later ones are ready, which keeps the delivery in
            // order.
            readyChanged.wait(lock, [&slot] { return slot.ready; });
            block = std::move(slot.block);
            // Clears ready, or the next block to use this slot would seem finished before it was
            // read.
            slot = Slot{};
            delivered = b + 1;
        }
        // One block handed over makes room for one more: waking every
        // helper for it would only have them race for it.
        roomChanged.notify_one();
        // Runs without the lock, so helpers go on reading during a slow delivery.
        if (!deliver(block)) {
            break;
        }
    }
    {
        const std::lock_guard lock(mutex);
        // Set under the mutex so that a helper about to wait cannot miss it. This is needed after
        // an early stop, when helpers may be waiting for room that will never come.
        stopped = true;
    }
    roomChanged.notify_all();
    pool.clear();  // joins the helpers before the ring go
}
