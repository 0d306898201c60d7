#include "shell/pending_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

PendingInput::PendingInput(QObject* parent) : QObject(parent) {}

void PendingInput::Watch(QWidget* box) {
    if (box == nullptr) {
        return;
    }
    box->installEventFilter(this);
    boxes_.emplace_back(box, QString());
}

bool PendingInput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        // Every event carries the whole text shown from now on; a commit
        // carries none.
        const QString shown = static_cast<QInputMethodEvent*>(event)->preeditString();
        for (auto& [box, pending] : boxes_) {
            if (box == watched) {
                pending = shown;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

bool PendingInput::AnyPending() const {
    for (const auto& [box, pending] : boxes_) {
        if (box && !pending.isEmpty()) {
            return true;
        }
    }
    return false;
}

void PendingInput::CommitAll() {
    if (!AnyPending()) {
        return;
    }
    // ibus hands its text to the focused box on commit; fcitx5 does nothing
    // on commit and hands it over on reset. Both end the conversion.
    QInputMethod* inputMethod = QGuiApplication::inputMethod();
    inputMethod->commit();
    if (AnyPending()) {
        inputMethod->reset();
    }
    for (auto& [box, pending] : boxes_) {
        if (box && !pending.isEmpty()) {
            QInputMethodEvent commit;
            commit.setCommitString(pending);
            QCoreApplication::sendEvent(box, &commit);
            pending.clear();
        }
    }
}
