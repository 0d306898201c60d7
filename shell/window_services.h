#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

// Window frames the program uses.
enum class WindowBorder { Sizable, FixedSingle, FixedDialog, None };
enum class StartPosition { ScreenCentre, SystemDefault };

struct WindowSpec {
    QString caption;
    WindowBorder border = WindowBorder::Sizable;
    StartPosition position = StartPosition::SystemDefault;
    bool inTaskBar = true;
    QSize clientSize;
};

// Applies caption, frame flags, task-bar flag and client size to a top-level
// window (before it is first shown). Windows without a task-bar button are
// made transient for their parent.
void SetupWindow(QWidget* window, const WindowSpec& spec);

// Moves and sizes a control. Fails, changing nothing, on a negative width or
// height.
bool PlaceControl(QWidget* control, int left, int top, int width, int height);

// Shows w without waiting.
void Show(QWidget* w);
// Shows w modally and returns once it has closed. The window is deleted when
// it closes (Qt::WA_DeleteOnClose is set).
void ShowModal(QWidget* w);
// Closes and discards w.
void CloseWindow(QWidget* w);
// Handles pending window events, then returns.
void ProcessEvents();

enum class MsgIcon { None, Information, Warning, Critical };
enum class MsgButtons { Ok, YesNo };  // Yes/No has No as the default button
enum class MsgAnswer { Ok, Yes, No };

// Modal message box. An empty caption shows the application title
// "Penlark". Buttons read "OK", "はい", "いいえ".
MsgAnswer MessageBox(const QString& text, const QString& caption = {},
                     MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok);

// Test seam: while answers are queued, MessageBox records the box and takes
// the next answer instead of showing a modal box.
struct ShownMessage {
    QString text;
    QString caption;  // as passed (empty: application title)
    MsgIcon icon;
    MsgButtons buttons;
};
namespace MessageBoxSeam {
void QueueAnswer(MsgAnswer answer);
int PendingAnswers();
const std::vector<ShownMessage>& Shown();
void Reset();
}  // namespace MessageBoxSeam
