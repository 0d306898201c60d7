// What a screen reader finds in the new entry window: its drawn heading,
// field bars and buttons, and names for the two text boxes, whose labels
// are drawn.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <vector>

#include "entry_window/frm_add.h"

namespace {

// The field bars' places, as Load draws them.
constexpr int kBarLeft = 32;
constexpr int kTitleBarTop = 48;
constexpr int kDateBarTop = 80;
constexpr int kBarHeight = 32;
constexpr int kLabelWidth = 71;  // the label end and its slices, up to the rail

DrawnPart Text(const QString& name, QRect rect) {
    DrawnPart part;
    part.name = name;
    part.rect = rect;
    return part;
}

}  // namespace

void FrmAdd::SetupAccessibility() {
    titleBox_->setAccessibleName(QStringLiteral("タイトル"));
    bodyBox_->setAccessibleName(QStringLiteral("本文"));
    parts_ = std::make_unique<ListedParts>(this, QAccessible::Window, [this] {
        const int barWidth = width() - 2 * kBarLeft;
        std::vector<DrawnPart> parts{
            Text(editing_ ? QStringLiteral("EDIT PAGE") : QStringLiteral("NEW PAGE"),
                 QRect(11, 4, 100, 20)),
            Text(QStringLiteral("TITLE"), QRect(kBarLeft, kTitleBarTop, kLabelWidth, kBarHeight)),
            Text(QStringLiteral("DATE ") + dateText_,
                 QRect(kBarLeft, kDateBarTop, barWidth, kBarHeight)),
        };
        const std::pair<QString, QString> buttons[] = {
            {QStringLiteral("書く"), QStringLiteral("Ctrl+Enter")},
            {QStringLiteral("やめる"), QStringLiteral("Esc")},
        };
        for (int k = 0; k < 2; ++k) {
            DrawnPart button;
            button.role = QAccessible::Button;
            button.name = buttons[k].first;
            button.keys = buttons[k].second;
            button.rect = QRect(rowLeft_ + 32 + 62 * k, rowTop_, 62, 32);
            button.press = [this, k] { PressButton(k); };
            parts.push_back(std::move(button));
        }
        return parts;
    });
}
