#include "diary/listing/startup_scan.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

#include "diary/files/clock.h"
#include "diary/files/folder_stream.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/folder_listing.h"
#include "diary/listing/link_trace.h"
#include "diary/text/cp932.h"

namespace {

// A temporary older than this is left from a save or delete that never ended.
constexpr qint64 kStaleTemporarySeconds = 3600;
// How long after the index's names were first shown the watch starts, unless
// something needs it sooner.
constexpr std::int64_t kLateWatchDelayNs = std::int64_t(250) * 1000000;

// Every temporary in the folder a writer left; gives the number removed.
int RemoveStaleTemporariesIn(int dirfd, time_t cutoff) {
    FolderStream stream(dirfd);
    int removed = 0;
    while (const dirent* e = stream.Valid() ? stream.Next() : nullptr) {
        if (IsOwnTemporaryName(QByteArrayView(e->d_name)) &&
            RemoveIfLeftOver(dirfd, e->d_name, cutoff)) {
            ++removed;
        }
    }
    return removed;
}

void FirstScan(const QByteArray& folderPath, const QByteArray& indexFile, qint64 now,
               EntryForm form, std::promise<FirstListing>& result) {
    FirstListing first = LookAtFolder(folderPath, indexFile, form);
    const qint64 seconds = now < 0 ? qint64(DiaryClock::WallNs() / 1000000000) : now;
    const time_t cutoff = time_t(seconds - kStaleTemporarySeconds);
    const UniqueFd dir(open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (first.cache.Valid() && dir.Valid()) {
        // The temporaries the first look saw; one made later is new anyway.
        for (const QByteArray& name : first.cache.Temporaries()) {
            RemoveIfLeftOver(dir.Get(), name.constData(), cutoff);
        }
    }
    const bool known = first.cache.Valid();
    result.set_value(std::move(first));
    // The code page's converter is loaded on first use; here it is loaded
    // while the window is still being made, not when it shows its titles.
    DecodeCp932(QByteArrayView("\x93\xfa\x8b\x4c"));
    if (!known && dir.Valid()) {
        // Read straight at every scan; the sweep reads the folder itself.
        RemoveStaleTemporariesIn(dir.Get(), cutoff);
    }
}

}  // namespace

FirstListing LookAtFolder(const QByteArray& folderPath, const QByteArray& indexFile,
                          EntryForm form) {
    FirstListing first;
    first.cache = EntryCache(form);
    struct statfs fs {};
    if (!indexFile.isEmpty() && statfs(folderPath.constData(), &fs) == 0 &&
        FolderWatch::TrustedFileSystem(long(fs.f_type))) {
        if (std::optional<ListingIndex> index = LoadListingIndex(indexFile, folderPath)) {
            const FolderStamp stamp = index->folder;
            if (first.cache.Restore(folderPath, std::move(*index))) {
                first.fromIndex = true;
                first.indexed = stamp;
                return first;
            }
        }
    }
    // The watch starts before the folder is looked at, so that whatever
    // changes meanwhile shows at the next scan.
    if (first.watch.Start(folderPath) == FolderWatch::StartResult::Watching) {
        first.cache.Rebuild(folderPath, first.watch);
    } else {
        first.watch.Stop();
    }
    return first;
}

StartupScan::StartupScan(QByteArray folderPath, QByteArray indexFile, qint64 now, EntryForm form) {
    std::promise<FirstListing> result;
    result_ = result.get_future();
    thread_ = std::jthread([folderPath = std::move(folderPath), indexFile = std::move(indexFile),
                            now, form, result = std::move(result)]() mutable {
        FirstScan(folderPath, indexFile, now, form, result);
    });
}

LateWatch StartLateWatch(const QByteArray& folderPath, const std::vector<QByteArray>& links,
                         EntryForm form) {
    LateWatch late;
    if (late.watch.Start(folderPath) == FolderWatch::StartResult::Watching) {
        for (const QByteArray& link : links) {
            const QByteArray disk = form == EntryForm::Sealed ? link + kSealedSuffix : link;
            if (!late.watch.WatchLink(link, TraceLink(late.watch.CanonicalFolder(), disk))) {
                late.unwatched.push_back(link);
            }
        }
    }
    return late;
}

LateWatchTask::LateWatchTask(QByteArray folderPath, std::vector<QByteArray> links, EntryForm form)
    : result_(std::async(std::launch::async, [this, hurried = hurry_.get_future(),
                                              folderPath = std::move(folderPath),
                                              links = std::move(links), form] {
          const std::int64_t until = DiaryClock::MonotonicNs() + kLateWatchDelayNs;
          for (std::int64_t left = kLateWatchDelayNs; left > 0;
               left = until - DiaryClock::MonotonicNs()) {
              if (hurried.wait_for(std::chrono::nanoseconds(left)) == std::future_status::ready) {
                  break;
              }
          }
          return abandoned_ ? LateWatch() : StartLateWatch(folderPath, links, form);
      })) {}

LateWatchTask::~LateWatchTask() {
    abandoned_ = true;
    Hurry();
}

bool LateWatchTask::Ready() const {
    return result_.valid() &&
           result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

LateWatch LateWatchTask::Take() {
    Hurry();
    return result_.get();
}

void LateWatchTask::Hurry() {
    if (!hurried_) {
        hurried_ = true;
        hurry_.set_value();
    }
}
