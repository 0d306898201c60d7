#include "main_window/search_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <limits>

#include "entry_window/entry_drawing.h"
#include "shell/fixed_ground.h"
#include "shell/skin.h"

namespace {

// The rail's white middle, as the title box sits in the entry window's
// TITLE bar.
constexpr int kTextLeft = 71;
constexpr int kTextTop = 8;
constexpr int kTextRightGap = 33;

}  // namespace

SearchBox::SearchBox(QWidget* parent) : DrawingSurface(parent) {
    setObjectName(QStringLiteral("picFind"));
    setAttribute(Qt::WA_NoMousePropagation);
    txtFind_ = new QLineEdit(this);
    txtFind_->setObjectName(QStringLiteral("txtFind"));
    txtFind_->setFrame(false);
    txtFind_->setMaxLength(std::numeric_limits<int>::max());
    txtFind_->setFont(QFont(kGothicFont, 9));
    SetFixedGround(txtFind_, QPalette::Base, Qt::white);
    txtFind_->installEventFilter(this);
    txtFind_->setAccessibleName(QStringLiteral("検索"));
    // The label FIND names the box for sight only.
    parts_ = std::make_unique<ListedParts>(
        this, QAccessible::Grouping,
        [] {
            DrawnPart label;
            label.name = QStringLiteral("FIND");
            label.rect = QRect(0, 0, kTextLeft, kHeight);
            return std::vector<DrawnPart>{label};
        },
        QStringLiteral("検索"));
    // Every keystroke, and every change of a conversion under way, searches.
    connect(txtFind_, &QLineEdit::textEdited, this, &SearchBox::TextChanged);
    connect(this, &DrawingSurface::ScaleChanged, this, &SearchBox::Draw);
    hide();
}

void SearchBox::SetText(const QString& text) {
    txtFind_->setText(text);
    emit TextChanged(text);
}

QString SearchBox::Text() const {
    return txtFind_->text();
}

bool SearchBox::HasKeyboard() const {
    // The window's focus, whether or not the window is active.
    return window()->focusWidget() == txtFind_;
}

void SearchBox::Open() {
    show();
    raise();
    txtFind_->setFocus(Qt::ShortcutFocusReason);
    // When the box is opened again, typing replaces the old text.
    txtFind_->selectAll();
}

void SearchBox::resizeEvent(QResizeEvent* event) {
    DrawingSurface::resizeEvent(event);
    Draw();
}

void SearchBox::Draw() {
    ClearSurface();
    DrawFieldBar(*this, Skin::Get().capsuleSheet, 0, 0, width(), QStringLiteral("FIND"));
    // A bar 223 wide leaves 119 for the text; below 104 the width is held at zero.
    txtFind_->setGeometry(kTextLeft, kTextTop, std::max(0, width() - kTextLeft - kTextRightGap),
                          14);
    RefreshSurface();
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtFind_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        emit Dismissed();
        // Escape is consumed here, so the line edit does not see it.
        return true;
    }
    return DrawingSurface::eventFilter(watched, event);
}
