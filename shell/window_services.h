#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

// Window frames the program uses.
enum class WindowBorder { Sizable, FixedSingle, FixedDialog, None };
enum class StartPosition { ScreenCentre, SystemDefault };

struct WindowSetup {
    QString caption;
    WindowBorder border = WindowBorder::Sizable;
    StartPosition position = StartPosition::SystemDefault;
    bool inTaskBar = true;
    QSize clientSize;
};

// Applies caption, frame flags, task-bar flag and client size to a top-level
// window (before it is first shown). Windows without a task-bar button are
// made transient for their parent (or, without one, for the window active
// when they are shown). Fixed and borderless frames get a fixed size; a
// centred window is centred on the primary screen's available area.
void SetupWindow(QWidget* window, const WindowSetup& setup);

// Moves and sizes a control. Fails, changing nothing, on a negative width or
// height.
bool PlaceControl(QWidget* control, int left, int top, int width, int height);

// Shows w without waiting. The window is deleted when it closes
// (Qt::WA_DeleteOnClose is set).
void Show(QWidget* w);
// Shows w modally (application-modal) and returns once it has closed. The
// window is deleted when it closes (Qt::WA_DeleteOnClose is set).
void ShowModal(QWidget* w);
// Closes and discards w. Closing a window and showing the next one in the
// same handler never ends the program in between.
void CloseWindow(QWidget* w);
// Handles pending window events, then returns.
void ProcessEvents();
// Whether any top-level window is visible.
bool AnyWindowOpen();

enum class MsgIcon { None, Information, Warning, Critical };
enum class MsgButtons { Ok, YesNo };  // Yes/No has No as the default button
enum class MsgAnswer { Ok, Yes, No };

// Modal message box. An empty caption shows the application title
// "Penlark". Buttons read "OK", "はい", "いいえ" (Y and N answer too); with
// Yes/No, Enter, Escape and the close box answer No. CR LF and a lone CR in
// the text each start a new line.
MsgAnswer MessageBox(const QString& text, const QString& caption = {}, MsgIcon icon = MsgIcon::None,
                     MsgButtons buttons = MsgButtons::Ok);

// Test seam, off in the program. While a test has armed it, every box,
// answered from the queue or shown, is recorded with its text exactly as
// passed; while answers are queued, MessageBox takes the next answer instead
// of showing a modal box. The GUI test main arms it before each test and
// disarms it after.
struct ShownMessage {
    QString text;
    QString caption;  // as passed (empty: application title)
    MsgIcon icon;
    MsgButtons buttons;
};
namespace MessageBoxSeam {
void Arm();
// Forgets the queue and the record and stops recording.
void Disarm();
// Arms the seam as well.
void QueueAnswer(MsgAnswer answer);
int PendingAnswers();
const std::vector<ShownMessage>& Shown();
// Forgets the queue and the record; an armed seam stays armed.
void Reset();
}  // namespace MessageBoxSeam
