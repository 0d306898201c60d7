#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "shell/app_services.h"
#include "shell/drawing_surface.h"
#include "shell/drawn_parts.h"

class IntroPace;
class QCheckBox;
class QLabel;
class QPushButton;

// The animated welcome screen "Welcome to Penlark!". DrawIntro draws it step
// by step; only then do the check box and the two buttons show. "起動する"
// closes the screen and calls onLaunch, which shows the main window;
// "終了する", Escape and the close box just close it.
//
// Enter and Escape act only once the buttons are shown: during the animation
// they do nothing, and only the close box ends the screen.
class FrmIntroduction : public DrawingSurface {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 312;   // W
    static constexpr int kClientHeight = 213;  // H

    FrmIntroduction(AppServices& services, std::function<void()> onLaunch);

    // Runs the whole animation, about 4.7 seconds, and shows the controls at
    // its end. Returns at once, drawing nothing more, when the window is
    // closed during a wait; the window may already be deleted then, so the
    // caller must not touch it afterwards.
    void DrawIntro();

    // Waits the given time on a monotonic clock while handling window events,
    // sleeping between rounds. Gives false, as soon as it notices, when the
    // window has been closed meanwhile (it may be deleted: return at once).
    bool WaitSeconds(double seconds);

    // Draws text in the given font and colour at height y, centred on whole
    // pixels: x = W div 2 - width div 2.
    void DrawCentredText(int y, const QString& text, double fontSize, const QString& fontName,
                         QColor colour);

    bool IsClosed() const { return closed_; }

    // The check box "show this screen next time", the launch and quit
    // buttons, and the picture of the main window's write button.
    QCheckBox* ChkShowAgain() const { return chkShowAgain_; }
    QPushButton* CmdCont() const { return cmdCont_; }
    QPushButton* CmdCancel() const { return cmdCancel_; }
    QLabel* ImgWriteButton() const { return imgWriteButton_; }

    // Test seams; the program always runs at the real pace with no observer.
    // Every wait lasts its given time multiplied by scale.
    static void SetTimeScaleForTesting(double scale);
    // The clock and sleep the waits use; nullptr for the steady clock.
    static void SetPaceForTesting(IntroPace* pace);
    // Called at the start of each of DrawIntro's waits, with the wait's
    // index (0 to 17) and its unscaled length in seconds.
    using WaitObserver = std::function<void(int index, double seconds)>;
    static void SetWaitObserverForTesting(WaitObserver observer);

    // Colours of the drawing.
    static constexpr QRgb kStripeA = 0xffc8c8ff;  // RGB(200, 200, 255)
    static constexpr QRgb kStripeB = 0xffdcdcff;  // RGB(220, 220, 255)
    static constexpr QRgb kBlue = 0xff0000ff;     // RGB(0, 0, 255)

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void StripeSweep(int y0, QColor colour);
    bool Wait(double seconds);
    void Launch();
    void Quit();
    void SetupAccessibility();
    // A text drawn, at its place: one more for screen readers to read.
    void TextShown(const QString& text, QRect rect);

    AppServices& services_;
    std::function<void()> onLaunch_;
    QCheckBox* chkShowAgain_ = nullptr;
    QPushButton* cmdCont_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QLabel* imgWriteButton_ = nullptr;
    int waitIndex_ = 0;
    bool controlsShown_ = false;
    bool closed_ = false;
    bool leaving_ = false;
    // The texts drawn so far, in order, and where: what a screen reader
    // reads of the screen (intro_accessibility.cpp).
    struct ShownText {
        QString text;
        QRect rect;
    };
    std::vector<ShownText> shownTexts_;
    std::unique_ptr<DrawnParts> parts_;
};
