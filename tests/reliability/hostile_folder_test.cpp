// A diary folder holding every kind of bad file beside 60,000 good entries:
// the list, the preview, delete and export stay responsive, show what can be
// shown, and never hang, crash or read without bound. The risky steps run
// under a watchdog, so that a hang fails the test instead of blocking.
#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "diary/files/entry_file.h"
#include "diary/store/entry_store.h"
#include "export/frm_output.h"
#include "export/html_diary.h"
#include "shell/window_services.h"
#include "tests/reliability/hostile_folder.h"
#include "tests/reliability/rel_gui_support.h"
#include "tests/reliability/rel_support.h"
#include "tests/support/window_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int kGood = 60000;

// Generous: the sanitizer build is several times slower than a plain one.
constexpr auto kStepLimit = 90s;

class HostileFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("making the folder"));
        folder_ = rel::MakeHostileFolder(diary_.Folder(), kGood);
    }

    // EntryList index of the file with this name on disk, or -1. The map
    // from names on disk to indices is made once per filling of the list.
    int IndexOf(const EntryList& list, const QByteArray& rawName) {
        if (indexedGeneration_ != list.Generation() || indexes_.isEmpty()) {
            indexes_.clear();
            const qsizetype prefix = QFile::encodeName(diary_.Store().FolderPrefix()).size();
            for (int i = 0; i < list.Count(); ++i) {
                indexes_.insert(diary_.Store().LocalPath(list.NameAt(i)).mid(prefix), i);
            }
            indexedGeneration_ = list.Generation();
        }
        return indexes_.value(rawName, -1);
    }

    rel::GuiDiary diary_;
    rel::HostileFolder folder_;
    QHash<QByteArray, int> indexes_;
    std::uint64_t indexedGeneration_ = 0;
};

TEST_F(HostileFolderTest, ScanPreviewDeleteAndExportShowWhatCanBeShown) {
    EntryStore& store = diary_.Store();
    EntryList list;
    int count = 0;
    {
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("the scan"));
        count = store.ScanEntries(list);
    }
    ASSERT_EQ(count, kGood + int(folder_.entries.size()));
    ASSERT_EQ(list.Count(), count);
    // The scan lists names only; titles are read as they are wanted.
    EXPECT_FALSE(list.TitleRead(count / 2));

    // Every hostile entry is listed once, with what can be told of it.
    QSet<QString> names;
    for (int i = 0; i < count; ++i) {
        names.insert(list.NameAt(i));
    }
    EXPECT_EQ(names.size(), count) << "two listed names are the same";
    {
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("the previews of the bad files"));
        for (const rel::HostileEntry& e : folder_.entries) {
            SCOPED_TRACE(e.rawName.toStdString());
            const int i = IndexOf(list, e.rawName);
            ASSERT_GE(i, 0) << "not listed";
            const QString title = list.TitleAt(i);
            EXPECT_LE(title.size(), kTitleReadLimit);
            if (e.title) {
                EXPECT_EQ(title, *e.title);
            }
            if (!e.titleHas.isEmpty()) {
                EXPECT_TRUE(title.contains(e.titleHas)) << title.left(60).toStdString();
            }
            const QString body = store.ReadEntryBody(list.NameAt(i));
            EXPECT_LE(body.size(), 2 * kEntryReadLimit);
            if (e.body) {
                EXPECT_EQ(body, *e.body);
            }
        }
    }
    for (const QByteArray& raw : folder_.nonEntries) {
        EXPECT_EQ(IndexOf(list, raw), -1) << raw.toStdString() << " was taken for an entry";
    }

    // Good entries read as written, at both ends of the list and between.
    for (const int k : {0, 1, kGood / 2, kGood - 1}) {
        const int i = IndexOf(list, QFile::encodeName(rel::GoodName(k)));
        ASSERT_GE(i, 0);
        EXPECT_EQ(list.TitleAt(i), rel::GoodTitle(k));
        EXPECT_EQ(store.ReadEntryBody(list.NameAt(i)), rel::GoodBody(k));
    }

    // The export writes every entry; the big file adds no more than the
    // bounded read of it.
    const QString page = QDir(diary_.Folder()).filePath(QStringLiteral("../page.html"));
    {
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("the export"));
        const HtmlResult result =
            WriteHtmlDiary(store, page, QStringLiteral("日記帳"), store.ReadListing());
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.count, count);
    }
    const qint64 pageSize = QFileInfo(page).size();
    EXPECT_GT(pageSize, qint64(kGood) * 100);
    EXPECT_LT(pageSize, qint64(kGood) * 300 + 2 * kEntryReadLimit);

    // Delete: the entries with the oddest names go, and nothing else.
    const std::vector<QByteArray> doomed = {
        "\xFF\xFE"
        "名前.drf",
        "name with\nnewline.drf", folder_.bigName};
    store.ScanEntries(list);
    for (const QByteArray& raw : doomed) {
        SCOPED_TRACE(raw.toStdString());
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("a delete"));
        const int i = IndexOf(list, raw);
        ASSERT_GE(i, 0);
        const DeleteResult result = store.DeleteEntry(list, i);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_FALSE(
            QFileInfo::exists(QFile::decodeName(QFile::encodeName(diary_.Folder()) + '/' + raw)));
    }
    EXPECT_EQ(store.ScanEntries(list), count - int(doomed.size()));
    EXPECT_TRUE(QFileInfo(diary_.File(QStringLiteral("fifo.drf"))).exists());
}

TEST_F(HostileFolderTest, TheMainWindowDrawsPreviewsDeletesAndExports) {
    FrmMain* main = nullptr;
    {
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("opening the main window"));
        main = &diary_.OpenMain();
    }
    ASSERT_EQ(main->Entries().Count(), kGood + int(folder_.entries.size()));
    QScrollBar* scroll = main->Controls().vsbList;
    ASSERT_TRUE(scroll->isEnabled());

    // Every card near the top (the bad names sort there) and at the very
    // end: hover, press, preview.
    auto visitRows = [&](const char* where) {
        for (int row = 0; row <= main->State().rowsPerPage; ++row) {
            rel::Watchdog watchdog(
                kStepLimit, QStringLiteral("a press on a card %1").arg(QLatin1String(where)));
            diary_.HoverRow(row);
            diary_.PressRow(row);
            const int index = main->State().scrollTop + row;
            if (index >= main->Entries().Count()) {
                continue;
            }
            EXPECT_EQ(main->State().selectedIndex, index);
            EXPECT_EQ(main->PreviewCaption(), main->Entries().DateAt(index) +
                                                  QStringLiteral(" - ") +
                                                  main->Entries().TitleAt(index));
            const QString name = main->Entries().NameAt(index);
            if (name.startsWith(QStringLiteral("2003"))) {
                QString body = diary_.Store().ReadEntryBody(name);
                body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                EXPECT_EQ(main->Controls().txtView->toPlainText(), body);
            }
        }
    };
    for (int top = 0; top < int(folder_.entries.size()); top += main->State().rowsPerPage) {
        scroll->setValue(top);
        visitRows("near the top");
    }
    scroll->setValue(scroll->maximum());
    visitRows("at the end");
    EXPECT_EQ(main->State().selectedIndex, main->Entries().Count() - 1)
        << "the last card at the end of the list is the oldest entry";

    // The card with the zero-width title, the big file and the broken name,
    // each shown, then the big one deleted from the toolbar.
    for (const QByteArray& raw : {folder_.formFeedName,
                                  QByteArray("\xFF\xFE"
                                             "名前.drf"),
                                  folder_.bigName}) {
        SCOPED_TRACE(raw.toStdString());
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("showing ") + QString::fromUtf8(raw));
        const int index = IndexOf(main->Entries(), raw);
        ASSERT_GE(index, 0);
        scroll->setValue(std::min(index, scroll->maximum()));
        const int row = index - main->State().scrollTop;
        diary_.PressRow(row);
        ASSERT_EQ(main->State().selectedIndex, index);
        QImage shot = main->grab().toImage();
        EXPECT_FALSE(shot.isNull());
    }
    {
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("deleting the big file"));
        MessageBoxSeam::Reset();
        MessageBoxSeam::QueueAnswer(MsgAnswer::Yes);
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        diary_.PressToolbar(1);
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
        EXPECT_TRUE(MessageBoxSeam::Shown()[1].text.endsWith(QStringLiteral("削除しました。")))
            << MessageBoxSeam::Shown()[1].text.left(200).toStdString();
        EXPECT_FALSE(QFileInfo::exists(diary_.File(QString::fromUtf8(folder_.bigName))));
    }

    // Export through the dialog, to its default path in the diary folder.
    {
        rel::Watchdog watchdog(kStepLimit, QStringLiteral("the export dialog"));
        MessageBoxSeam::Reset();
        QPointer<FrmOutput> dialog = new FrmOutput(diary_.Services(), nullptr);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        FlushDeletes();
        EXPECT_TRUE(dialog.isNull()) << "the dialog stayed open";
        ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
        EXPECT_TRUE(MessageBoxSeam::Shown()[0].text.endsWith(QStringLiteral("を生成しました。")));
    }
    EXPECT_TRUE(QFileInfo::exists(diary_.File(QStringLiteral("mydiary.html"))));
}

}  // namespace
