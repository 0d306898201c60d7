// Two copies of the program on one diary folder and one settings file.
#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QSet>
#include <cstdio>
#include <memory>
#include <thread>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "tests/reliability/rel_support.h"
#include "tests/reliability/save_content.h"
#include "tests/support/diary_test_support.h"

namespace {

using namespace std::chrono_literals;

class TwoCopiesTest : public ::testing::Test {
  protected:
    TwoCopiesTest()
        : diary_(temp_.MakeFolder(QStringLiteral("diary"))),
          settings_(temp_.File(QStringLiteral("at.ini"))) {}

    // Reads a worker's answers to a burst until "done"; gives the names.
    static QStringList BurstNames(rel::Worker& worker) {
        QStringList names;
        while (const std::optional<QString> line = worker.ReadLine(60s)) {
            if (*line == QStringLiteral("done")) {
                return names;
            }
            if (line->startsWith(QStringLiteral("saved "))) {
                names.append(line->mid(6));
            } else {
                ADD_FAILURE() << "worker said: " << line->toStdString();
            }
        }
        ADD_FAILURE() << "worker stopped answering";
        return names;
    }

    diary_test::TempFolder temp_;
    QString diary_;
    QString settings_;
};

TEST_F(TwoCopiesTest, SavingInTheSameSecondsGivesOneFilePerSaveAndReplacesNone) {
    constexpr int kSaves = 150;
    rel::Worker a(diary_, settings_);
    rel::Worker b(diary_, settings_);
    ASSERT_TRUE(a.Running() && b.Running());
    // Both start at once and save as fast as they can, so that they keep
    // reaching for the same names.
    a.Send(QStringLiteral("burst A 0 %1 1").arg(kSaves));
    b.Send(QStringLiteral("burst B 0 %1 1").arg(kSaves));
    const QStringList namesA = BurstNames(a);
    const QStringList namesB = BurstNames(b);
    ASSERT_EQ(namesA.size(), kSaves);
    ASSERT_EQ(namesB.size(), kSaves);

    QHash<QString, rel::SaveId> expected;
    for (int i = 0; i < kSaves; ++i) {
        ASSERT_FALSE(expected.contains(namesA[i])) << namesA[i].toStdString();
        expected.insert(namesA[i], {QStringLiteral("A"), i, 1});
    }
    for (int i = 0; i < kSaves; ++i) {
        ASSERT_FALSE(expected.contains(namesB[i]))
            << "both copies reported " << namesB[i].toStdString();
        expected.insert(namesB[i], {QStringLiteral("B"), i, 1});
    }

    const QStringList listing = EntryStore(diary_).ReadListing();
    EXPECT_EQ(listing.size(), 2 * kSaves);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(diary_test::ReadAll(QDir(diary_).filePath(it.key())),
                  rel::SaveFileBytes(it.value()))
            << it.key().toStdString() << " does not hold save " << it.value().tag.toStdString()
            << " " << it.value().seq;
    }
    // The saves of one copy keep their order in the names.
    for (int i = 1; i < kSaves; ++i) {
        EXPECT_LT(namesA[i - 1], namesA[i]);
        EXPECT_LT(namesB[i - 1], namesB[i]);
    }
    EXPECT_EQ(a.Quit(), 0);
    EXPECT_EQ(b.Quit(), 0);
}

TEST_F(TwoCopiesTest, EachSeesTheOthersSavesAndDeletesAtItsNextScan) {
    rel::Worker a(diary_, settings_);
    rel::Worker b(diary_, settings_);
    ASSERT_TRUE(a.Running() && b.Running());
    // Both have scanned once (and so set up whatever they keep between scans).
    for (rel::Worker* w : {&a, &b}) {
        w->Send(QStringLiteral("scan"));
        ASSERT_EQ(w->ReadLine(), QStringLiteral("listing 0"));
        ASSERT_EQ(w->ReadLine(), QStringLiteral("end"));
    }
    for (int round = 0; round < 10; ++round) {
        rel::Worker& writer = round % 2 ? b : a;
        rel::Worker& reader = round % 2 ? a : b;
        const rel::SaveId id{round % 2 ? QStringLiteral("B") : QStringLiteral("A"), round, 1};
        writer.Send(QStringLiteral("save %1 %2 1").arg(id.tag).arg(id.seq));
        const std::optional<QString> saved = writer.ReadLine();
        ASSERT_TRUE(saved && saved->startsWith(QStringLiteral("saved ")))
            << saved.value_or("").toStdString();
        const QString name = saved->mid(6);

        reader.Send(QStringLiteral("has ") + name);
        EXPECT_EQ(reader.ReadLine(), QStringLiteral("yes ") + rel::SaveTitle(id))
            << "round " << round;

        // Every other round the reader deletes it again; the writer's next
        // scan no longer shows it.
        if (round % 3 == 2) {
            reader.Send(QStringLiteral("delete ") + name);
            EXPECT_EQ(reader.ReadLine(), QStringLiteral("deleted"));
            writer.Send(QStringLiteral("has ") + name);
            EXPECT_EQ(writer.ReadLine(), QStringLiteral("no")) << "round " << round;
        }
    }
}

TEST_F(TwoCopiesTest, SharedSettingsKeepWholeValuesAndTheLastWriteWins) {
    // Values of different lengths, so that a torn or mixed value would show.
    const QString valueA = QStringLiteral("2003/05/14 21:07:15") + QString(3000, QLatin1Char('a'));
    const QString valueB = QStringLiteral("2024/12/31 23:59:59");
    constexpr int kWrites = 150;

    rel::Worker a(diary_, settings_);
    rel::Worker b(diary_, settings_);
    ASSERT_TRUE(a.Running() && b.Running());
    a.Send(QStringLiteral("setloop lasttime %1 %2").arg(kWrites).arg(valueA));
    b.Send(QStringLiteral("setloop lasttime %1 %2").arg(kWrites).arg(valueB));
    // Meanwhile this copy reads: every value read is one of the two, whole.
    int reads = 0;
    auto readOnce = [&] {
        const QString value =
            SettingsStore(settings_).ReadSetting(kSettingLastTime, QStringLiteral("absent"));
        ++reads;
        return value == valueA || value == valueB || value == QStringLiteral("absent");
    };
    bool aDone = false;
    bool bDone = false;
    while (!aDone || !bDone) {
        ASSERT_TRUE(readOnce()) << "a read gave a value neither copy wrote";
        for (auto [worker, done] : {std::pair{&a, &aDone}, std::pair{&b, &bDone}}) {
            if (*done) {
                continue;
            }
            if (const std::optional<QString> line = worker->ReadLine(0ms)) {
                EXPECT_EQ(*line, QStringLiteral("done 0")) << "some writes failed";
                *done = true;
            }
        }
    }
    EXPECT_GT(reads, 10);

    // The last write wins: a copy that writes after both sees its own value,
    // and so does the other copy.
    a.Send(QStringLiteral("set lasttime %1").arg(valueB));
    ASSERT_EQ(a.ReadLine(), QStringLiteral("set"));
    b.Send(QStringLiteral("get lasttime"));
    EXPECT_EQ(b.ReadLine(), QStringLiteral("value ") + valueB);
    EXPECT_EQ(SettingsStore(settings_).ReadSetting(kSettingLastTime, {}), valueB);
}

TEST_F(TwoCopiesTest, OneCopysSettingIsNotLostWhenTheOtherWritesAnother) {
    rel::Worker a(diary_, settings_);
    rel::Worker b(diary_, settings_);
    ASSERT_TRUE(a.Running() && b.Running());
    a.Send(QStringLiteral("setloop log0 100 DONE."));
    b.Send(QStringLiteral("setloop lasttime 100 2003/05/14 21:07:15"));
    EXPECT_EQ(a.ReadLine(), QStringLiteral("done 0"));
    EXPECT_EQ(b.ReadLine(), QStringLiteral("done 0"));
    const SettingsStore store(settings_);
    EXPECT_EQ(store.ReadSetting(kSettingLog0, QStringLiteral("N")), QStringLiteral("DONE."));
    EXPECT_EQ(store.ReadSetting(kSettingLastTime, {}), QStringLiteral("2003/05/14 21:07:15"));
}

// Six editors of one entry (windows, scripts) each read it and save it back
// with what they read as the precondition. A save may only replace the text
// it was read from: each text is replaced by at most one save, the saves
// form one unbroken chain from the first text to the last, and every save
// that found its text replaced was refused and said so.
TEST_F(TwoCopiesTest, SixEditorsOfOneEntryNeverOverwriteEachOthersSaves) {
    constexpr int kEditors = 6;
    constexpr int kEdits = 300;
    const QString name = QStringLiteral("20030514210709.drf");
    ASSERT_TRUE(diary_test::WriteRaw(QDir(diary_).filePath(name), "start\r\nbody\r\n"));
    std::vector<std::unique_ptr<rel::Worker>> editors;
    for (int i = 0; i < kEditors; ++i) {
        editors.push_back(std::make_unique<rel::Worker>(diary_, settings_));
        ASSERT_TRUE(editors.back()->Running());
    }
    for (int i = 0; i < kEditors; ++i) {
        editors[i]->Send(QStringLiteral("edits %1 E%2 %3").arg(name).arg(i).arg(kEdits));
    }
    QHash<QString, QString> savedOn;   // a save's text -> the text it replaced
    QHash<QString, int> replacements;  // a text -> the saves that replaced it
    QStringList refusedOn;
    for (const auto& editor : editors) {
        int answers = 0;
        while (const std::optional<QString> line = editor->ReadLine(120s)) {
            if (*line == QStringLiteral("done")) {
                break;
            }
            ++answers;
            const QStringList parts = line->split(u' ');
            if (parts.size() == 3 && parts[0] == QStringLiteral("saved")) {
                savedOn.insert(parts[1], parts[2]);
                ++replacements[parts[2]];
            } else if (parts.size() == 3 && parts[0] == QStringLiteral("refused")) {
                refusedOn.append(parts[2]);
            } else {
                ADD_FAILURE() << "an editor said: " << line->toStdString();
            }
        }
        EXPECT_EQ(answers, kEdits) << "an editor stopped answering";
    }

    int lost = 0;
    for (auto it = replacements.cbegin(); it != replacements.cend(); ++it) {
        lost += it.value() - 1;
    }
    EXPECT_EQ(lost, 0) << "saves whose text another save had already replaced, of "
                       << savedOn.size() << " saves";
    // Every refusal was right: the text it was read from had been replaced.
    for (const QString& base : refusedOn) {
        EXPECT_TRUE(replacements.contains(base)) << base.toStdString() << " was still there";
    }
    // The chain from the first text reaches every save and ends at the file.
    QHash<QString, QString> next;
    for (auto it = savedOn.cbegin(); it != savedOn.cend(); ++it) {
        next.insert(it.value(), it.key());
    }
    QString text = QStringLiteral("start");
    int chain = 0;
    while (next.contains(text) && chain <= savedOn.size()) {
        text = next.value(text);
        ++chain;
    }
    EXPECT_EQ(chain, savedOn.size());
    const QByteArray file = diary_test::ReadAll(QDir(diary_).filePath(name));
    EXPECT_TRUE(file.startsWith(text.toLatin1() + "\r\n")) << file.toStdString();
    EXPECT_GT(savedOn.size(), 0);
    std::printf("%lld saves, %lld refusals, %d lost\n", qlonglong(savedOn.size()),
                qlonglong(refusedOn.size()), lost);
    for (const auto& editor : editors) {
        EXPECT_EQ(editor->Quit(), 0);
    }
}

}  // namespace
