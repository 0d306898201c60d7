// The main window's list shows, at the very next pointer move, what another
// program did to the diary folder, with the change watch and without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "main_window/entry_card.h"
#include "main_window/frm_main.h"
#include "shell/app_services.h"
#include "shell/drawing_surface.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::Sjis;
using ScanMode = EntryStore::ScanMode;

// k counts hours from 2003-05-14 21:07:09, so a larger k is a newer entry: k = 5 gives
// 20030515020709.drf, on the next day.
QString NameOf(int k) {
    return QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9))
               .addSecs(3600LL * k)
               .toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral(".drf");
}

// The picture of one card drawn alone.
QImage CardAlone(const QString& title, const QString& date) {
    // The surface is a little larger than the 201 by 80 piece cut from it. RowShows cuts the same
    // size from the window's list, so the two pictures can be compared pixel for pixel.
    DrawingSurface surface;
    surface.resize(205, 90);
    surface.ClearSurface();
    DrawEntryCard(surface, 0, 0, title, date, QStringLiteral("なし"), false);
    return surface.Picture().copy(0, 0, 201, 80);
}

class RedrawExactnessTest : public ::testing::TestWithParam<ScanMode> {
  protected:
    // The scan mode is set and the six entries are written before the window is made, so the list
    // it first shows already has 日記 5 on top without a pointer move.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<EntryStore>(dir_.path());
        store_->SetScanMode(GetParam());
        settings_ = std::make_unique<SettingsStore>(dir_.filePath(QStringLiteral("s/at.ini")));
        services_ = std::make_unique<AppServices>(AppServices{*store_, *settings_});
        for (int k = 0; k < 6; ++k) {
            Put(NameOf(k), QStringLiteral("日記 %1\r\n本文\r\n").arg(k));
        }
        window_ = std::make_unique<FrmMain>(*services_);
        // The window belongs to window_; were it also deleted on close, it would be destroyed
        // twice.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void Put(const QString& name, const QString& text) {
        ASSERT_TRUE(diary_test::WriteRaw(dir_.filePath(name), Sjis(text)));
    }
    QByteArray Local(const QString& name) const { return QFile::encodeName(dir_.filePath(name)); }

    // One pointer move over the cut row, away from the rows checked.
    void MovePointer() {
        // Row 4 is the fifth card; the checks read rows 0 and 1 only, so whatever the pointer does
        // to the look of its own row stays out of them.
        emit window_->Controls().picList->PointerMoved(QPointF(50, 4 * kCardPitch + 10),
                                                       Qt::NoButton);
    }

    ::testing::AssertionResult RowShows(int row, const QString& title, const QString& name) {
        const QImage expected = CardAlone(title, EntryStore::EntryDisplayDate(name));
        const QImage shown =
            window_->Controls().picList->Picture().copy(0, row * kCardPitch, 201, 80);
        if (shown == expected) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "row " << row << " does not show " << title.toStdString();
    }

    // Members go in reverse order: the window first, then the services, settings and store it was
    // built from, and the folder last.
    QTemporaryDir dir_;
    std::unique_ptr<EntryStore> store_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<FrmMain> window_;
};

// The steps build on one another: each starts from the folder the step before left, so their order
// cannot be changed without new expected rows.
TEST_P(RedrawExactnessTest, OutsideChangesShowAtTheNextPointerMove) {
    ASSERT_TRUE(RowShows(0, QStringLiteral("日記 5"), NameOf(5)));

    struct Step {
        const char* what;
        std::function<void()> change;
        QString row0Title, row0Name, row1Title, row1Name;
    };
    const Step steps[] = {
        {"a newer entry written by another program",
         [&] { Put(NameOf(6), QStringLiteral("外から\r\n")); }, QStringLiteral("外から"), NameOf(6),
         QStringLiteral("日記 5"), NameOf(5)},
        {"its title rewritten in place, same size and times",
         [&] {
             struct stat st {};
             ASSERT_EQ(stat(Local(NameOf(6)).constData(), &st), 0);
             const int fd = open(Local(NameOf(6)).constData(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             // 内から takes six bytes in this encoding, as 外から does, so the write covers the old
             // title exactly and leaves the line end and the file size alone.
             const QByteArray same = Sjis(QStringLiteral("内から"));
             ASSERT_EQ(pwrite(fd, same.constData(), size_t(same.size()), 0), same.size());
             // The write has moved the modification time; putting both times back leaves size and
             // times as they were, so comparing those would miss the change.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(futimens(fd, times), 0);
             close(fd);
         },
         QStringLiteral("内から"), NameOf(6), QStringLiteral("日記 5"), NameOf(5)},
        {"it is renamed out of the diary",
         [&] { ASSERT_EQ(rename(Local(NameOf(6)).constData(), Local("kept.txt").constData()), 0); },
         QStringLiteral("日記 5"), NameOf(5), QStringLiteral("日記 4"), NameOf(4)},
        {"the newest entry deleted", [&] { ASSERT_EQ(unlink(Local(NameOf(5)).constData()), 0); },
         QStringLiteral("日記 4"), NameOf(4), QStringLiteral("日記 3"), NameOf(3)},
        {"an entry replaced through a rename",
         [&] {
             // swap.tmp is no entry by its name; the rename then puts a different file under the
             // entry's name.
             Put(QStringLiteral("swap.tmp"), QStringLiteral("差し替え\r\n"));
             ASSERT_EQ(rename(Local("swap.tmp").constData(), Local(NameOf(3)).constData()), 0);
         },
         QStringLiteral("日記 4"), NameOf(4), QStringLiteral("差し替え"), NameOf(3)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        MovePointer();
        EXPECT_TRUE(RowShows(0, step.row0Title, step.row0Name));
        EXPECT_TRUE(RowShows(1, step.row1Title, step.row1Name));
        // A watch that silently gave way to full rescans would still draw the right rows, so the
        // mode used is checked as well.
        EXPECT_EQ(store_->LastScanWatched(), GetParam() == ScanMode::Watched);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RedrawExactnessTest,
                         ::testing::Values(ScanMode::Watched, ScanMode::FullRescan),
                         [](const ::testing::TestParamInfo<ScanMode>& info) {
                             return info.param == ScanMode::Watched ? "Watched" : "FullRescan";
                         });

}  // namespace
