/*
 * Keeps a character count of two text boxes current. Each change restarts a shared single-shot
 * timer, and its timeout runs Update, which stores the sum and publishes its text.
 */
#include "entry_window/entry_count.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "diary/text/character_count.h"

namespace {

// Keys typed close together are counted once: a long body costs a pass.
constexpr int kCountDelayMs = 150;

}  // namespace

EntryCount::EntryCount(QWidget* window, QLineEdit* titleBox, QPlainTextEdit* bodyBox)
    : QObject(window), window_(window), titleBox_(titleBox), bodyBox_(bodyBox) {
    later_ = new QTimer(this);
    later_->setSingleShot(true);
    later_->setInterval(kCountDelayMs);
    connect(later_, &QTimer::timeout, this, &EntryCount::Update);
    // Starting a running timer begins its wait again, so the count comes 150 ms after the last
    // change in either box.
    connect(titleBox_, &QLineEdit::textChanged, later_, qOverload<>(&QTimer::start));
    connect(bodyBox_, &QPlainTextEdit::textChanged, later_, qOverload<>(&QTimer::start));
    Update();
}

QString EntryCount::Text() const {
    return QStringLiteral("%1 文字（空白と改行を除く）").arg(count_);
}

void EntryCount::Update() {
    // A direct call makes a pending count needless.
    later_->stop();
    count_ = CountCharacters(titleBox_->text()) + CountCharacters(bodyBox_->toPlainText());
    const QString text = Text();
    titleBox_->setToolTip(text);
    bodyBox_->setToolTip(text);
    window_->setAccessibleDescription(text);
}
