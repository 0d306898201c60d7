// A diary is private: under umask 022, every file and folder the program
// makes for it, on every path that writes one, is its owner's alone; an
// entry its owner opened to others keeps that mode; exports are shared.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <map>
#include <string>

#include "diary/listing/listing_index.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_edit.h"
#include "diary/store/entry_store.h"
#include "export/html_diary.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::ReadAll;
using diary_test::Sjis;
using diary_test::WriteRaw;

// Environment variables set for one test and put back afterwards.
class ScopedEnv {
  public:
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value.has_value()) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }
    void Set(const char* name, const QString& value) {
        Save(name);
        qputenv(name, QFile::encodeName(value));
    }
    void Unset(const char* name) {
        Save(name);
        qunsetenv(name);
    }

  private:
    void Save(const char* name) {
        if (!saved_.count(name)) {
            saved_[name] =
                qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<QByteArray>> saved_;
};

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// path and everything under it, links not followed.
void Walk(const QString& path, QStringList& out) {
    out.append(path);
    if (!S_ISDIR(ModeOf(path))) {
        return;
    }
    for (const std::string& name : diary_test::RawNames(path)) {
        Walk(path + u'/' + QString::fromStdString(name), out);
    }
}

// Edits the entry through the same calls as the entry window.
void Edit(EntryStore& store, const QString& name, const QString& title) {
    const EditableEntry entry = ReadEntryForEdit(store, name);
    ASSERT_TRUE(entry.ok) << entry.error.toStdString();
    const EditSaveResult saved = SaveEditedEntry(store, entry, title, QStringLiteral("本文"));
    ASSERT_TRUE(saved.write.ok) << saved.write.error.toStdString();
}

DeleteResult DeleteNamed(EntryStore& store, const QString& name) {
    EntryList list;
    const int count = store.ScanEntries(list);
    for (int i = 0; i < count; ++i) {
        if (list.NameAt(i) == name) {
            return store.DeleteEntry(list, i);
        }
    }
    return {};
}

TEST(PrivateFiles, NothingTheProgramMakesCanBeReadByAnotherUser) {
    const diary_test::TempFolder root;
    const QString home = root.MakeFolder(QStringLiteral("home"));
    // The diary folder as an older install left it, open to others: what
    // is in it must still be private.
    const QString diary = root.MakeFolder(QStringLiteral("Penlark"), 0755);
    const QString own = QStringLiteral("20030514210709.drf");  // opened to the group on purpose
    ASSERT_TRUE(WriteRaw(diary + u'/' + own, Sjis(QStringLiteral("共有\r\n本文\r\n"))));
    ASSERT_EQ(chmod(QFile::encodeName(diary + u'/' + own).constData(), 0640), 0);
    // Settings an older version left open to others.
    const QString oldSettings = root.MakeFolder(QStringLiteral("old")) + QStringLiteral("/at.ini");
    ASSERT_TRUE(WriteRaw(oldSettings, "[sv]\nlog0=DONE.\n"));
    ASSERT_EQ(chmod(QFile::encodeName(oldSettings).constData(), 0644), 0);

    ScopedEnv env;
    env.Set("HOME", home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        env.Unset(name);
    }
    const mode_t savedMask = umask(022);

    // penlark new, the program itself, in the diary folder it lives in.
    const QString program = diary + QStringLiteral("/penlark");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PENLARK_BINARY), program));
    QProcess process;
    QProcessEnvironment processEnv = QProcessEnvironment::systemEnvironment();
    processEnv.remove(QStringLiteral("DISPLAY"));
    processEnv.remove(QStringLiteral("WAYLAND_DISPLAY"));
    processEnv.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(processEnv);
    process.start(program, {QStringLiteral("new"), QStringLiteral("--title"),
                            QStringLiteral("晴れ"), QStringLiteral("散歩した。")});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    EntryStore store(diary);
    QStringList entries = store.ReadListing();
    ASSERT_EQ(entries.size(), 2);
    const QString made = entries[0] == own ? entries[1] : entries[0];
    EXPECT_EQ(ModeOf(diary + u'/' + made) & 07777, 0600u) << "penlark new";

    // Edits of both, the new one from the window as well.
    Edit(store, own, QStringLiteral("共有の題"));
    Edit(store, made, QStringLiteral("晴れのち曇り"));
    const WriteResult window = store.WriteEntryAt(QDateTime(QDate(2004, 1, 1), QTime(9, 0)),
                                                  QStringLiteral("窓から"), QStringLiteral("x"));
    ASSERT_TRUE(window.ok) << window.error.toStdString();
    EXPECT_EQ(ModeOf(diary + u'/' + own) & 07777, 0640u) << "the owner's mode after an edit";

    // Into the trash (made on the way) and back; the window's entry stays
    // in the trash.
    DeleteResult trashed = DeleteNamed(store, own);
    ASSERT_TRUE(trashed.ok && trashed.deleted.Trashed()) << trashed.error.toStdString();
    EXPECT_EQ(ModeOf(trashed.deleted.trashedPath) & 07777, 0640u) << "in the trash";
    ASSERT_TRUE(store.RestoreEntry(trashed.deleted).ok);
    EXPECT_EQ(ModeOf(diary + u'/' + own) & 07777, 0640u) << "back from the trash";
    const DeleteResult left = DeleteNamed(store, window.fileName);
    ASSERT_TRUE(left.ok && left.deleted.Trashed()) << left.error.toStdString();

    // Deleted outright (a trash that cannot be used) and undone from the
    // kept bytes.
    const QString blocked = root.File(QStringLiteral("blocked"));
    ASSERT_TRUE(WriteRaw(blocked, "x"));
    env.Set("XDG_DATA_HOME", blocked);
    const DeleteResult removed = DeleteNamed(store, own);
    ASSERT_TRUE(removed.ok && !removed.deleted.Trashed()) << removed.error.toStdString();
    ASSERT_TRUE(store.RestoreEntry(removed.deleted).ok);
    EXPECT_EQ(ModeOf(diary + u'/' + own) & 07777, 0640u) << "undone from the kept bytes";
    env.Unset("XDG_DATA_HOME");

    // The settings (made in a folder that is not there yet, and in place
    // of an older file), the listing index and an export.
    EXPECT_TRUE(SettingsStore().WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    EXPECT_TRUE(SettingsStore(oldSettings).WriteSetting(kSettingLog0, QStringLiteral("DONE.")));
    ListingIndex index;
    index.folder = StampFolder(QFile::encodeName(diary));
    const QByteArray indexFile =
        ListingIndexFile(QFile::encodeName(ListingIndexFolder()), QFile::encodeName(diary));
    EXPECT_TRUE(SaveListingIndex(indexFile, QFile::encodeName(diary), index));
    const QString page = diary + QStringLiteral("/mydiary.html");
    EXPECT_TRUE(WriteHtmlDiary(store, page, QStringLiteral("日記"), store.ReadListing()).ok);
    umask(savedMask);

    // What the program made: everything in the home folder, the diary's
    // entries and the settings that were rewritten.
    QStringList paths;
    Walk(home, paths);
    paths.removeAll(home);
    for (const std::string& name : diary_test::RawNames(diary)) {
        const QString path = diary + u'/' + QString::fromStdString(name);
        if (path != program && path != page) {
            paths.append(path);
        }
    }
    paths.append(oldSettings);
    for (const QString& wanted :
         {home + QStringLiteral("/.config/penlark/at.ini"), QFile::decodeName(indexFile),
          home + QStringLiteral("/.local/share/Trash/info/") + window.fileName +
              QStringLiteral(".trashinfo")}) {
        EXPECT_TRUE(paths.contains(wanted)) << wanted.toStdString() << " was not made";
    }
    QStringList closed;  // what no other user may read
    for (const QString& path : paths) {
        const mode_t mode = ModeOf(path);
        if (path.endsWith(u'/' + own)) {
            EXPECT_EQ(mode & 07777, 0640u) << path.toStdString();
            continue;
        }
        EXPECT_EQ(mode & 077, 0u) << path.toStdString() << " is open to others: " << std::oct
                                  << (mode & 07777);
        EXPECT_EQ(mode & 0700, S_ISDIR(mode) ? 0700u : 0600u) << path.toStdString();
        closed.append(path);
    }
    // An export is shared, under the umask as any new file.
    EXPECT_EQ(ModeOf(page) & 07777, 0644u);

    if (geteuid() != 0) {
        return;  // no other user to be here; the modes above tell
    }
    const int rc = diary_test::RunUnprivileged([&] {
        for (const QString& path : closed) {
            const QByteArray local = QFile::encodeName(path);
            if (S_ISDIR(ModeOf(path))) {
                DIR* dir = opendir(local.constData());
                if (dir) {
                    closedir(dir);
                }
                CHILD_CHECK(dir == nullptr);
            } else {
                const int fd = open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    std::fprintf(stderr, "another user read %s\n", local.constData());
                    close(fd);
                }
                CHILD_CHECK(fd < 0);
            }
        }
        // The page they may read: the check itself can tell.
        const int fd = open(QFile::encodeName(page).constData(), O_RDONLY | O_CLOEXEC);
        CHILD_CHECK(fd >= 0);
        close(fd);
        return 0;
    });
    ASSERT_NE(rc, diary_test::kCannotRun);
    EXPECT_EQ(rc, 0);
}

}  // namespace
