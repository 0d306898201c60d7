// Keyboard use of the new entry window: the keys of the two drawn buttons,
// shown as their tool tips.
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>

#include "entry_window/frm_add.h"
#include "entry_window/save_messages.h"
#include "shell/button_row_tips.h"
#include "shell/window_services.h"

void FrmAdd::SetupKeys() {
    openedTitle_ = Text1->text();
    openedBody_ = Text2->toPlainText();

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

    new ButtonRowTips(
        this, [this] { return QPoint(rowLeft, rowTop); },
        {QStringLiteral("書く (Ctrl+Enter、Ctrl+S)"), QStringLiteral("やめる (Esc)")});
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
    return Text1->text() != openedTitle_ || Text2->toPlainText() != openedBody_;
}
