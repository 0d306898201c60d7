// What a screen reader finds on the welcome screen: each text as it is
// drawn, in order, then the controls; the picture of the main window's
// write button named by its caption.
#include <QLabel>

#include "intro/frm_introduction.h"

void FrmIntroduction::SetupAccessibility() {
    imgWriteButton_->setAccessibleName(QStringLiteral("日記を書く"));
    imgWriteButton_->setAccessibleDescription(QStringLiteral("次の画面のボタン"));
    parts_ = std::make_unique<ListedParts>(this, QAccessible::Window, [this] {
        std::vector<DrawnPart> parts;
        parts.reserve(shownTexts_.size());
        for (const ShownText& shown : shownTexts_) {
            DrawnPart part;
            part.name = shown.text;
            part.rect = shown.rect;
            parts.push_back(std::move(part));
        }
        return parts;
    });
}

void FrmIntroduction::TextShown(const QString& text, QRect rect) {
    shownTexts_.push_back(ShownText{text, rect});
    parts_->Notify(static_cast<int>(shownTexts_.size()) - 1, QAccessible::ObjectCreated);
}
