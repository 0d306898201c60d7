/*
 * Plays a timed drawing on a window, then lets the user go on to the program or leave. The
 * constructor builds the controls hidden, and DrawIntro alternates drawing steps with waits before
 * showing them. Events are handled inside those waits, so the window can be closed, and even
 * deleted, in the middle of DrawIntro; each wait therefore reports whether the window is still
 * there, and a false result must end the caller at once. Closing sets closed_, which stops the
 * waits, while leaving_ lets just one of Launch and Quit run, and just once.
 */
#include "intro/frm_introduction.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoopLocker>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "diary/settings/settings_store.h"
#include "intro/intro_pace.h"
#include "shell/fixed_ground.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

// Read at the start of each wait. With 0 a wait still handles events once before it ends.
double timeScale = 1.0;
// Not owned: the pace must outlive the waits that use it.
IntroPace* testPace = nullptr;

IntroPace& Pace() {
    static SteadyPace steady;
    return testPace ? *testPace : steady;
}

// Empty until a test sets one, and Wait skips an empty observer. Returned by reference so that the
// setter can replace it.
FrmIntroduction::WaitObserver& Observer() {
    static FrmIntroduction::WaitObserver observer;
    return observer;
}

const QString kCheckText = QStringLiteral("この画面を次回も表示する");
const QString kContText = QStringLiteral("起動する");
const QString kCancelText = QStringLiteral("終了する");

// Whether the controls' captions fit their fixed boxes in `font`.
bool CaptionsFit(const QFont& font, const QStyle* style) {
    // The check box loses its indicator, the gap beside it and 2 pixels from its 169: an indicator
    // of 13 and a gap of 6 leave 148 for the caption. The wider of the two button captions decides
    // for both buttons.
    const QFontMetrics m(font);
    const int checkRoom = 169 - style->pixelMetric(QStyle::PM_IndicatorWidth) -
                          style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - 2;
    constexpr int kButtonRoom = 81 - 8;
    return m.horizontalAdvance(kCheckText) <= checkRoom && m.height() <= 17 &&
           std::max(m.horizontalAdvance(kContText), m.horizontalAdvance(kCancelText)) <=
               kButtonRoom;
}

// The toolkit's user-interface font, with every property fixed so that the
// fonts the drawing sets on the window never reach the controls. A desktop
// font too large for the controls' fixed boxes is made smaller until the
// captions fit.
QFont ControlFont(const QStyle* style) {
    const QFont app = QApplication::font();
    QFont font(app.family());
    font.setPointSizeF(app.pointSizeF());
    font.setWeight(app.weight());
    font.setItalic(false);
    // Goes down in half points, 9 to 8.5 to 8, and stops at 6 or just below even if the captions
    // still do not fit, so the loop always ends.
    while (font.pointSizeF() > 6 && !CaptionsFit(font, style)) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    return font;
}

}  // namespace

void FrmIntroduction::SetTimeScaleForTesting(double scale) {
    timeScale = scale;
}

void FrmIntroduction::SetPaceForTesting(IntroPace* pace) {
    testPace = pace;
}

void FrmIntroduction::SetWaitObserverForTesting(WaitObserver observer) {
    Observer() = std::move(observer);
}

// The controls must exist before SetupAccessibility, which names the picture label. That call also
// creates parts_, which TextShown uses for every text drawn, so both come before any drawing.
FrmIntroduction::FrmIntroduction(AppServices& services, std::function<void()> onLaunch)
    : services_(services), onLaunch_(std::move(onLaunch)) {
    setAttribute(Qt::WA_DeleteOnClose);
    WindowSetup setup;
    setup.caption = QStringLiteral("Welcome to Penlark!");
    setup.border = WindowBorder::FixedSingle;
    setup.position = StartPosition::ScreenCentre;
    setup.inTaskBar = true;
    setup.clientSize = QSize(kClientWidth, kClientHeight);
    SetupWindow(this, setup);
    CreateControls();
    SetupAccessibility();
}

void FrmIntroduction::CreateControls() {
    const QFont font = ControlFont(style());

    chkShowAgain_ = new QCheckBox(kCheckText, this);
    chkShowAgain_->setObjectName(QStringLiteral("chkShowAgain"));
    chkShowAgain_->setFont(font);
    chkShowAgain_->setChecked(true);
    // Its own white ground over the stripes (a button's ground by default).
    chkShowAgain_->setBackgroundRole(QPalette::Window);
    SetFixedGround(chkShowAgain_, QPalette::Window, Qt::white);
    PlaceControl(chkShowAgain_, 72, 160, 169, 17);
    chkShowAgain_->hide();

    cmdCont_ = new QPushButton(kContText, this);
    cmdCont_->setObjectName(QStringLiteral("cmdCont"));
    cmdCont_->setFont(font);
    cmdCont_->setAutoDefault(true);
    cmdCont_->setDefault(true);
    PlaceControl(cmdCont_, 72, 180, 81, 29);
    cmdCont_->hide();

    cmdCancel_ = new QPushButton(kCancelText, this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setFont(font);
    cmdCancel_->setAutoDefault(true);
    PlaceControl(cmdCancel_, 160, 180, 81, 29);
    cmdCancel_->hide();

    imgWriteButton_ = new QLabel(this);
    imgWriteButton_->setObjectName(QStringLiteral("imgWriteButton"));
    // Enlarged as the surface enlarges its pictures.
    imgWriteButton_->setPixmap(ScaledPicture(Skin::Get().introButton, Scale()));
    // The label is the connection's context, so the connection ends with it. The picture is made
    // anew from the skin each time, not enlarged from the last enlarged copy.
    connect(this, &DrawingSurface::ScaleChanged, imgWriteButton_, [this] {
        imgWriteButton_->setPixmap(ScaledPicture(Skin::Get().introButton, Scale()));
    });
    PlaceControl(imgWriteButton_, 0, 98, 62, 22);
    imgWriteButton_->hide();

    // The check box was created first and would otherwise come first; this puts it after both
    // buttons.
    setTabOrder(cmdCont_, cmdCancel_);
    setTabOrder(cmdCancel_, chkShowAgain_);

    // Like a dialog: the focused button answers Enter and wears the default
    // frame; elsewhere cmdCont does.
    cmdCancel_->installEventFilter(this);

    connect(cmdCont_, &QPushButton::clicked, this, &FrmIntroduction::Launch);
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmIntroduction::Quit);
}

void FrmIntroduction::DrawIntro() {
    if (closed_) {
        return;
    }
    constexpr int W = kClientWidth;
    constexpr int H = kClientHeight;
    const QColor blue = QColor::fromRgb(kBlue);
    const QString gothic = kGothicFont;
    // Starts the numbering again, so the observer sees the first wait of every run as 0.
    waitIndex_ = 0;

    // Four interleaved passes per colour: rows y % 3 == 0 in A, == 1 in B.
    struct Sweep {
        int y0;
        QRgb colour;
        double wait;
    };
    // Each sweep draws every twelfth row, so starts 0, 3, 6 and 9 together fill the rows divisible
    // by 3. The second colour fills its rows from start 10 back to 1, and rows with y % 3 == 2
    // keep the ground. The sweep from 9 is the one that reaches y = 213.
    static constexpr Sweep kSweeps[] = {
        {0, kStripeA, 0.1},  {3, kStripeA, 0.1}, {6, kStripeA, 0.1}, {9, kStripeA, 0.1},
        {10, kStripeB, 0.1}, {7, kStripeB, 0.1}, {4, kStripeB, 0.1}, {1, kStripeB, 1.0},
    };
    for (const Sweep& sweep : kSweeps) {
        StripeSweep(sweep.y0, QColor::fromRgb(sweep.colour));
        // The window may be deleted by now, so nothing of it may be touched on the way out.
        if (!Wait(sweep.wait)) {
            return;
        }
    }

    // Each step draws, then waits in turn; closing the window ends the show
    // at the next wait.
    const auto text = [this, &blue](int y, const QString& line, int size, const QString& font) {
        // The step runs later, when the arguments are gone, so they are copied. Only blue is held
        // by reference, as it lives until DrawIntro returns.
        return [=, this, &blue] { DrawCentredText(y, line, size, font, blue); };
    };
    const auto line = [this, &blue](int y) {
        return [=, this, &blue] { DrawLine(10, y, W - 11, y, blue); };
    };
    struct Step {
        std::function<void()> draw;
        std::vector<double> waits;
    };
    // Two waits in one step count as two indices: the line at y = 50 takes 11 and 12, after eight
    // sweeps and three single waits. Adding or removing a wait shifts the numbers that follow.
    const Step steps[] = {
        {[&] { DrawBox(0, 0, W - 1, H - 1, blue); }, {0.02}},
        {text(10, QStringLiteral("Penlark"), 16, kArialFont), {0.2}},
        {text(34, QStringLiteral("へようこそ！"), 10, gothic), {0.2}},
        {line(50), {0.8, 0.2}},
        {text(58, QStringLiteral("まずは今日の日記を書くところからスタートしましょう"), 10, gothic),
         {0.8}},
        {text(74, QStringLiteral("次の画面で"), 10, gothic), {0.2}},
        {[this] {
             PlaceControl(imgWriteButton_, W / 2 - imgWriteButton_->width() / 2, 98,
                          imgWriteButton_->width(), imgWriteButton_->height());
             imgWriteButton_->show();
         },
         {0.2}},
        {text(132, QStringLiteral("をクリックしてください"), 10, gothic), {0.2}},
        {line(150), {0.2}},
    };
    for (const Step& step : steps) {
        step.draw();
        for (const double seconds : step.waits) {
            if (!Wait(seconds)) {
                return;
            }
        }
    }

    chkShowAgain_->show();
    cmdCont_->show();
    cmdCancel_->show();
    // From here on keyPressEvent acts on Enter and Escape.
    controlsShown_ = true;
    if (!focusWidget()) {
        cmdCont_->setFocus();
    }
}

void FrmIntroduction::StripeSweep(int y0, QColor colour) {
    // The last line, at y = H, falls just outside the client area.
    for (int y = y0; y <= kClientHeight; y += 12) {
        DrawLine(0, y, kClientWidth, y, colour);
    }
}

void FrmIntroduction::DrawCentredText(int y, const QString& text, double fontSize,
                                      const QString& fontName, QColor colour) {
    // The font must be set before measuring, since widths depend on it. A text 101 pixels wide
    // starts at 156 - 50 = 106.
    SetFontName(fontName);
    SetFontSize(fontSize);
    SetForeColor(colour);
    // Whole pixels: both halves are rounded down before the subtraction.
    const int left = kClientWidth / 2 - MeasureWidth(text) / 2;
    SetPen(left, y);
    DrawString(text);
    TextShown(text, QRect(left, y, MeasureWidth(text), MeasureHeight(text)));
}

// Numbers the wait and tells the observer before any time passes. The observer may close or delete
// the window, so self is tested first: closed_ can be read only while the object exists.
bool FrmIntroduction::Wait(double seconds) {
    const int index = waitIndex_++;
    if (const WaitObserver& observer = Observer()) {
        const QPointer<FrmIntroduction> self(this);
        observer(index, seconds);
        if (!self || closed_) {
            return false;
        }
    }
    return WaitSeconds(seconds);
}

bool FrmIntroduction::WaitSeconds(double seconds) {
    const QPointer<FrmIntroduction> self(this);
    if (closed_) {
        return false;
    }
    IntroPace& pace = Pace();
    const auto limit = std::chrono::duration<double>(seconds * timeScale);
    // Taken before the first round, so time spent handling events counts towards the wait. A wait
    // of 0.2 seconds at scale 0.5 ends once 100 ms have passed.
    const std::chrono::nanoseconds start = pace.Now();

    update();  // show what has been drawn so far
    for (;;) {
        ProcessEvents();
        if (!self || closed_) {
            return false;
        }
        // The remaining time is rounded up to whole milliseconds: with 0.4 ms left the sleep is 1
        // ms, where rounding down would ask for 0 and keep the loop spinning.
        const auto elapsed = pace.Now() - start;
        if (elapsed >= limit) {
            return true;
        }
        // An event may end the sleep early: the next round sleeps the rest.
        pace.SleepFor(std::chrono::ceil<std::chrono::milliseconds>(limit - elapsed));
        if (!self || closed_) {
            return false;
        }
    }
}

void FrmIntroduction::Launch() {
    if (leaving_) {
        return;
    }
    // Set before the message box below, which handles events while it is open and could otherwise
    // let a second click in.
    leaving_ = true;
    // The setting is written only when the box is unchecked. A failed write is reported, but the
    // launch goes on.
    if (!chkShowAgain_->isChecked() &&
        !services_.settings.WriteSetting(kSettingLog0, QStringLiteral("DONE."))) {
        MessageBox(
            QStringLiteral("設定を保存できませんでした。次回の起動時にもこの画面が表示されます。"),
            {}, MsgIcon::Warning);
    }
    // For a moment no window is open: the program must not end in between.
    const QEventLoopLocker keepRunning;
    // Closing may delete this window and onLaunch_ with it, so a copy is called, and no member is
    // used after CloseWindow.
    const std::function<void()> launch = onLaunch_;
    CloseWindow(this);
    if (launch) {
        launch();
    }
}

void FrmIntroduction::Quit() {
    if (leaving_) {
        return;
    }
    leaving_ = true;
    CloseWindow(this);
}

void FrmIntroduction::closeEvent(QCloseEvent* event) {
    // Every way of closing passes here, the close box included, which goes through neither Launch
    // nor Quit. A wait in progress sees the flag after its current round of events.
    closed_ = true;
    DrawingSurface::closeEvent(event);
}

void FrmIntroduction::keyPressEvent(QKeyEvent* event) {
    if (controlsShown_ && !leaving_) {
        // The keypad's Enter carries the keypad modifier, so it is let through separately; Enter
        // with Shift or Ctrl goes to the base class. A focused button takes Enter itself, being
        // auto-default, so the key comes here from elsewhere, such as the check box.
        const bool plain = event->modifiers() == Qt::NoModifier;
        const bool keypadEnter =
            event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (plain || keypadEnter)) {
            cmdCont_->click();
            return;
        }
        if (event->matches(QKeySequence::Cancel)) {
            cmdCancel_->click();
            return;
        }
    }
    DrawingSurface::keyPressEvent(event);
}

bool FrmIntroduction::eventFilter(QObject* watched, QEvent* event) {
    // Only moves the default mark, clearing one button before setting the other. The event itself
    // is passed on, so focus handling goes on as usual.
    if (watched == cmdCancel_) {
        if (event->type() == QEvent::FocusIn) {
            cmdCont_->setDefault(false);
            cmdCancel_->setDefault(true);
        } else if (event->type() == QEvent::FocusOut) {
            cmdCancel_->setDefault(false);
            cmdCont_->setDefault(true);
        }
    }
    return DrawingSurface::eventFilter(watched, event);
}
