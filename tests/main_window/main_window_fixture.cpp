/*
 * Supplies the main window tests with pixel checks and with a window over a temporary diary. A
 * card's expected picture is drawn by DrawEntryCard on a surface of its own, and a list row is
 * then compared with that picture. The Open helpers fill window_, which pressing a row or resizing
 * dereferences, so one of them has to run first. A wait that times out is recorded with EXPECT and
 * the helper carries on.
 */
#include "tests/main_window/main_window_fixture.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "main_window/entry_card.h"
#include "shell/window_services.h"

Rgb ToRgb(QRgb c) {
    // Alpha is dropped, so pixels that differ only in alpha compare equal.
    return Rgb{qRed(c), qGreen(c), qBlue(c)};
}
Rgb PixelOf(const DrawingSurface& s, int x, int y) {
    return ToRgb(s.PixelAt(x, y));
}
Rgb PixelOf(const QImage& image, int x, int y) {
    return ToRgb(image.pixel(x, y));
}

std::unique_ptr<DrawingSurface> MakeSurface(int width, int height) {
    auto s = std::make_unique<DrawingSurface>();
    s->resize(width, height);
    s->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(s.get()));
    s->ClearSurface();
    return s;
}

QImage CardPicture(const QString& title, const QString& date, bool hot) {
    auto s = MakeSurface(205, 90);
    DrawEntryCard(*s, 0, 0, title, date, QStringLiteral("なし"), hot);
    // The copy owns its pixels, so it outlives the surface, which is destroyed on return.
    return s->Picture().copy(0, 0, 201, 80);
}

::testing::AssertionResult ListRowShows(const DrawingSurface& picList, int row,
                                        const QString& title, const QString& date, bool hot) {
    // The cut row below the whole rows shows only as much as picList holds.
    const int rows = std::min(80, picList.height() - row * kCardPitch);
    // With 30 pixels of picList left below the row's top, rows is 30. At zero or less both copies
    // would be empty and compare equal, so a row out of sight would pass.
    if (rows <= 0) {
        return ::testing::AssertionFailure() << "row " << row << " lies below picList";
    }
    const QImage expected = CardPicture(title, date, hot).copy(0, 0, 201, rows);
    const QImage actual = picList.Picture().copy(0, row * kCardPitch, 201, rows);
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "row " << row << " does not show the card of " << title.toStdString() << " "
           << date.toStdString() << (hot ? " (hot)" : " (normal)");
}

::testing::AssertionResult ListRowBlank(const DrawingSurface& picList, int row) {
    const QImage& p = picList.Picture();
    // A row wholly below picList runs no pass of this loop and counts as blank.
    for (int y = row * kCardPitch; y < row * kCardPitch + 80 && y < picList.height(); ++y) {
        for (int x = 0; x <= 200; ++x) {
            if (PixelOf(p, x, y) != Rgb{255, 255, 255}) {
                return ::testing::AssertionFailure() << "row " << row << " has " << PixelOf(p, x, y)
                                                     << " at (" << x << ", " << y << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

MainWindowTest::~MainWindowTest() {
    // The window was built on diary_.services, so it goes here, before any member is destroyed.
    window_.reset();
}

QDateTime MainWindowTest::TimeOf(int k) {
    // k may be negative: -5 gives 21:02:09 on the same day.
    return QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)).addSecs(60LL * k);
}

QString MainWindowTest::DateOf(int k) {
    // Seconds are dropped, yet entries a minute apart still get different texts: k = 3 gives
    // 2003/05/14 21:10.
    return TimeOf(k).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString MainWindowTest::AddEntry(const QDateTime& when, const QString& title, const QString& body) {
    const WriteResult r = diary_.store.WriteEntryAt(when, title, body);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.fileName;
}

void MainWindowTest::AddEntries(int n) {
    for (int k = 0; k < n; ++k) {
        AddEntry(TimeOf(k), TitleOf(k), QStringLiteral("本文 %1").arg(k));
    }
}

FrmMain& MainWindowTest::OpenWindow() {
    // A second call destroys the earlier window, so references to it end here.
    window_ = std::make_unique<FrmMain>(diary_.services);
    // The test owns the window; closing must not delete it under the test.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
}

void MainWindowTest::ResizeClient(int width, int height) {
    window_->resize(width, height);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->size() == QSize(width, height); }));
    QCoreApplication::processEvents();
}

void MainWindowTest::PressListRow(int row, Qt::MouseButton button) {
    // row counts from the first card shown, not from the first entry: scrolled down by 3, row 2 is
    // entry index 5.
    const QPoint at(50, row * kCardPitch + 40);
    QTest::mousePress(&PicList(), button, Qt::NoModifier, at);
    QTest::mouseRelease(&PicList(), button, Qt::NoModifier, at);
}

FrmMain& MainWindowTest::OpenSelecting(int row) {
    FrmMain& w = OpenWindow();
    PressListRow(row);
    // Row and index agree only because a newly opened list is not scrolled.
    EXPECT_EQ(w.State().selectedIndex, row);
    return w;
}

QString MainWindowTest::OpenWithMiddleSelected(const QString& body) {
    AddEntry(QDateTime(QDate(2003, 5, 13), QTime(9, 0, 0)), QStringLiteral("古い"), QString());
    const QString middle =
        AddEntry(QDateTime(QDate(2003, 5, 14), QTime(21, 7, 9)), QStringLiteral("無題"), body);
    AddEntry(QDateTime(QDate(2003, 5, 15), QTime(9, 0, 0)), QStringLiteral("新しい"), QString());
    OpenSelecting(1);
    return middle;
}

FrmMain& MainWindowTest::OpenWithListFocus() {
    FrmMain& w = OpenWindow();
    w.activateWindow();
    // A widget reports focus only while its window is active, so activation is awaited first.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    PicList().setFocus();
    EXPECT_TRUE(QTest::qWaitFor([this] { return PicList().hasFocus(); }));
    return w;
}

ModalWindowSeen CloseModalOpenedBy(const std::function<void()>& open) {
    ModalWindowSeen seen;
    // Queued before open() because a modal window blocks there in its own event loop, which then
    // runs this.
    QTimer::singleShot(0, [&seen] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen.title = modal->windowTitle();
            seen.modal = modal->isModal();
            modal->close();
        }
    });
    // Repeats every two seconds until open() returns, but fills in nothing: a window closed only
    // by the guard leaves seen with an empty title and modal false.
    QTimer guard;
    guard.setInterval(2000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    guard.start();
    open();
    guard.stop();
    return seen;
}
