// Keyboard use of the new entry window: the keys of the two drawn buttons,
// shown as their tool tips, and the default texts giving way to what is
// typed.
#include <QEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>
#include <QShortcut>
#include <QTextCursor>
#include <QToolTip>
#include <functional>

#include "entry_window/frm_add.h"
#include "entry_window/frm_when.h"
#include "entry_window/save_messages.h"
#include "shell/button_row_tips.h"
#include "shell/pending_input.h"
#include "shell/window_services.h"

namespace {

// Whether a key writes into a box: a character, a line break in the body, a
// deletion or a paste. A cut is left out: it takes only what is selected.
// (The window's own keys, Ctrl+Enter among them, never reach the box.)
bool Writes(const QKeyEvent& key, bool multiLine) {
    if (key.matches(QKeySequence::Cut)) {
        return false;
    }
    if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::DeleteEndOfLine) ||
        key.matches(QKeySequence::DeleteCompleteLine) || key.key() == Qt::Key_Backspace ||
        key.key() == Qt::Key_Delete) {
        return true;
    }
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (multiLine && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
        !(modifiers & Qt::ControlModifier)) {
        return true;
    }
    // What the boxes themselves take as typed text: Ctrl and Ctrl+Shift make
    // a key a command (AltGr, as Ctrl+Alt, still types).
    const QList<uint> typed = key.text().toUcs4();
    if (typed.isEmpty()) {
        return false;
    }
    const char32_t c = typed.front();
    if (QChar::category(c) == QChar::Other_Format) {
        return true;
    }
    if (modifiers == Qt::ControlModifier ||
        modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return false;
    }
    return QChar::isPrint(c) || QChar::category(c) == QChar::Other_PrivateUse;
}

// Whether a key places the caret or the selection itself.
bool MovesCaret(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return key.matches(QKeySequence::SelectAll);
    }
}

// Whether an input method's event starts or brings text (as the boxes tell
// it from one that only moves its cursor or styles its text).
bool BringsText(const QInputMethodEvent& event) {
    return !event.commitString().isEmpty() || !event.preeditString().isEmpty() ||
           event.replacementLength() > 0;
}

// A default text a new entry's box opens with stands for what is not written
// yet. While the box holds it untouched, reaching the box by Tab or Backtab
// selects it all, and the first text put in by the keyboard or an input
// method, wherever the caret stands, takes its place, as over a selection.
// The window opens as it always has (no selection, the caret after the
// title), and 書く saves the default as it stands. A press of the mouse in
// the box, a key that places the caret, or an edit ends this for good: from
// then on the box's text is like any other, even typed back to the default.
class DefaultText : public QObject {
  public:
    DefaultText(QLineEdit* box, QObject* parent)
        : QObject(parent), line_(box), default_(box->text()) {
        box->installEventFilter(this);
    }
    DefaultText(QPlainTextEdit* box, QObject* parent)
        : QObject(parent), plain_(box), default_(box->toPlainText()) {
        box->installEventFilter(this);
        // The pointer's presses go to the view inside the box.
        box->viewport()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (untouched_) {
            Follow(watched, event);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void Follow(QObject* watched, QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            untouched_ = false;
            return;
        }
        // A box that is being destroyed still loses the focus, in QWidget's
        // destructor: it is no text box any more then, and nothing may be
        // asked of it. (The view inside the body brings only the pointer.)
        if (qobject_cast<QLineEdit*>(watched) != line_ ||
            qobject_cast<QPlainTextEdit*>(watched) != plain_) {
            return;
        }
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto& key = *static_cast<QKeyEvent*>(event);
                if (Writes(key, plain_ != nullptr)) {
                    // The box itself then puts the key's text in place of
                    // the selection.
                    SelectUntouched();
                    untouched_ = false;
                } else if (MovesCaret(key)) {
                    untouched_ = false;
                }
                break;
            }
            case QEvent::InputMethod:
                if (BringsText(*static_cast<QInputMethodEvent*>(event))) {
                    SelectUntouched();
                    untouched_ = false;
                }
                break;
            case QEvent::FocusIn: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
                    SelectUntouched();
                }
                break;
            }
            case QEvent::FocusOut:
                LeaveUnselected(static_cast<QFocusEvent*>(event)->reason());
                break;
            default:
                break;
        }
    }

    bool HoldsDefault() const {
        return (line_ != nullptr ? line_->text() : plain_->toPlainText()) == default_;
    }

    // Selects the whole default text while the box still holds it.
    void SelectUntouched() {
        if (!HoldsDefault()) {
            untouched_ = false;
            return;
        }
        if (line_ != nullptr) {
            line_->selectAll();
        } else {
            plain_->selectAll();
        }
    }

    // The line box drops its selection itself when the focus leaves it for
    // another control; the body keeps it, and would show it, greyed, while
    // the title is being written.
    void LeaveUnselected(Qt::FocusReason reason) {
        if (plain_ == nullptr || reason == Qt::ActiveWindowFocusReason ||
            reason == Qt::PopupFocusReason || !HoldsDefault()) {
            return;
        }
        QTextCursor start = plain_->textCursor();
        start.movePosition(QTextCursor::Start);
        plain_->setTextCursor(start);
    }

    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
    QString default_;
    bool untouched_ = true;
};

// The tool tip of the date bar: the time the entry will be named from, once
// one has been chosen.
class DateBarTip : public QObject {
  public:
    DateBarTip(QWidget* surface, std::function<QString()> tip)
        : QObject(surface), surface_(surface), tip_(std::move(tip)) {
        surface_->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != surface_ || event->type() != QEvent::ToolTip) {
            return QObject::eventFilter(watched, event);
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        const QRect bar(32, 80, surface_->width() - 64, 32);
        const QString tip = bar.contains(help->pos()) ? tip_() : QString();
        if (tip.isEmpty()) {
            // The button row's tips answer elsewhere.
            return QObject::eventFilter(watched, event);
        }
        QToolTip::showText(help->globalPos(), tip, surface_, bar);
        return true;
    }

  private:
    QWidget* surface_;
    std::function<QString()> tip_;
};

}  // namespace

void FrmAdd::SetupKeys() {
    openedTitle_ = titleBox_->text();
    openedBody_ = bodyBox_->toPlainText();
    // An entry being edited opens with its own texts, not with defaults.
    if (!editing_) {
        new DefaultText(titleBox_, this);
        new DefaultText(bodyBox_, this);
    }

    // Ctrl with either Enter key; the text boxes leave Ctrl+Enter to the
    // window.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
          QKeySequence(Qt::CTRL | Qt::Key_S)}) {
        auto* save = new QShortcut(keys, this);
        connect(save, &QShortcut::activated, this, &FrmAdd::SaveEntry);
    }
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, &FrmAdd::CancelByKey);
    // An edited entry keeps its name and date.
    if (!editing_) {
        auto* when = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
        connect(when, &QShortcut::activated, this, &FrmAdd::ChooseWhen);
    }

    new ButtonRowTips(
        this, [this] { return QPoint(rowLeft_, rowTop_); },
        {QStringLiteral("書く (Ctrl+Enter、Ctrl+S)"), QStringLiteral("やめる (Esc)")});
    // After the row's tips, so that it is asked first.
    if (!editing_) {
        new DateBarTip(this, [this] {
            return chosenWhen_ ? QStringLiteral("時刻: %1 (Ctrl+D で変更)")
                                     .arg(chosenWhen_->toString(QStringLiteral("HH:mm")))
                               : QString();
        });
    }
}

void FrmAdd::ChooseWhen() {
    if (saving_) {
        return;
    }
    // A conversion under way belongs to the box it is in, not to the chooser.
    pendingInput_->CommitAll();
    const QDateTime shown = chosenWhen_.value_or(QDateTime::currentDateTime());
    QWidget* focus = focusWidget();
    ShowModal(new FrmWhen(
        shown,
        [this](const QDateTime& chosen) {
            chosenWhen_ = chosen;
            DrawDateBar();
            RefreshSurface();
        },
        this));
    // The keyboard goes back to the box it was in.
    activateWindow();
    if (focus != nullptr) {
        focus->setFocus();
    }
}

void FrmAdd::CancelByKey() {
    if (saving_) {
        return;
    }
    if (TextsChanged() &&
        MessageBox(DiscardQuestion(), {}, MsgIcon::None, MsgButtons::YesNo) != MsgAnswer::Yes) {
        return;
    }
    CloseWindow(this);
}

bool FrmAdd::TextsChanged() const {
    return titleBox_->text() != openedTitle_ || bodyBox_->toPlainText() != openedBody_;
}
