#include "shell/window_services.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QEventLoopLocker>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <optional>

#include "diary/text/line_breaks.h"

namespace {

const char* const kNoTaskBarProperty = "penlarkNoTaskBar";

// The window a new dialog belongs to: the active one, if it is on screen.
QWidget* OwnerWindow(const QWidget* except) {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active == except || !active->isVisible()) {
        return nullptr;
    }
    return active;
}

// A window without a task-bar button is a dialog transient for its owner.
void PrepareTopLevel(QWidget* w) {
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (!w->property(kNoTaskBarProperty).toBool() || w->parentWidget() != nullptr) {
        return;
    }
    if (QWidget* owner = OwnerWindow(w)) {
        w->winId();  // creates the native window so that it can take a transient parent
        if (QWindow* handle = w->windowHandle()) {
            handle->setTransientParent(owner->window()->windowHandle());
        }
    }
}

// Keeps the program running from a CloseWindow until the event loop next
// waits for input, so that a handler may close the last window and then open
// another, even with events handled in between (ProcessEvents never waits).
// If no window is open by then, the program ends as usual.
class QuitHold : public QObject {
  public:
    QuitHold() : QObject(QCoreApplication::instance()) {
        locker_.emplace();
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &QuitHold::Release);
        } else {
            Release();
        }
    }

  private:
    void Release() {
        if (!locker_) {
            return;
        }
        locker_.reset();
        deleteLater();
    }

    std::optional<QEventLoopLocker> locker_;
};

// Ends a modal wait when its window is hidden by the program (closed or
// hidden), not when the user minimises it.
class ModalEnd : public QObject {
  public:
    ModalEnd(QWidget* window, QEventLoop* loop) : QObject(window), loop_(loop) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            loop_->quit();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QEventLoop* loop_;
};

struct SeamState {
    bool armed = false;
    std::deque<MsgAnswer> answers;
    std::vector<ShownMessage> shown;
};

SeamState& Seam() {
    static SeamState state;
    return state;
}

QMessageBox::Icon BoxIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Critical:
            return QMessageBox::Critical;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

MsgAnswer ShowRealBox(const QString& text, const QString& caption, MsgIcon icon,
                      MsgButtons buttons) {
    // The box is owned by the active window, when there is one, so that it
    // stands over it; a guard covers that window going away meanwhile.
    QPointer<QMessageBox> box = new QMessageBox(OwnerWindow(nullptr));
    box->setWindowTitle(caption.isEmpty() ? QStringLiteral("Penlark") : caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(ToLineBreaks(text));
    box->setIcon(BoxIcon(icon));
    box->setWindowModality(Qt::ApplicationModal);

    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    if (buttons == MsgButtons::YesNo) {
        yes = box->addButton(QMessageBox::Yes);
        no = box->addButton(QMessageBox::No);
        yes->setText(QStringLiteral("はい"));
        no->setText(QStringLiteral("いいえ"));
        // Setting a text without a mnemonic drops the key; Y and N answer too.
        yes->setShortcut(QKeySequence(Qt::Key_Y));
        no->setShortcut(QKeySequence(Qt::Key_N));
        box->setDefaultButton(no);
        box->setEscapeButton(no);
    } else {
        QPushButton* ok = box->addButton(QMessageBox::Ok);
        ok->setText(QStringLiteral("OK"));
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
    }

    box->exec();
    MsgAnswer answer = buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    if (box) {
        if (yes != nullptr && box->clickedButton() == yes) {
            answer = MsgAnswer::Yes;
        }
        delete box.data();
    }
    return answer;
}

}  // namespace

void SetupWindow(QWidget* window, const WindowSetup& setup) {
    if (window == nullptr) {
        return;
    }
    window->setWindowTitle(setup.caption);
    window->setProperty(kNoTaskBarProperty, !setup.inTaskBar);

    Qt::WindowFlags flags = setup.inTaskBar ? Qt::Window : Qt::Dialog;
    const Qt::WindowFlags closeOnly = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    bool fixedSize = true;
    switch (setup.border) {
        case WindowBorder::Sizable:
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                     Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
            fixedSize = false;
            break;
        case WindowBorder::FixedSingle:
        case WindowBorder::FixedDialog:
            flags |= closeOnly;
            break;
        case WindowBorder::None:
            flags |= Qt::FramelessWindowHint;
            break;
    }
    window->setWindowFlags(flags);

    QSize size = setup.clientSize.isValid() ? setup.clientSize : window->size();
    if (fixedSize) {
        window->setFixedSize(size);
    } else {
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window->resize(size);
    }
    size = window->size();

    if (setup.position == StartPosition::ScreenCentre) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window->move(area.x() + (area.width() - size.width()) / 2,
                         area.y() + (area.height() - size.height()) / 2);
        }
    }
}

bool PlaceControl(QWidget* control, int left, int top, int width, int height) {
    if (control == nullptr || width < 0 || height < 0) {
        return false;
    }
    control->setGeometry(left, top, width, height);
    return true;
}

void Show(QWidget* w) {
    if (w == nullptr) {
        return;
    }
    PrepareTopLevel(w);
    w->show();
}

void ShowModal(QWidget* w) {
    if (w == nullptr) {
        return;
    }
    PrepareTopLevel(w);
    w->setWindowModality(Qt::ApplicationModal);
    QPointer<QWidget> guard(w);
    QEventLoop loop;
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    QPointer<ModalEnd> end = new ModalEnd(w, &loop);
    w->show();
    if (guard && guard->isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
    delete end.data();  // a window hidden, not deleted, must not reach this loop later
}

void CloseWindow(QWidget* w) {
    if (w == nullptr) {
        return;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (QCoreApplication::instance() != nullptr) {
        new QuitHold();
    }
    w->close();
}

void ProcessEvents() {
    QCoreApplication::processEvents();
}

bool AnyWindowOpen() {
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip) {
            return true;
        }
    }
    return false;
}

MsgAnswer MessageBox(const QString& text, const QString& caption, MsgIcon icon,
                     MsgButtons buttons) {
    SeamState& seam = Seam();
    if (!seam.armed) {
        return ShowRealBox(text, caption, icon, buttons);
    }
    seam.shown.push_back(ShownMessage{text, caption, icon, buttons});
    if (!seam.answers.empty()) {
        const MsgAnswer answer = seam.answers.front();
        seam.answers.pop_front();
        return answer;
    }
    return ShowRealBox(text, caption, icon, buttons);
}

namespace MessageBoxSeam {

void Arm() {
    Seam().armed = true;
}

void Disarm() {
    Reset();
    Seam().armed = false;
}

void QueueAnswer(MsgAnswer answer) {
    Arm();
    Seam().answers.push_back(answer);
}

int PendingAnswers() {
    return static_cast<int>(Seam().answers.size());
}

const std::vector<ShownMessage>& Shown() {
    return Seam().shown;
}

void Reset() {
    Seam().answers.clear();
    Seam().shown.clear();
}

}  // namespace MessageBoxSeam
