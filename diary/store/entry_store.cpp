#include "diary/store/entry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "diary/crypto/diary_key.h"
#include "diary/crypto/key_share.h"
#include "diary/crypto/openpgp_context.h"
#include "diary/files/clock.h"
#include "diary/files/file_errors.h"
#include "diary/files/file_stamp.h"
#include "diary/files/folder_stream.h"
#include "diary/files/posix_write.h"
#include "diary/files/safe_write.h"
#include "diary/files/unique_fd.h"
#include "diary/listing/entry_cache.h"
#include "diary/listing/folder_listing.h"
#include "diary/listing/folder_watch.h"
#include "diary/listing/link_trace.h"
#include "diary/listing/listing_index.h"
#include "diary/listing/startup_scan.h"
#include "diary/store/entry_trash.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"
#include "diary/text/line_reader.h"

namespace {

// A taken name moves on by one second at a time, at most this far: an hour
// of names all taken means something else is wrong.
constexpr int kMaxSecondsAhead = 3600;
constexpr int kTempNameAttempts = 16;
// Hidden names of files being saved, and of entries a delete holds.
constexpr QByteArrayView kTempPrefix = ".penlark-";
// The listing index is written only for a folder whose last change lies this
// far back: a change made since cannot then share the folder's times, even
// on file systems that keep them to the second or two.
constexpr std::int64_t kQuietFolderNs = std::int64_t(3) * 1000000000;
constexpr std::int64_t kIndexCheckNs = std::int64_t(1000) * 1000000;

// The hidden name a delete holds an entry under while it checks it. It names
// no process: should the delete be killed, the entry it held stays for the
// hour the age rule gives, as it always has, and is never taken at the next
// start for a write's leftover.
QByteArray HeldName() {
    return kTempPrefix.toByteArray() +
           QByteArray::number(QRandomGenerator::system()->generate64(), 16)
               .rightJustified(16, '0') +
           ".tmp";
}

QString WriteFailure(const QString& reason) {
    return QStringLiteral("日記を保存できませんでした。%1。").arg(reason);
}

QString DeleteFailure(const QString& reason) {
    return QStringLiteral("日記を削除できませんでした。%1。").arg(reason);
}

// The same file with the same content; the change time is left out, since
// moving a file to another name sets it.
bool SameFileAndContent(const EntryStamp& a, const EntryStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs;
}

// An encrypted entry's name without its ".gpg", and the ".gpg".
std::pair<QByteArray, QByteArray> SplitSealed(const QByteArray& name) {
    if (!ListedEntryName(name, EntryForm::Sealed).isEmpty()) {
        return {name.chopped(qsizetype(sizeof kSealedSuffix) - 1), QByteArray(kSealedSuffix)};
    }
    return {name, {}};
}

// Gives a held file its name back. Should another file have taken the name
// meanwhile, the held one goes under the first free "<name>-<n>.drf" (an
// encrypted one "<name>-<n>.drf.gpg") so that nothing is hidden or replaced.
void PutBack(int dirfd, const QByteArray& held, const QByteArray& name) {
    if (renameat2(dirfd, held.constData(), dirfd, name.constData(), RENAME_NOREPLACE) == 0) {
        return;
    }
    const auto [plain, suffix] = SplitSealed(name);
    const QByteArray stem =
        plain.endsWith(".drf") || plain.endsWith(".DRF") ? plain.chopped(4) : plain;
    for (int n = 2; n < 1000; ++n) {
        const QByteArray other = stem + '-' + QByteArray::number(n) + ".drf" + suffix;
        if (renameat2(dirfd, held.constData(), dirfd, other.constData(), RENAME_NOREPLACE) == 0 ||
            errno != EEXIST) {
            return;
        }
    }
}

// The attempt-th name a restored entry may take: its own first, then the
// seconds after it; a name not of the program's own form takes
// "<stem>-2.drf", "<stem>-3.drf" and on.
QByteArray RestoreName(const QByteArray& own, int attempt) {
    if (attempt == 0) {
        return own;
    }
    if (const auto [plain, suffix] = SplitSealed(own); !suffix.isEmpty()) {
        return RestoreName(plain, attempt) + suffix;
    }
    // Calendar arithmetic on the name itself, free of the clock's zone.
    if (const std::optional<qint64> named = EntryNameSeconds(QString::fromLatin1(own))) {
        return EntryFileName(*named + attempt);
    }
    const QByteArray stem = own.endsWith(".drf") || own.endsWith(".DRF") ? own.chopped(4) : own;
    return stem + '-' + QByteArray::number(attempt + 1) + ".drf";
}

bool IsLink(int dirfd, const char* path) {
    struct stat st {};
    return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Moves a held file from fromDir back to its name in dir; should another
// file have taken the name meanwhile, it goes under the first free
// "<name>-<n>.drf" so that nothing is hidden or replaced. False when it
// could not be moved at all.
bool PutBackFrom(int fromDir, const QByteArray& held, int dir, const QByteArray& name) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int err =
            MoveNoReplace(fromDir, held.constData(), dir, RestoreName(name, attempt).constData());
        if (err != EEXIST) {
            return err == 0;
        }
    }
    return false;
}

// Why a delete removed the entry outright, for the line its report adds.
struct OutrightWhy {
    QString clause;  // "...ため", how the sentence begins
    QString reason;  // the trash's own reason, when it had one
    QString after;   // a sentence to close with
    QString Note(bool undoable) const {
        QString note =
            QStringLiteral("\r\n") + clause + QStringLiteral("、ごみ箱に移さずに削除しました");
        if (!reason.isEmpty()) {
            note += QStringLiteral("（") + reason + QStringLiteral("）");
        }
        note += QStringLiteral("。") + after;
        note += undoable ? QStringLiteral("元に戻す（Ctrl+Z）で戻せます。")
                         : QStringLiteral("内容が大きすぎたため、元に戻すことはできません。");
        return note;
    }
};

// The absolute path of the entry bare in folder, as the trash records it:
// the folder as text made absolute, the entry's name as its bytes.
QByteArray AbsoluteEntryPath(const QString& folder, const QByteArray& bare) {
    return QFile::encodeName(QFileInfo(folder).absoluteFilePath()) + '/' + bare;
}

// The wall-clock time a new entry written at when is named from: when as its
// own date and time show it, the present for an invalid one; a time the
// local clock skips moves past the gap. Nothing past the last time a name
// can hold.
std::optional<qint64> NewEntrySeconds(const QDateTime& when) {
    // A local time in a gap is invalid yet keeps its date and time.
    const QDateTime given = when.isValid() || (when.date().isValid() && when.time().isValid())
                                ? when
                                : QDateTime::currentDateTime();
    const std::optional<qint64> wall = WallSeconds(given.date(), given.time());
    if (!wall || *wall > LastNameSeconds()) {
        return std::nullopt;
    }
    const qint64 settled = SettleLocal(*wall).value_or(*wall);
    return settled > LastNameSeconds() ? std::nullopt : std::optional<qint64>(settled);
}

QString RestoreFailure(const QString& reason) {
    return QStringLiteral("削除した日記を元に戻せませんでした。%1。").arg(reason);
}

QString VersionRestoreFailure(const QString& reason) {
    return QStringLiteral("この版に戻せませんでした。%1。").arg(reason);
}

// Why a change was not made: the text it would replace could not be kept.
QString NotKeptReason(int err) {
    return QStringLiteral("今の内容を履歴に残せません（%1）")
        .arg(FileErrorReason(FileTask::WriteEntry, err));
}

}  // namespace

struct EntryStore::Impl {
    Impl(const QString& folder, const QString& prefix)
        : folderPath(QFile::encodeName(folder)),
          folderPrefix(QFile::encodeName(prefix)),
          history(folder, ThisComputerTag().left(8)) {
        const UniqueFd dir = OpenFolder(folderPath);
        // The mark stands for the key file while that is away: nothing plain
        // is written beside the encrypted entries.
        if (dir.Valid() && (HasDiaryKeyFile(dir.Get()) || HasEncryptionMark(dir.Get()))) {
            form = EntryForm::Sealed;
            sealing.sealed = true;
            cache = EntryCache(form);
            history.UseSealing(sealing);
        }
    }

    const QByteArray folderPath;
    const QByteArray folderPrefix;
    EntryHistory history;
    ScanMode mode = ScanMode::Watched;
    // An encrypted diary (its key file there when the store was made): its
    // files are NAME.drf.gpg, listed as NAME.drf, read through sealing's
    // key and written through the seal.
    EntryForm form = EntryForm::Plain;
    EntrySealing sealing;
    // The diary's public key for the seal, loaded at the first write.
    std::shared_ptr<OpenPgpContext> publicKey;
    CryptoError publicKeyError = CryptoError::None;
    // What the last straight listing found of the other form.
    std::vector<QByteArray> strays;

    // Turns the plain bytes of an entry into what its file holds; false,
    // with the Japanese reason, when that cannot be done.
    bool Seal(QByteArray& bytes, QString* why);
    QByteArray DiskSuffix() const {
        return form == EntryForm::Sealed ? QByteArray(kSealedSuffix) : QByteArray();
    }
    // A straight listing of the folder.
    EntryListing ListStraight() {
        FolderListing listing = ListFolder(folderPath, form);
        strays = std::move(listing.strays);
        return std::move(listing.names);
    }
    // While the watch runs and the cache is valid, the cache holds the folder
    // as it is; without them, every scan reads the folder straight.
    FolderWatch watch;
    EntryCache cache;
    bool lastScanWatched = false;
    // The last straight listing, for the names that are not valid UTF-8.
    EntryListing straight;

    // The first look at the folder: on a thread of its own from
    // BeginFirstScan until Ready takes its result over (the thread ends on
    // its own soon after), or made by the first watched scan (looked).
    std::unique_ptr<StartupScan> startup;
    bool looked = false;
    bool listedFromIndex = false;
    // Names from the index and no watch yet: they stand while the folder
    // keeps this stamp, and the watch follows a moment after they were first
    // shown (lateWatch).
    std::optional<FolderStamp> provisional;
    std::unique_ptr<LateWatchTask> lateWatch;

    // The listing index: its file (empty for none), and the folder's stamp
    // it was last written or read with.
    QByteArray indexFile;
    FolderStamp indexedStamp;
    std::int64_t lastIndexCheckNs = DiaryClock::MonotonicNs();

    // What an operation needs of the first look.
    enum class Need {
        Listing,  // the first look's names, provisional or not
        Watch,    // no longer provisional: the watch taken over or started
        Nothing,  // the store goes: a watch not yet started is not wanted
    };
    // Takes over the start-up scan's result, the one place it is waited for,
    // and ends the provisional names as need says.
    void Ready(Need need);
    void TakeFirstListing(FirstListing first);
    void EndProvisional(bool wantWatch);
    void Forget() {
        watch.Stop();
        cache.Clear();
    }
    // A scan while the names come from the index and no watch runs yet.
    bool ScanProvisional(EntryList& list, const void* owner);
    // Brings the cache, and list when given, up to what the folder holds now
    // through the change watch; false when this scan has to read the folder
    // straight instead.
    bool ScanWatched(EntryList* list, const void* owner);
    // Whether list holds the cache's state with titles read through the key
    // given now (a key given or forgotten since has them read anew).
    bool Current(const EntryList& list, const void* owner) const {
        return cache.Holds(list, owner) && list.sealing_.sealed == sealing.sealed &&
               list.sealing_.key == sealing.key;
    }
    // Writes the listing index when the folder changed since it was last
    // written and has been quiet since; at most once a second unless now.
    void SaveIndex(bool now);
};

bool EntryStore::Impl::Seal(QByteArray& bytes, QString* why) {
    if (form != EntryForm::Sealed) {
        return true;
    }
    QByteArray message;
    CryptoError error = CryptoError::None;
    if (sealing.key) {
        error = sealing.key->Encrypt(bytes, &message);
    } else {
        if (!publicKey && publicKeyError == CryptoError::None) {
            const UniqueFd dir = OpenFolder(folderPath);
            const KeyFileRead file = dir.Valid() ? ReadDiaryKeyFile(dir.Get())
                                                 : KeyFileRead{{}, CryptoError::KeyMissing};
            auto key = std::make_shared<OpenPgpContext>();
            publicKeyError =
                file.error != CryptoError::None ? file.error : key->LoadKeyFile(file.bytes);
            if (publicKeyError == CryptoError::None) {
                publicKey = std::move(key);
            }
        }
        error = publicKey ? publicKey->Encrypt(bytes, &message) : publicKeyError;
    }
    if (error != CryptoError::None) {
        *why = error == CryptoError::KeyMissing || error == CryptoError::KeyDamaged
                   ? CryptoErrorText(error, QFile::decodeName(folderPrefix) +
                                                QString::fromLatin1(kDiaryKeyFileName))
                         .chopped(1)
                   : QStringLiteral("日記を暗号化できませんでした");
        return false;
    }
    bytes = std::move(message);
    return true;
}

void EntryStore::Impl::Ready(Need need) {
    if (startup && startup->Pending()) {
        TakeFirstListing(startup->Take());
    }
    if (need != Need::Listing) {
        EndProvisional(need == Need::Watch);
    }
}

void EntryStore::Impl::TakeFirstListing(FirstListing first) {
    looked = true;
    cache = std::move(first.cache);
    watch = std::move(first.watch);
    listedFromIndex = first.fromIndex;
    if (first.fromIndex) {
        indexedStamp = first.indexed;
        provisional = first.indexed;
    }
}

void EntryStore::Impl::EndProvisional(bool wantWatch) {
    if (!provisional) {
        return;
    }
    const FolderStamp stamp = *std::exchange(provisional, std::nullopt);
    std::optional<LateWatch> late;
    if (wantWatch) {
        late = lateWatch ? lateWatch->Take() : StartLateWatch(folderPath, cache.Links(), form);
    }
    lateWatch.reset();
    if (!late || !late->watch.Active() || !cache.Valid()) {
        // No watch to be had after all: the next scan starts afresh.
        Forget();
        return;
    }
    watch = std::move(late->watch);
    // Whatever changes from the watch's start on is reported; a name
    // changed before shows in the folder's stamp.
    if (StampFolder(folderPath) == stamp) {
        cache.AdoptWatch(folderPath, std::move(late->unwatched));
    } else {
        cache.Rebuild(folderPath, watch);
    }
}

bool EntryStore::Impl::ScanProvisional(EntryList& list, const void* owner) {
    if (!(StampFolder(folderPath) == *provisional) ||
        !cache.Revalidate(folderPath, &list, owner, DiaryClock::WallNs() - kQuietFolderNs)) {
        return false;
    }
    if (!Current(list, owner)) {
        cache.Fill(list, folderPrefix, owner, sealing);
    }
    return true;
}

bool EntryStore::Impl::ScanWatched(EntryList* list, const void* owner) {
    if (cache.Valid()) {
        FolderWatch::Changes changes = watch.Take();
        if (!changes.rescan && cache.Update(folderPath, watch, std::move(changes), list, owner)) {
            // Another list is filled from the cache, which holds the folder
            // as it is after the events so far.
            if (list && !Current(*list, owner)) {
                cache.Fill(*list, folderPrefix, owner, sealing);
            }
            return true;
        }
    }
    if (!looked) {
        // No start-up scan ran: the first look is made here, and the watch
        // started at once.
        TakeFirstListing(LookAtFolder(folderPath, indexFile, form));
        EndProvisional(true);
    } else if (watch.Start(folderPath) == FolderWatch::StartResult::Watching) {
        // The watch starts before the folder is looked at, so that whatever
        // changes meanwhile shows at the next scan.
        cache.Rebuild(folderPath, watch);
    }
    if (!watch.Active() || !cache.Valid()) {
        Forget();
        return false;
    }
    if (list) {
        cache.Fill(*list, folderPrefix, owner, sealing);
    }
    return true;
}

void EntryStore::Impl::SaveIndex(bool now) {
    if (indexFile.isEmpty() || !cache.Valid() || !watch.Active()) {
        return;
    }
    const std::int64_t at = DiaryClock::MonotonicNs();
    if (!now && at - lastIndexCheckNs < kIndexCheckNs) {
        return;
    }
    lastIndexCheckNs = at;
    const std::int64_t wall = DiaryClock::WallNs();
    const FolderStamp stamp = StampFolder(folderPath);
    if (!stamp.valid || stamp == indexedStamp ||
        std::max(stamp.mtimeNs, stamp.ctimeNs) > wall - kQuietFolderNs) {
        return;
    }
    // What the watch holds is taken first: a busy parent folder (a home
    // folder, /tmp) reports other names all the time. A name changed in the
    // folder after the stamp shows in the stamp taken again.
    if (!watch.NothingPending()) {
        FolderWatch::Changes changes = watch.Take();
        if (changes.rescan ||
            !cache.Update(folderPath, watch, std::move(changes), nullptr, nullptr)) {
            Forget();
            return;
        }
    }
    if (!(StampFolder(folderPath) == stamp)) {
        return;
    }
    if (SaveListingIndex(indexFile, folderPath, cache.ToIndex(stamp))) {
        indexedStamp = stamp;
    }
}

EntryStore::EntryStore(QString folder)
    : folder_(std::move(folder)), impl_(new Impl(folder_, FolderPrefix())) {}

EntryStore::~EntryStore() {
    impl_->Ready(Impl::Need::Nothing);
    if (impl_->mode == ScanMode::Watched) {
        impl_->SaveIndex(true);
    }
}

void EntryStore::BeginFirstScan(qint64 now) {
    if (impl_->startup || impl_->looked || impl_->mode != ScanMode::Watched ||
        impl_->cache.Valid()) {
        return;
    }
    // Pictures of a new entry a killed program never saved.
    RemoveStaleStaging(folder_, 3600, now);
    impl_->startup =
        std::make_unique<StartupScan>(impl_->folderPath, impl_->indexFile, now, impl_->form);
}

void EntryStore::UseListingIndex(const QString& indexFolder) {
    impl_->Ready(Impl::Need::Watch);
    impl_->indexFile.clear();
    if (indexFolder.isEmpty() || impl_->looked) {
        return;
    }
    // Never in the diary folder, nor in a folder inside it.
    const QString diary = QDir(folder_).canonicalPath();
    QString existing = QDir::cleanPath(QDir(indexFolder).absolutePath());
    QString rest;
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        rest = QFileInfo(existing).fileName() + QLatin1Char('/') + rest;
        existing = QFileInfo(existing).path();
    }
    const QString target =
        QDir::cleanPath(QDir(existing).canonicalPath() + QLatin1Char('/') + rest);
    if (diary.isEmpty() || target == diary || target.startsWith(diary + QLatin1Char('/'))) {
        return;
    }
    impl_->indexFile = ListingIndexFile(QFile::encodeName(QDir::cleanPath(indexFolder)),
                                        QFile::encodeName(folder_));
    if (impl_->form == EntryForm::Sealed) {
        // Names only, as for a plain diary, but never taken for the other
        // form's: a diary converted in place has an index of each.
        impl_->indexFile += ".sealed";
    }
}

QString EntryStore::FolderPrefix() const {
    return folder_.endsWith(QLatin1Char('/')) ? folder_ : folder_ + QLatin1Char('/');
}

int EntryStore::RemoveStaleTemporaries(qint64 maxAgeSeconds, qint64 now) {
    const UniqueFd dir = OpenFolder(QFile::encodeName(FolderPrefix()));
    if (!dir.Valid()) {
        return 0;
    }
    return ::RemoveStaleTemporaries(dir.Get(), kTempPrefix, maxAgeSeconds, now) +
           RemoveStaleStaging(folder_, maxAgeSeconds, now) +
           RemoveStalePictureTemporaries(folder_, maxAgeSeconds, now);
}

QByteArray EntryStore::LocalPath(const QString& name) const {
    impl_->Ready(Impl::Need::Listing);
    const QByteArray prefix = QFile::encodeName(FolderPrefix());
    if (impl_->cache.Valid()) {
        // The shown names first: the whole listing takes in the conflict
        // copies the cache holds aside, which a card's entry never needs.
        const EntryListing& shown = impl_->cache.Shown();
        if (const qsizetype at = shown.FindListed(name); at >= 0) {
            return prefix + shown.RawAt(at) + impl_->DiskSuffix();
        }
        const qsizetype at = impl_->cache.Listing().FindListed(name);
        if (at >= 0) {
            return prefix + impl_->cache.Listing().RawAt(at) + impl_->DiskSuffix();
        }
    }
    const qsizetype at = impl_->straight.FindListed(name);
    return prefix + (at >= 0 ? impl_->straight.RawAt(at) : QFile::encodeName(name)) +
           impl_->DiskSuffix();
}

void EntryStore::SetScanMode(ScanMode mode) {
    impl_->Ready(Impl::Need::Watch);
    impl_->mode = mode;
    if (mode == ScanMode::FullRescan) {
        impl_->Forget();
    }
}

int EntryStore::ChangeDescriptor() const {
    // The start-up scan owns the watch until the store has taken it over.
    if ((impl_->startup && impl_->startup->Pending()) || impl_->provisional ||
        impl_->mode != ScanMode::Watched || !impl_->watch.Active()) {
        return -1;
    }
    return impl_->watch.Descriptor();
}

bool EntryStore::LastScanWatched() const {
    return impl_->lastScanWatched;
}

bool EntryStore::ListedFromIndex() const {
    impl_->Ready(Impl::Need::Listing);
    return impl_->listedFromIndex;
}

WriteResult EntryStore::WriteEntry(const QString& title, const QString& body) {
    return WriteEntryAt(QDateTime::currentDateTime(), title, body);
}

WriteResult EntryStore::WriteEntryAt(const QDateTime& when, const QString& title,
                                     const QString& body) {
    WriteResult result;
    const Cp932Encoded encoded =
        EncodeCp932(title + QStringLiteral("\r\n") + body + QStringLiteral("\r\n"));
    if (!encoded.Ok()) {
        // The window words this failure itself, naming each character.
        result.unencodable = encoded.unencodable;
        return result;
    }

    const UniqueFd dir = OpenFolder(QFile::encodeName(folder_));
    if (!dir.Valid()) {
        result.error = WriteFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    const std::optional<qint64> first = NewEntrySeconds(when);
    if (!first) {
        result.error =
            WriteFailure(QStringLiteral("日記の名前にできる日時は 9999/12/31 23:59:59 までです"));
        return result;
    }
    EntryNameProbe names(*first, *first + kMaxSecondsAhead - 1);
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    QByteArray bytes = encoded.bytes;
    QByteArray suffix = impl_->DiskSuffix();
    QString why;
    if (seal_.seal) {
        suffix = seal_.suffix;
        if (!seal_.seal(bytes)) {
            result.error = WriteFailure(QStringLiteral("日記を暗号化できませんでした"));
            return result;
        }
    } else if (!impl_->Seal(bytes, &why)) {
        result.error = WriteFailure(why);
        return result;
    }
    const SafeWriteResult written = WriteNewFile(
        dir.Get(), bytes, [&names, &suffix](int attempt) { return names.NameAt(attempt) + suffix; },
        names.Attempts(), FileMode::Private(), options);
    if (!written.Ok()) {
        result.error =
            written.error != EEXIST
                ? WriteFailure(FileErrorReason(FileTask::WriteEntry, written.error))
            : names.EndsAtLastName()
                ? WriteFailure(QStringLiteral("9999/12/31 23:59:59 より後の名前は付けられず、"
                                              "それまでの名前はすべて使われています"))
                : WriteFailure(QStringLiteral("この時刻の日記の名前がすべて使われています"));
        return result;
    }
    result.ok = true;
    result.fileName = QFile::decodeName(written.name);
    if (suffix == impl_->DiskSuffix() && !suffix.isEmpty()) {
        result.fileName.chop(suffix.size());  // the name it is listed under
    }
    return result;
}

QStringList EntryStore::ReadListing() const {
    impl_->Ready(Impl::Need::Watch);
    if (impl_->mode == ScanMode::Watched && impl_->ScanWatched(nullptr, this)) {
        return impl_->cache.Shown().Names();
    }
    impl_->straight = impl_->ListStraight();
    return SeparateConflictCopies(impl_->straight).shown.Names();
}

ConflictCopies EntryStore::ReadConflictCopies() const {
    impl_->Ready(Impl::Need::Watch);
    if (impl_->mode == ScanMode::Watched && impl_->ScanWatched(nullptr, this)) {
        return impl_->cache.Copies();
    }
    impl_->straight = impl_->ListStraight();
    return SeparateConflictCopies(impl_->straight).copies;
}

int EntryStore::ScanEntries(EntryList& list) {
    impl_->Ready(Impl::Need::Listing);
    if (impl_->provisional) {
        // Names from the index, the watch not yet running: they stand while
        // the folder keeps the stamp they were checked against, until the
        // watch that follows their first showing is there.
        if (!(impl_->lateWatch && impl_->lateWatch->Ready()) && impl_->mode == ScanMode::Watched &&
            impl_->ScanProvisional(list, this)) {
            if (!impl_->lateWatch) {
                impl_->lateWatch = std::make_unique<LateWatchTask>(
                    impl_->folderPath, impl_->cache.Links(), impl_->form);
            }
            impl_->lastScanWatched = true;
            return list.Count();
        }
        impl_->Ready(Impl::Need::Watch);
    }
    impl_->lastScanWatched = impl_->mode == ScanMode::Watched && impl_->ScanWatched(&list, this);
    if (impl_->lastScanWatched) {
        impl_->SaveIndex(false);
        return list.Count();
    }
    // The straight scan: the folder read afresh, and titles read anew.
    impl_->Forget();
    impl_->straight = impl_->ListStraight();
    SeparatedListing separated = SeparateConflictCopies(impl_->straight);
    list.Fill(separated.shown, impl_->folderPrefix, NextEntryGeneration(), this, impl_->sealing);
    list.copies_ = std::move(separated.copies);
    return list.Count();
}

QString EntryStore::NameSlice(const QString& name, int from, int length) {
    return EntryNameSlice(name, from, length);
}

QString EntryStore::EntryDisplayDate(const QString& name) {
    return ::EntryDisplayDate(name);
}

QString EntryStore::ReadEntryTitle(const QString& name) const {
    if (impl_->form == EntryForm::Sealed) {
        return TitleOfFile(AT_FDCWD, LocalPath(name).constData(), nullptr);
    }
    return ReadEntryTitleAt(AT_FDCWD, LocalPath(name).constData());
}

QByteArray EntryStore::ReadEntryBytes(const QString& name) const {
    return OpenEntry(name).bytes;
}

OpenedEntry EntryStore::OpenEntry(const QString& name, qsizetype limit) const {
    return OpenFile(AT_FDCWD, LocalPath(name).constData(), limit);
}

OpenedEntry EntryStore::OpenFile(int dirfd, const char* path, qsizetype limit,
                                 ReadUntil until) const {
    return OpenEntryFile(dirfd, path, limit, until, impl_->sealing);
}

QString EntryStore::TitleOfFile(int dirfd, const char* path, EntryStamp* stamp) const {
    if (impl_->form != EntryForm::Sealed) {
        return ReadEntryTitleAt(dirfd, path, stamp);
    }
    const OpenedEntry opened = OpenFile(dirfd, path, kTitleReadLimit);
    if (stamp) {
        *stamp = opened.stamp;
    }
    return DecodeCp932(FirstLine(opened.bytes));
}

QString EntryStore::OpenFailure(const QString& name, const OpenedEntry& opened) const {
    const QString file = QFile::decodeName(DiskName(name));
    if (opened.tooLarge) {
        return QStringLiteral("「%1」は大きすぎるため読みませんでした。").arg(file);
    }
    return CryptoErrorText(opened.error, file);
}

bool EntryStore::Encrypted() const {
    return impl_->form == EntryForm::Sealed;
}

void EntryStore::UseDiaryKey(std::shared_ptr<const OpenPgpContext> key) {
    impl_->sealing.key =
        key && key->Unlocked() ? std::make_shared<const KeyShare>(std::move(key)) : nullptr;
    if (impl_->form == EntryForm::Sealed) {
        impl_->history.UseSealing(impl_->sealing);
    }
}

QByteArray EntryStore::DiskSuffix() const {
    return impl_->DiskSuffix();
}

bool EntryStore::SealEntryBytes(QByteArray& bytes, QString* why) const {
    return impl_->Seal(bytes, why);
}

bool EntryStore::KeyGiven() const {
    return impl_->sealing.key != nullptr;
}

EntrySealing EntryStore::Sealing() const {
    return impl_->sealing;
}

QStringList EntryStore::StrayEntries() const {
    QStringList names;
    impl_->Ready(Impl::Need::Listing);
    if (impl_->cache.Valid()) {
        // Names from the index know nothing of strays: the folder tells.
        impl_->strays = impl_->cache.StraysKnown()
                            ? impl_->cache.Strays()
                            : ListFolder(impl_->folderPath, impl_->form).strays;
    }
    for (const QByteArray& name : impl_->strays) {
        names.append(QFile::decodeName(name));
    }
    return names;
}

QString EntryStore::StrayEntryNotice(const QString& file) const {
    if (impl_->form == EntryForm::Sealed) {
        return QStringLiteral(
                   "「%1」は暗号化されていない日記なので、表示していません。"
                   "penlark encrypt で暗号化できます。")
            .arg(file);
    }
    return QStringLiteral(
               "「%1」は暗号化された日記ですが、この日記には鍵ファイル「%2」が"
               "ないため、表示していません。")
        .arg(file, FolderPrefix() + QString::fromLatin1(kDiaryKeyFileName));
}

QString EntryStore::ReadEntryBody(const QString& name) const {
    const QByteArray data = ReadEntryBytes(name);
    return DecodeCp932(LinesWithCrLf(AfterFirstLine(data)));
}

DeleteResult EntryStore::DeleteEntry(const EntryList& list, int index) {
    if (index < 0 || index >= list.Count()) {
        DeleteResult result;
        result.error = DeleteFailure(QStringLiteral("削除する日記が選ばれていません"));
        return result;
    }
    return DeleteEntry(ShownEntry::At(list, index));
}

DeleteResult EntryStore::DeleteEntry(const ShownEntry& shown) {
    DeleteResult result = DeleteEntryFile(shown);
    if (result.ok) {
        QString why;
        result.deleted.pictures =
            TakeEntryPictures(folder_, result.deleted.diskName, History(), &why);
        if (!why.isEmpty()) {
            result.note += QStringLiteral("\n写真は日記フォルダーに残っています（%1）。").arg(why);
        }
    }
    return result;
}

DeleteResult EntryStore::DeleteEntryFile(const ShownEntry& shown) {
    impl_->Ready(Impl::Need::Watch);
    DeleteResult result;
    const QString& name = shown.name;
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        result.error = DeleteFailure(QStringLiteral("削除する日記が選ばれていません"));
        return result;
    }
    const QByteArray path = LocalPath(name);
    const QByteArray folder = QFile::encodeName(FolderPrefix());
    const QByteArray bare = path.mid(folder.size());
    const UniqueFd dir = OpenFolder(folder);
    if (!dir.Valid()) {
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, errno));
        return result;
    }
    const QString changed =
        DeleteFailure(QStringLiteral("この日記は表示された後にほかのプログラムで変更されています"));
    // The file is not as the last scan saw it: the next scan reads the folder
    // whole rather than trust what the change watch reported.
    auto doubt = [this] { impl_->cache.Clear(); };

    // Only the file the user was shown goes: the same file, unchanged since
    // the scan, with the title that was confirmed.
    struct stat st {};
    if (fstatat(dir.Get(), bare.constData(), &st, 0) != 0) {
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, errno));
        return result;
    }
    const EntryStamp before = StampEntryFile(dir.Get(), bare.constData());
    const EntryStamp& listed = shown.stamp;
    if (!before.Valid() || (listed.Valid() && before != listed)) {
        doubt();
        result.error = changed;
        return result;
    }

    // What is removed must be the file the user confirmed, with the title
    // the box showed.
    auto confirmedFile = [&](const EntryStamp& now, const QString& title) {
        return SameFileAndContent(now, before) && shown.title == title;
    };
    result.deleted.name = name;
    result.deleted.diskName = bare;

    // The text goes to the history before the file moves, so that a kill at
    // any point leaves it there or still at its name. Should the delete
    // not happen after all, the version goes again.
    const KeepResult version = impl_->history.KeepFile(dir.Get(), bare, bare, before);
    if (!version.Ok()) {
        if (version.error == ESTALE) {
            doubt();
            result.error = changed;
        } else if (faccessat(dir.Get(), ".", W_OK, AT_EACCESS) != 0) {
            // A folder nothing can be removed from: the delete's own reason.
            result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, errno));
        } else {
            result.error = DeleteFailure(NotKeptReason(version.error));
        }
        return result;
    }
    auto undoKeep = [&] { impl_->history.Discard(version.version); };

    // Where the desktop's trash lies on this file system the move into it
    // holds the file while it is checked: what was checked is what stays in
    // the trash, even if another program puts a new file under the entry's
    // name meanwhile. Whatever keeps it from the trash, the entry is removed
    // outright below, and the report says why.
    OutrightWhy why;
    if (IsLink(dir.Get(), bare.constData())) {
        why.clause = QStringLiteral("この日記はリンクのため、リンクだけを");
        why.after = QStringLiteral("リンク先のファイルはそのままです。");
    } else if (HomeTrashFor(folder_).isEmpty()) {
        why.clause = QStringLiteral("この日記のドライブにはごみ箱がないため");
    } else {
        const TrashMove moved = MoveToTrash(dir.Get(), bare, AbsoluteEntryPath(folder_, bare));
        if (moved.Ok()) {
            const TrashedFile& trashed = moved.file;
            const QByteArray inTrash = QFile::encodeName(trashed.path);
            EntryStamp now;
            const QString title = TitleOfFile(AT_FDCWD, inTrash.constData(), &now);
            if (!now.Valid()) {
                now = StampEntryFile(AT_FDCWD, inTrash.constData());
            }
            if (!confirmedFile(now, title)) {
                if (PutBackFrom(AT_FDCWD, inTrash, dir.Get(), bare)) {
                    DropTrashInfo(trashed);
                }
                undoKeep();
                doubt();
                result.error = changed;
                return result;
            }
            fsync(dir.Get());
            result.ok = true;
            result.deleted.trashedPath = trashed.path;
            result.deleted.trashInfoPath = trashed.infoPath;
            result.deleted.stamp = now;
            return result;
        }
        why.clause = moved.refusal == TrashRefusal::Unusable
                         ? QStringLiteral("ごみ箱が使えないため")
                         : QStringLiteral("ごみ箱に移せないため");
        why.reason = moved.reason;
    }

    // Removed outright. The file is moved to a name of its own before it is
    // checked, so that what was checked is what gets removed even if another
    // program puts a new file under the entry's name meanwhile.
    QByteArray held;
    int err = EEXIST;
    for (int attempt = 0; attempt < kTempNameAttempts && err == EEXIST; ++attempt) {
        held = HeldName();
        err = renameat2(dir.Get(), bare.constData(), dir.Get(), held.constData(),
                        RENAME_NOREPLACE) == 0
                  ? 0
                  : errno;
    }
    const bool moved = err == 0;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        held = bare;  // no RENAME_NOREPLACE here: check and remove in place
    } else if (!moved) {
        undoKeep();
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, err));
        return result;
    }
    EntryStamp now;
    const QString title = TitleOfFile(dir.Get(), held.constData(), &now);
    if (!now.Valid()) {
        now = StampEntryFile(dir.Get(), held.constData());  // a file that cannot be read
    }
    if (!confirmedFile(now, title)) {
        if (moved) {
            PutBack(dir.Get(), held, bare);
        }
        undoKeep();
        doubt();
        result.error = changed;
        return result;
    }
    // Its content and mode stay in memory, so that the delete can be undone.
    result.deleted.bytes =
        ReadEntryFile(dir.Get(), held.constData(), kEntryReadLimit, ReadUntil::Limit);
    result.deleted.bytesKept = result.deleted.bytes.size() == now.size;
    struct stat kept {};
    if (fstatat(dir.Get(), held.constData(), &kept, 0) == 0) {
        result.deleted.mode = kept.st_mode & 07777;
    }
    if (unlinkat(dir.Get(), held.constData(), 0) != 0) {
        err = errno;
        if (moved) {
            PutBack(dir.Get(), held, bare);
        }
        undoKeep();
        result.error = DeleteFailure(FileErrorReason(FileTask::DeleteEntry, err));
        result.deleted = {};
        return result;
    }
    result.deleted.stamp = now;
    result.ok = true;
    result.note = why.Note(result.deleted.bytesKept);
    return result;
}

WriteResult EntryStore::ReplaceEntry(const QString& name, const QByteArray& bytes,
                                     const EntryStamp& expected, bool* changed) {
    QByteArray sealed = bytes;
    QString why;
    if (!impl_->Seal(sealed, &why)) {
        *changed = false;
        WriteResult result;
        result.error = WriteFailure(why);
        return result;
    }
    return ReplaceFileOf(name, sealed, expected, changed);
}

WriteResult EntryStore::ReplaceFileOf(const QString& name, const QByteArray& bytes,
                                      const EntryStamp& expected, bool* changed) {
    WriteResult result;
    *changed = false;
    const QByteArray folder = QFile::encodeName(FolderPrefix());
    const QByteArray bare = LocalPath(name).mid(folder.size());
    if (name.isEmpty() || bare.isEmpty() || bare.contains('/')) {
        result.error = WriteFailure(QStringLiteral("保存する日記が選ばれていません"));
        return result;
    }
    const UniqueFd dir = OpenFolder(folder);
    if (!dir.Valid()) {
        result.error = WriteFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    // A link is never written through nor replaced by a file.
    if (IsLink(dir.Get(), bare.constData())) {
        *changed = true;
        return result;
    }
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    options.expected = expected;
    // The text replaced goes to the history once the file is checked, just
    // before the new one takes its name: a kill in between leaves a version
    // that is still the entry's own file, which the history does not list.
    KeepResult kept;
    options.beforeRename = [&] {
        kept = impl_->history.KeepFile(dir.Get(), bare, bare, expected);
        return kept.error;
    };
    // An entry keeps the mode its owner gave it.
    const SafeWriteResult written =
        ReplaceFile(dir.Get(), bare, bytes, FileMode::Private().KeepingReplaced(), options);
    if (!written.Ok() && kept.Ok()) {
        impl_->history.Discard(kept.version);
    }
    if (written.targetChanged || (!kept.Ok() && kept.error == ESTALE)) {
        *changed = true;
        return result;
    }
    if (!written.Ok()) {
        result.error = WriteFailure(kept.Ok() || written.error != kept.error
                                        ? FileErrorReason(FileTask::WriteEntry, written.error)
                                        : NotKeptReason(kept.error));
        return result;
    }
    result.ok = true;
    result.fileName = name;
    return result;
}

RestoreResult EntryStore::RestoreEntry(const DeletedEntry& entry) {
    RestoreResult result = RestoreEntryFile(entry);
    if (result.ok && !entry.pictures.folderName.isEmpty()) {
        const QString why =
            RestoreEntryPictures(folder_, entry.pictures, DiskName(result.fileName), History());
        if (!why.isEmpty()) {
            result.error = why;
        }
    }
    return result;
}

RestoreResult EntryStore::RestoreEntryFile(const DeletedEntry& entry) {
    RestoreResult result;
    const QByteArray own = entry.diskName;
    if (!entry.Valid() || own.isEmpty() || own.contains('/')) {
        result.error = RestoreFailure(QStringLiteral("元に戻す日記がありません"));
        return result;
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder_));
    if (!dir.Valid()) {
        result.error = RestoreFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    int err = EEXIST;
    if (entry.Trashed()) {
        const QByteArray inTrash = QFile::encodeName(entry.trashedPath);
        const EntryStamp now = StampEntryFile(AT_FDCWD, inTrash.constData());
        if (!now.Valid() || !SameFileAndContent(now, entry.stamp)) {
            result.error = RestoreFailure(
                QStringLiteral("削除した日記はもうごみ箱にありません。ごみ箱が空にされたか、"
                               "ほかのプログラムで元に戻されています"));
            return result;
        }
        for (int attempt = 0; attempt < kMaxSecondsAhead && err == EEXIST; ++attempt) {
            const QByteArray name = RestoreName(own, attempt);
            err = MoveNoReplace(AT_FDCWD, inTrash.constData(), dir.Get(), name.constData());
            if (err == 0) {
                DropTrashInfo(TrashedFile{entry.trashedPath, entry.trashInfoPath});
                result.fileName = ListedName(name);
            }
        }
    } else if (entry.bytesKept) {
        SafeWriteOptions options;
        options.tempPrefix = kTempPrefix.toByteArray();
        // With the mode the file had when it was deleted.
        const SafeWriteResult written = WriteNewFile(
            dir.Get(), entry.bytes, [&own](int attempt) { return RestoreName(own, attempt); },
            kMaxSecondsAhead, FileMode::Exactly(entry.mode), options);
        err = written.error;
        result.fileName = ListedName(written.name);
    } else {
        result.error = RestoreFailure(
            QStringLiteral("この日記は大きすぎたため、削除したときに内容を残せませんでした"));
        return result;
    }
    if (err != 0) {
        result.error =
            err == EEXIST
                ? RestoreFailure(QStringLiteral("この日記の名前に使える時刻がすべて使われています"))
                : RestoreFailure(FileErrorReason(FileTask::WriteEntry, err));
        return result;
    }
    fsync(dir.Get());
    result.ok = true;
    return result;
}

QString EntryStore::ListedName(const QByteArray& diskName) const {
    const QByteArray suffix = impl_->DiskSuffix();
    return QFile::decodeName(!suffix.isEmpty() && diskName.endsWith(suffix)
                                 ? diskName.chopped(suffix.size())
                                 : diskName);
}

QByteArray EntryStore::DiskName(const QString& name) const {
    return LocalPath(name).mid(QFile::encodeName(FolderPrefix()).size());
}

EntryHistory& EntryStore::History() {
    return impl_->history;
}

const EntryHistory& EntryStore::History() const {
    return impl_->history;
}

KeepResult EntryStore::KeepFileAsVersion(const QString& entry, const QString& file) {
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder_));
    if (!dir.Valid()) {
        KeepResult result;
        result.error = errno;
        return result;
    }
    return impl_->history.KeepFile(dir.Get(), DiskName(file), DiskName(entry));
}

KeepResult EntryStore::KeepBytesAsVersion(const QString& entry, const QByteArray& bytes) {
    QByteArray sealed = bytes;
    QString why;
    if (!impl_->Seal(sealed, &why)) {
        KeepResult result;
        result.error = EIO;
        return result;
    }
    return impl_->history.KeepBytes(DiskName(entry), sealed);
}

RestoreResult EntryStore::RestoreVersion(const QString& entry, const QString& versionId) {
    RestoreResult result;
    const QByteArray own = DiskName(entry);
    const HistoryVersion version = impl_->history.FindVersion(own, versionId);
    if (!version.Valid()) {
        result.error = VersionRestoreFailure(QStringLiteral("その版は履歴にありません"));
        return result;
    }
    bool whole = false;
    const QByteArray bytes = impl_->history.ReadVersion(version, &whole);
    if (!whole) {
        result.error = VersionRestoreFailure(QStringLiteral("その版を読めません"));
        return result;
    }
    if (bytes.size() > kEntryReadLimit) {
        result.error = VersionRestoreFailure(QStringLiteral(
            "その版は大きすぎます。1 件の日記は 16 MB（16,777,216 バイト）までです"));
        return result;
    }
    const UniqueFd dir = OpenFolder(QFile::encodeName(folder_));
    if (!dir.Valid()) {
        result.error = VersionRestoreFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    struct stat st {};
    if (fstatat(dir.Get(), own.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            result.error = VersionRestoreFailure(
                QStringLiteral("この日記はリンクか、ふつうのファイルではありません"));
            return result;
        }
        // In place of the entry as it is now, whose text is kept first.
        bool changed = false;
        const WriteResult written = ReplaceFileOf(ListedName(own), bytes, StampOf(st), &changed);
        if (changed) {
            result.error = VersionRestoreFailure(QStringLiteral(
                "この日記はちょうどほかのプログラムで変更されました。もう一度お試しください"));
            return result;
        }
        if (!written.ok) {
            result.error = written.error;
            return result;
        }
        result.ok = true;
        result.fileName = ListedName(own);
        return result;
    }
    if (errno != ENOENT) {
        result.error = VersionRestoreFailure(FileErrorReason(FileTask::WriteEntry, errno));
        return result;
    }
    // A deleted entry comes back as a new file, with the version's mode.
    SafeWriteOptions options;
    options.tempPrefix = kTempPrefix.toByteArray();
    const SafeWriteResult written = WriteNewFile(
        dir.Get(), bytes, [&own](int attempt) { return RestoreName(own, attempt); },
        kMaxSecondsAhead, FileMode::Private(), options);
    if (!written.Ok()) {
        result.error =
            written.error == EEXIST
                ? VersionRestoreFailure(
                      QStringLiteral("この日記の名前に使える時刻がすべて使われています"))
                : VersionRestoreFailure(FileErrorReason(FileTask::WriteEntry, written.error));
        return result;
    }
    // Its pictures went to the history with it.
    RestorePicturesFromHistory(folder_, own, written.name, impl_->history);
    result.ok = true;
    result.fileName = ListedName(written.name);
    return result;
}
