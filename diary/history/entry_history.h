#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "diary/files/file_stamp.h"
#include "diary/listing/entry_opening.h"

class SettingsStore;

// The history of a diary's entries: every text an entry had before an edit,
// a delete or a restore replaced it, kept as a version inside the diary
// folder, in the hidden folder ".penlark-history". Each entry has a folder
// of its own there, named as the entry's file; each version is a file
//
//   .penlark-history/<entry file>/<yyyymmddhhmmsszzz>-<computer>.drf
//
// holding exactly the bytes the entry had: the time (UTC, to the
// millisecond) is when it was replaced, the computer the short random id of
// the installation that replaced it (HistoryComputerId), so versions kept on
// two computers of a shared diary never share a name. The listing reads only
// *.drf files directly in the diary folder, so versions never show as
// entries; a sync tool carries them to the other computers like any file. A
// version is a hard link to the replaced file where the file system allows
// it (no copy), a copy made whole or not at all otherwise.

inline constexpr char kHistoryFolderName[] = ".penlark-history";

// Which versions the history keeps: every version replaced within the last
// days, and the newest atLeast of each entry whatever their age. The newest
// version of an entry is never removed, whatever the values: for a deleted
// entry it is the only copy of its text.
struct HistoryRetention {
    int days = 90;
    int atLeast = 20;
    bool operator==(const HistoryRetention&) const = default;
};

// Setting keys: the installation's id, and the two numbers of the retention.
inline const QString kSettingHistoryId = QStringLiteral("historyid");
inline const QString kSettingHistoryDays = QStringLiteral("historydays");
inline const QString kSettingHistoryKeep = QStringLiteral("historykeep");

// This installation's id: eight characters (a-z, 0-9) drawn at random the
// first time and kept in the settings. Where the settings cannot keep it,
// one made from this computer's tag, which stays the same on this computer.
QByteArray HistoryComputerId(SettingsStore& settings);
// The retention the settings give (historydays, historykeep), the defaults
// for what is absent or not a number; days at least 0, atLeast at least 1.
HistoryRetention ReadHistoryRetention(const SettingsStore& settings);

// One kept version.
struct HistoryVersion {
    QByteArray entry;       // the entry's bare file name on disk
    QByteArray fileName;    // the version's bare file name in the entry's folder
    QString id;             // how commands name it: fileName without ".drf"
    qint64 replacedMs = 0;  // when it was replaced, milliseconds since the epoch (UTC)
    QString computer;       // the installation that kept it
    EntryStamp stamp;       // its file (size, identity)
    bool Valid() const { return !fileName.isEmpty(); }
};

// An entry that has versions but no file in the diary folder.
struct DeletedHistoryEntry {
    QByteArray entry;       // its bare file name
    HistoryVersion newest;  // its last text
    int versions = 0;
};

// What the history holds, for `history --size`.
struct HistorySize {
    qint64 bytes = 0;  // on disk, each file once however many names it has
    int versions = 0;
    int entries = 0;
};

// Result of keeping a version.
struct KeepResult {
    int error = 0;  // 0, or the errno of the failure: nothing was kept
    HistoryVersion version;
    bool linked = false;  // a hard link to the file, not a copy
    bool Ok() const { return error == 0; }
};

// The history of the diary in one folder. Every call opens, uses and closes
// its files; it may be used from any thread, one call at a time.
class EntryHistory {
  public:
    EntryHistory(QString diaryFolder, QByteArray computerId);

    // Takes the computer id (HistoryComputerId) and the retention from
    // settings when the first version is kept or pruned, so that a diary
    // only read never writes the settings. settings outlives the history.
    void UseSettings(SettingsStore* settings) {
        settings_ = settings;
        settingsTaken_ = false;
    }
    const QByteArray& ComputerId() const { return computerId_; }
    void SetComputerId(QByteArray id) { computerId_ = std::move(id); }
    const HistoryRetention& Retention() const { return retention_; }
    void SetRetention(const HistoryRetention& retention) { retention_ = retention; }
    // The history folder's path (it may not exist yet).
    QByteArray FolderPath() const;

    // Keeps the file file of folder dirfd (the diary folder, or the trash)
    // as a version of entry, replaced now: a hard link where the file
    // system allows, else a copy of its bytes, written whole and flushed.
    // A link at file is followed and its target's bytes copied. The
    // version's identity is checked after the link: expected, when valid,
    // is the file it must be (device and inode), ESTALE otherwise. Then
    // the entry's older versions are pruned by the retention.
    KeepResult KeepFile(int dirfd, const QByteArray& file, const QByteArray& entry,
                        const EntryStamp& expected = {});
    // Keeps bytes as a version of entry (a text that exists in no file, or
    // the text of another file that is about to go, such as a conflict
    // copy's), written whole and flushed, with permissions mode.
    KeepResult KeepBytes(const QByteArray& entry, QByteArrayView bytes, unsigned mode = 0600);
    // Removes a version just kept when the change it was kept for did not
    // happen after all.
    void Discard(const HistoryVersion& version);

    // The versions of entry, newest first. A version that is the very file
    // at the entry's name (a change cut short after its version was kept,
    // or a delete undone from the trash) is no version, and is left out;
    // two names of one file show once, under the newer.
    QList<HistoryVersion> Versions(const QByteArray& entry) const;
    // The version of entry with this id; invalid when there is none.
    HistoryVersion FindVersion(const QByteArray& entry, const QString& id) const;
    // The version's bytes, whole (empty for a file that cannot be read;
    // *ok, when given, says whether it was read whole).
    QByteArray ReadVersion(const HistoryVersion& version, bool* ok = nullptr) const;
    // Its first line, decoded from CP932, for lists (decrypted in an
    // encrypted diary; empty when that cannot be done).
    QString VersionTitle(const HistoryVersion& version) const;
    // What the version holds as its plain entry would: ReadVersion's bytes
    // in a plain diary, decrypted in memory in an encrypted one.
    OpenedEntry OpenVersion(const HistoryVersion& version) const;
    // How versions are read: the entry store keeps it as its own.
    void UseSealing(EntrySealing sealing) { sealing_ = std::move(sealing); }

    // Entries with versions and no file in the diary folder, newest delete
    // first.
    QList<DeletedHistoryEntry> DeletedEntries() const;

    HistorySize Size() const;

    // Removes the versions of entry the retention lets go, as of nowMs
    // (the diary clock's when negative), never the newest, and the second
    // names of one file. Gives the number of names removed.
    int Prune(const QByteArray& entry, qint64 nowMs = -1);

    // The version's file name for a time and computer.
    static QByteArray VersionFileName(qint64 replacedMs, QByteArrayView computer);
    // Parses a version file name; false for any other name.
    static bool ParseVersionFileName(QByteArrayView name, qint64* replacedMs, QString* computer);

  private:
    void TakeSettings();

    EntrySealing sealing_;
    SettingsStore* settings_ = nullptr;
    bool settingsTaken_ = false;
    QString diaryFolder_;
    QByteArray computerId_;
    HistoryRetention retention_;
};
