/*
 * Checks the helpers that place controls and that set up, show, close and modally run windows,
 * using real Qt widgets. A window is normally created, passed to SetupWindow, shown with Show or
 * ShowModal, and ended with CloseWindow. Closing hides the window at once but leaves its deletion
 * pending, so the tests call FlushDeletes before they expect a guarded pointer to be null. Since
 * ShowModal blocks, whatever has to happen meanwhile is queued on a timer beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <string>
#include <vector>

#include "shell/drawing_surface.h"
#include "shell/window_services.h"
#include "tests/support/window_test_support.h"

namespace {

TEST(PlaceControl, MovesAndSizesOrFailsChangingNothing) {
    QWidget parent;
    auto* box = new QLineEdit(&parent);
    ASSERT_TRUE(PlaceControl(box, 103, 56, 380, 14));
    EXPECT_EQ(box->geometry(), QRect(103, 56, 380, 14));

    struct Case {
        int left, top, width, height;
        bool ok;
    };
    const Case cases[] = {
        {5, 100, 205, -4, false}, {236, 102, -1, 343, false}, {1, 2, -5, -5, false},
        {7, 8, 0, 0, true},       {-3, -4, 10, 10, true},
    };
    for (const Case& c : cases) {
        // The cases share one box, so a refused placement must keep what the previous case left.
        // The first three have a negative width or height and leave (103, 56, 380, 14) in place;
        // zero sizes and negative positions are accepted.
        const QRect before = box->geometry();
        EXPECT_EQ(PlaceControl(box, c.left, c.top, c.width, c.height), c.ok)
            << c.left << "," << c.top << " " << c.width << "x" << c.height;
        EXPECT_EQ(box->geometry(), c.ok ? QRect(c.left, c.top, c.width, c.height) : before);
    }
    EXPECT_FALSE(PlaceControl(nullptr, 0, 0, 1, 1));
}

TEST(ScrollBar, ValueSetByCodeRaisesTheChangeAndMaximumLowersIt) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 0);
    EXPECT_EQ(bar.singleStep(), 1);
    QSignalSpy changed(&bar, &QScrollBar::valueChanged);
    // The value 0 still lies within the new range, so no change is signalled.
    bar.setMaximum(10);
    EXPECT_EQ(changed.count(), 0);
    bar.setValue(7);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toInt(), 7);
    // The value 7 no longer fits and is pulled down to 3, which signals a change just as setValue
    // does.
    bar.setMaximum(3);
    EXPECT_EQ(bar.value(), 3);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).toInt(), 3);
    bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar.value(), 2);
}

// Gives the top-left corner that centres a window in the screen area free of panels. That area
// need not start at (0, 0), so its origin is added. In an area 1024 wide starting at 0, a 312 wide
// window gets x = (1024 - 312) / 2 = 356.
QPoint CentredOnScreen(QSize size) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return {area.x() + (area.width() - size.width()) / 2,
            area.y() + (area.height() - size.height()) / 2};
}

TEST(SetupWindow, TheFourFrames) {
    struct Case {
        const char* caption;
        WindowBorder border;
        StartPosition position;
        bool inTaskBar;
        QSize size;
        Qt::WindowType type;
        bool fixed;
        bool minMax;
        bool frameless;
    };
    // In these cases the window type follows the task bar choice, Qt::Window with a button and
    // Qt::Dialog without, while the border decides the frame, the minimise and maximise buttons
    // and whether the size is fixed.
    const Case cases[] = {
        {"Welcome to Penlark!",
         WindowBorder::FixedSingle,
         StartPosition::ScreenCentre,
         true,
         {312, 213},
         Qt::Window,
         true,
         false,
         false},
        {"Penlark",
         WindowBorder::Sizable,
         StartPosition::SystemDefault,
         true,
         {600, 464},
         Qt::Window,
         false,
         true,
         false},
        {"新しいページ",
         WindowBorder::None,
         StartPosition::ScreenCentre,
         false,
         {548, 435},
         Qt::Dialog,
         true,
         false,
         true},
        {"公開用HTML作成",
         WindowBorder::FixedDialog,
         StartPosition::ScreenCentre,
         false,
         {355, 145},
         Qt::Dialog,
         true,
         false,
         false},
    };
    for (const Case& c : cases) {
        DrawingSurface w;
        SetupWindow(&w, {QString::fromUtf8(c.caption), c.border, c.position, c.inTaskBar, c.size});
        // The window is not shown in this test, so flags, size and position must already be
        // settled when SetupWindow returns.
        const Qt::WindowFlags f = w.windowFlags();
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w.windowType(), c.type);
        EXPECT_EQ(w.size(), c.size);
        EXPECT_EQ(f.testFlag(Qt::FramelessWindowHint), c.frameless);
        EXPECT_EQ(f.testFlag(Qt::WindowMinimizeButtonHint), c.minMax);
        EXPECT_EQ(f.testFlag(Qt::WindowMaximizeButtonHint), c.minMax);
        if (!c.frameless) {
            EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
            EXPECT_TRUE(f.testFlag(Qt::WindowTitleHint));
        }
        if (c.fixed) {
            // A fixed size is held by equal minimum and maximum sizes, not by the border alone.
            EXPECT_EQ(w.minimumSize(), c.size);
            EXPECT_EQ(w.maximumSize(), c.size);
        } else {
            EXPECT_EQ(w.minimumSize(), QSize(0, 0));
            EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
        // With SystemDefault the window system chooses the place, so there is no position to
        // compare.
        if (c.position == StartPosition::ScreenCentre) {
            EXPECT_EQ(w.pos(), CentredOnScreen(c.size));
        }
        // The surface's picture covers the client area before it is shown.
        w.FillBox(c.size.width() - 1, c.size.height() - 1, c.size.width() - 1, c.size.height() - 1,
                  Qt::black);
        // This is the bottom right pixel, (311, 212) for a 312 x 213 window; a picture smaller
        // than the client area would not hold it.
        EXPECT_EQ(w.PixelAt(c.size.width() - 1, c.size.height() - 1), qRgb(0, 0, 0));
    }
}

TEST(SetupWindow, WithoutTaskBarButtonTheWindowBelongsToItsOwner) {
    auto* owner = new DrawingSurface;
    SetupWindow(owner, {QStringLiteral("Penlark"),
                        WindowBorder::Sizable,
                        StartPosition::SystemDefault,
                        true,
                        {300, 200}});
    Show(owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner));
    owner->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), owner);

    // With a parent widget: a dialog of the parent's window.
    auto* child = new DrawingSurface(owner);
    SetupWindow(child, {QStringLiteral("新しいページ"),
                        WindowBorder::None,
                        StartPosition::ScreenCentre,
                        false,
                        {200, 100}});
    // A widget made with a parent is normally embedded in it, so the set-up has to turn it into a
    // window of its own.
    EXPECT_TRUE(child->isWindow());
    Show(child);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(child));
    // The transient parent belongs to the native window, whose handle exists only after showing,
    // hence the wait above.
    EXPECT_EQ(child->windowHandle()->transientParent(), owner->windowHandle());
    CloseWindow(child);

    // Without one: transient for the window that was active.
    owner->activateWindow();
    // Activation arrives asynchronously. It has to be complete before the next window is set up
    // and shown, because that window has no parent and takes the active one as its owner.
    QTRY_COMPARE(QApplication::activeWindow(), owner);
    auto* loose = new DrawingSurface;
    SetupWindow(loose, {QStringLiteral("公開用HTML作成"),
                        WindowBorder::FixedDialog,
                        StartPosition::ScreenCentre,
                        false,
                        {200, 100}});
    Show(loose);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(loose));
    EXPECT_EQ(loose->windowHandle()->transientParent(), owner->windowHandle());
    CloseWindow(loose);
    CloseWindow(owner);
    FlushDeletes();
}

TEST(ShowModal, BlocksUntilClosedAndDiscardsTheWindow) {
    auto* main = new DrawingSurface;
    Show(main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));

    QPointer<DrawingSurface> dialog = new DrawingSurface;
    SetupWindow(dialog, {QStringLiteral("公開用HTML作成"),
                         WindowBorder::FixedDialog,
                         StartPosition::ScreenCentre,
                         false,
                         {200, 100}});
    bool sawModal = false;
    bool closedFromInside = false;
    // Queued before ShowModal, whose own event handling then runs it while the call below is still
    // blocking.
    QTimer::singleShot(20, [&] {
        // Read before the close, because afterwards the dialog is no longer the active modal
        // widget.
        sawModal = QApplication::activeModalWidget() == dialog.data() && dialog->isVisible() &&
                   dialog->windowModality() == Qt::ApplicationModal;
        CloseWindow(dialog);
        closedFromInside = true;
    });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] { CloseWindow(dialog); });
    safety.start(5000);
    ShowModal(dialog);
    EXPECT_TRUE(closedFromInside);
    EXPECT_TRUE(sawModal);
    // The first close comes after 20 ms and this timer after 5000, so a timer still running proves
    // that the first close was enough to end ShowModal.
    EXPECT_TRUE(safety.isActive()) << "ShowModal did not return when its window closed";
    FlushDeletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(main->isVisible());
    CloseWindow(main);
    FlushDeletes();
}

// A window that closes itself from its own press handler and then shows a
// message box, as the new entry window does when it saves.
class ClosesThenAsks : public DrawingSurface {
  public:
    // Must be set before the window is pressed or destroyed, as both write to it unchecked, and
    // the vector must outlive the window.
    std::vector<std::string>* log = nullptr;
    ~ClosesThenAsks() override { log->push_back("destroyed"); }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        // The handler goes on using this object's members after the close, which works only
        // because the deletion is deferred.
        CloseWindow(this);
        log->push_back("closed");
        // Queued first because MessageBox blocks. It fires while the box is open and answers it
        // with Return; with no modal widget up it does nothing.
        QTimer::singleShot(50, [] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        MessageBox(QStringLiteral("今日の日記の保存に成功しました!"), QStringLiteral("Pen Lark"),
                   MsgIcon::Information);
        log->push_back("box answered");
    }
};

TEST(ShowModal, WindowClosedInItsHandlerLivesUntilTheHandlerEnds) {
    auto* main = new DrawingSurface;
    Show(main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    std::vector<std::string> log;
    auto* add = new ClosesThenAsks;
    add->log = &log;
    add->resize(100, 100);
    // Passing add as context drops the timer if the window is destroyed first.
    QTimer::singleShot(30, add, [add] { QTest::mouseClick(add, Qt::LeftButton, {}, {5, 5}); });
    ShowModal(add);
    log.push_back("ShowModal returned");
    FlushDeletes();
    // The press is handled inside ShowModal, so the box must be answered before ShowModal can
    // return. The box handles events of its own, yet these must not destroy the window whose
    // handler is still running.
    EXPECT_EQ(log, (std::vector<std::string>{"closed", "box answered", "ShowModal returned",
                                             "destroyed"}));
    EXPECT_TRUE(main->isVisible());
    CloseWindow(main);
    FlushDeletes();
}

TEST(ShowModal, ReturnsAtOnceWhenTheWindowClosesWhileShowing) {
    class ClosesOnShow : public DrawingSurface {
      protected:
        void showEvent(QShowEvent*) override {
            // The close is the first thing to happen once events are handled, possibly before
            // ShowModal has begun to wait. It must still return rather than wait for a close that
            // is already past.
            QTimer::singleShot(0, this, [this] { CloseWindow(this); });
        }
    };
    QPointer<DrawingSurface> w = new ClosesOnShow;
    ShowModal(w);
    FlushDeletes();
    EXPECT_TRUE(w.isNull());
}

TEST(WindowServices, CloseWindowDiscardsAndAnyWindowOpenFollows) {
    FlushDeletes();
    EXPECT_FALSE(AnyWindowOpen());
    QPointer<DrawingSurface> w = new DrawingSurface;
    Show(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(AnyWindowOpen());
    CloseWindow(w);
    // Already false before the deletion is carried out, so a closed window that still exists does
    // not count as open.
    EXPECT_FALSE(AnyWindowOpen());
    FlushDeletes();
    EXPECT_TRUE(w.isNull());
    CloseWindow(nullptr);  // nothing to do, no crash
}

TEST(WindowServices, ProcessEventsHandlesWhatIsPending) {
    bool ran = false;
    // A zero timer runs only when events are handled, so ran stays false until the single
    // ProcessEvents call below.
    QTimer::singleShot(0, [&] { ran = true; });
    ProcessEvents();
    EXPECT_TRUE(ran);
}

}  // namespace
