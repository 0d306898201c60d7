// history, restore, delete and edit: the history from the command line, and
// the changes it makes as the windows make them.
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "diary/history/entry_history.h"
#include "diary/store/entry_store.h"
#include "tests/cli/cli_test_support.h"

namespace {

using cli_test::CliTest;
using cli_test::ReadAll;
using cli_test::Sjis;

// Drives edit, delete, restore and history against one diary entry and checks both the entry's
// bytes and the versions kept. SetUp writes the entry, UseEditor installs a shell script as the
// editor, and Json reads back what history reports. Version ids taken from that JSON are passed on
// to restore, so the steps of a test depend on the ones before them.
const QString kName = QStringLiteral("20030514210709.drf");

class HistoryCommandsTest : public CliTest {
  protected:
    void SetUp() override {
        // The base comes first, since the lines below use the test's directory and write into its
        // diary.
        CliTest::SetUp();
        // Points the user's data folder into the test's own directory, so that a run doesn't write
        // to the real one.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
        // A developer's own EDITOR must not be started; the test without any editor relies on this
        // too.
        qunsetenv("EDITOR");
        PutEntry(kName, QStringLiteral("晴れ\r\n公園を散歩した。\r\n"));
    }
    // Environment variables outlive a test, and the script this one names goes away with its
    // directory.
    void TearDown() override { qunsetenv("VISUAL"); }

    // $VISUAL becomes a shell script with these lines; "$1" is the file.
    void UseEditor(const QString& script) {
        const QString path = Work() + QStringLiteral("/editor.sh");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        // Closing writes out the buffer and is needed before the script runs: Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        chmod(QFile::encodeName(path).constData(), 0700);
        qputenv("VISUAL", QFile::encodeName(path));
    }
    // Output that is not a JSON array comes back as an empty one, so callers check the size before
    // they index into it.
    QJsonArray Json(std::initializer_list<const char*> args) {
        EXPECT_EQ(Run(args), 0) << Err().toStdString();
        return QJsonDocument::fromJson(io_.out).array();
    }
    QByteArray Entry() const { return ReadAll(DiaryFile(kName)); }
};

// An edit in the editor, then a delete, then each comes back from the
// history, the text each replaces kept in turn.
TEST_F(HistoryCommandsTest, EditDeleteAndRestoreKeepEveryText) {
    // The script writes UTF-8 with bare line feeds, while the entry must end up in Shift_JIS with
    // CRLF.
    UseEditor(QStringLiteral("printf '曇り\\n午後は雨。\\n' > \"$1\""));
    ASSERT_EQ(Run({"edit", "20030514"}), 0) << Err().toStdString();
    EXPECT_EQ(Entry(), Sjis(QStringLiteral("曇り\r\n午後は雨。\r\n")));
    EXPECT_TRUE(LastTime() != QStringLiteral("<absent>"));

    // The single version is the text from before the edit; the current text is in the entry, not
    // in the history.
    QJsonArray versions = Json({"history", kName.toLatin1().constData(), "--json"});
    ASSERT_EQ(versions.size(), 1);
    const QJsonObject first = versions[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("晴れ"));
    EXPECT_EQ(first.value(QStringLiteral("entry")).toString(), kName);
    EXPECT_TRUE(first.value(QStringLiteral("thisComputer")).toBool());
    // The size counts stored bytes, not characters: 4+2 for the title line and 16+2 for the body
    // make 24.
    EXPECT_EQ(first.value(QStringLiteral("size")).toInt(),
              Sjis(QStringLiteral("晴れ\r\n公園を散歩した。\r\n")).size());

    ASSERT_EQ(Run({"delete", "2003/05/14 21:07"}), 0) << Err().toStdString();
    EXPECT_FALSE(QFile::exists(DiaryFile(kName)));
    EXPECT_TRUE(Out().contains(QStringLiteral("ごみ箱に移して削除しました")))
        << Out().toStdString();
    const QJsonArray deleted = Json({"history", "--deleted", "--json"});
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].toObject().value(QStringLiteral("name")).toString(), kName);
    EXPECT_EQ(deleted[0].toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("曇り"));
    // One version was kept by the edit (晴れ) and one by the delete (曇り).
    EXPECT_EQ(deleted[0].toObject().value(QStringLiteral("versions")).toInt(), 2);
    // A deleted entry is named by its file name.
    versions = Json({"history", "20030514210709", "--json"});
    ASSERT_EQ(versions.size(), 2);

    // The id in the deleted list is that of the newest version. The array is held in a variable
    // because constData points into it.
    const QByteArray newest =
        deleted[0].toObject().value(QStringLiteral("id")).toString().toLatin1();
    ASSERT_EQ(Run({"restore", "20030514210709", newest.constData()}), 0) << Err().toStdString();
    EXPECT_EQ(Entry(), Sjis(QStringLiteral("曇り\r\n午後は雨。\r\n")));
    // The list of deleted entries holds only those that are gone from the diary, so restoring
    // takes this one off it.
    EXPECT_TRUE(Json({"history", "--deleted", "--json"}).isEmpty());

    // Back to the first text; the one it replaces is kept.
    const QByteArray oldest =
        versions[1].toObject().value(QStringLiteral("id")).toString().toLatin1();
    ASSERT_EQ(Run({"restore", "20030514", oldest.constData()}), 0) << Err().toStdString();
    EXPECT_EQ(Entry(), Sjis(QStringLiteral("晴れ\r\n公園を散歩した。\r\n")));
    versions = Json({"history", "20030514", "--json"});
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_EQ(versions[0].toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("曇り"));

    ASSERT_EQ(Run({"history", "--size"}), 0) << Err().toStdString();
    EXPECT_TRUE(Out().startsWith(QStringLiteral("履歴: 1 件の日記の "))) << Out().toStdString();
    EXPECT_TRUE(Out().contains(QStringLiteral("historydays=90、historykeep=20")))
        << Out().toStdString();
}

TEST_F(HistoryCommandsTest, AnEntryChangedWhileItIsEditedStaysAndTheEditBecomesAnEntry) {
    // Another program rewrites the entry while the editor is open.
    UseEditor(QStringLiteral("printf 'other\\r\\n' > '%1'\nprintf '編集\\n本文\\n' > \"$1\"")
                  .arg(DiaryFile(kName)));
    // The script writes first to the entry's own path and then to "$1". The editor's file is thus
    // a separate copy, and the command can notice that the original changed meanwhile.
    ASSERT_EQ(Run({"edit", "20030514"}), 0) << Err().toStdString();
    EXPECT_EQ(Entry(), QByteArray("other\r\n"));
    const QStringList names = EntryNames();
    ASSERT_EQ(names.size(), 2);
    // The new entry's name sorts after the 2003 one, so it is the last.
    EXPECT_EQ(ReadAll(DiaryFile(names.last())), Sjis(QStringLiteral("編集\r\n本文\r\n")));
    EXPECT_TRUE(Out().contains(QStringLiteral("ほかのプログラムで変更された")))
        << Out().toStdString();
}

// Nothing changes, with a reason, when the edit gives nothing to write;
// the edited text is kept where it cannot be written.
TEST_F(HistoryCommandsTest, EditsThatWriteNothing) {
    const QByteArray before = Entry();
    struct Case {
        const char* name;
        QString script;
        int status;
        QString says;
        bool textKept;
    };
    // The script true leaves the file untouched and succeeds. The octal bytes are the UTF-8 form
    // of U+1F600, which Shift_JIS has no code for; only there is edited text worth keeping.
    const Case cases[] = {
        {"unchanged", QStringLiteral("true"), 0, QStringLiteral("変更はありません"), false},
        {"editor failed", QStringLiteral("exit 3"), 1, QStringLiteral("終了コード 3"), false},
        {"unencodable", QStringLiteral("printf '\\360\\237\\230\\200\\n' > \"$1\""), 1,
         QStringLiteral("U+1F600"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseEditor(c.script);
        EXPECT_EQ(Run({"edit", "20030514"}), c.status);
        // Taken before the history check below, whose run replaces the output. Both streams are
        // joined because the cases differ in whether they succeed.
        const QString said = Out() + Err();
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
        EXPECT_EQ(Entry(), before);
        EXPECT_EQ(said.contains(QStringLiteral("に残してあります")), c.textKept)
            << said.toStdString();
        EXPECT_TRUE(Json({"history", "20030514", "--json"}).isEmpty()) << "a version was kept";
    }
    // SetUp has already removed EDITOR, so now neither variable names an editor.
    qunsetenv("VISUAL");
    EXPECT_EQ(Run({"edit", "20030514"}), 1);
    EXPECT_TRUE(Err().contains(QStringLiteral("VISUAL か EDITOR"))) << Err().toStdString();
}

TEST_F(HistoryCommandsTest, WhatTheCommandsRefuse) {
    struct Case {
        std::vector<QByteArray> args;
        int status;
        QString says;
    };
    // Status 2 is for a wrong number of arguments, status 1 for a well-formed request that finds
    // no such entry or version.
    const Case cases[] = {
        {{"history"}, 2, QStringLiteral("日記を1つ")},
        {{"history", "--size", "x"}, 2, QStringLiteral("--size")},
        {{"history", "--deleted", "x"}, 2, QStringLiteral("--deleted")},
        {{"history", "1999"}, 1, QStringLiteral("当たる日記がありません")},
        {{"restore", "20030514"}, 2, QStringLiteral("日記と版")},
        {{"restore", "20030514", "20030514210709000-zz"},
         1,
         QStringLiteral("その版は履歴にありません")},
        {{"delete"}, 2, QStringLiteral("日記を1つ")},
        {{"delete", "20990101"}, 1, QStringLiteral("当たる日記がありません")},
    };
    for (const Case& c : cases) {
        // Several cases share a command, so the argument count helps to tell them apart in a
        // failure.
        SCOPED_TRACE(c.args.front().toStdString() + " " + std::to_string(c.args.size()));
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_TRUE(Err().contains(c.says)) << Err().toStdString();
    }
    // None of the refused commands may have touched the entry, restore and delete included.
    EXPECT_EQ(Entry(), Sjis(QStringLiteral("晴れ\r\n公園を散歩した。\r\n")));
}

}  // namespace
