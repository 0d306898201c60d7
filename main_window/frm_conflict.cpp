/*
 * Shows an entry beside a conflicting copy of it, with the differing lines tinted, and carries out
 * the user's choice of which text to keep. The constructor builds the widgets and fills them
 * through ShowCopy, which runs again when another copy is picked and records its index in
 * copyIndex_. Keep resolves against the copy at that index, so the choice applies to the text on
 * screen. The dialog is accepted only after the store has resolved the conflict; closing it any
 * other way changes nothing.
 */
#include "main_window/frm_conflict.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <utility>

#include "diary/text/cp932.h"
#include "diary/text/line_breaks.h"
#include "diary/text/line_diff.h"
#include "shell/window_services.h"

namespace {

// The marked lines' ground: the pink card's light body, so that the
// window speaks of the same conflict as the card's badge.
const QColor kChangedLine(250, 220, 220);

// A text that does not exist gives no lines at all, while an empty file gives one empty line. A
// closing line break counts too: "a\nb\n" gives "a", "b" and "".
QStringList TextLines(const EntryStore& store, const ConflictText& text) {
    if (!text.exists) {
        return {};
    }
    return ToLineBreaks(DecodeCp932(store.ReadEntryBytes(text.name))).split(u'\n');
}

// Flag i belongs to line i, and joining with line feeds makes line i the document's block i, so
// the two can be walked together.
void ShowLines(QPlainTextEdit* view, const QStringList& lines, const std::vector<bool>& changed) {
    view->setPlainText(lines.join(u'\n'));
    QList<QTextEdit::ExtraSelection> marks;
    // Both limits are needed: an empty document still has one block, although an absent text has
    // no flags.
    for (int i = 0; i < view->document()->blockCount() && size_t(i) < changed.size(); ++i) {
        if (!changed[size_t(i)]) {
            continue;
        }
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(view->document()->findBlockByNumber(i));
        mark.format.setBackground(kChangedLine);
        // Tints the line across the whole width of the view, so the cursor needs no selection and
        // an empty changed line is visible as well.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    // Replaces the marks of the copy shown before, also when the new list is empty.
    view->setExtraSelections(marks);
}

// Auto-default is switched off because a QDialog would otherwise let Enter press one of its
// buttons, and Enter must not decide which text is kept.
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Expects a conflict with at least one copy, since Keep takes the name of the copy at copyIndex_
// whichever button was pressed.
FrmConflict::FrmConflict(AppServices& services, EntryConflict conflict, QWidget* parent)
    : QDialog(parent), services_(services), conflict_(std::move(conflict)) {
    setObjectName(QStringLiteral("frmConflict"));
    setWindowTitle(QStringLiteral("競合を解決"));
    resize(kWidth, kHeight);

    auto* intro = new QLabel(
        QStringLiteral("同期ソフトが、2台のコンピューターで別々に変わったこの日記を両方残しました。"
                       "残す文章を選んでください。残さない文章は履歴に入ります。"),
        this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setWordWrap(true);

    cboCopy_ = new QComboBox(this);
    cboCopy_->setObjectName(QStringLiteral("cboCopy"));
    // Added in the order of conflict_.copies, so that an index in the box is also an index into
    // that list.
    for (const ConflictText& copy : conflict_.copies) {
        cboCopy_->addItem(copy.name);
    }
    // With a single copy there is nothing to pick, and the box stays hidden.
    cboCopy_->setVisible(conflict_.copies.size() > 1);

    lblEntry_ = new QLabel(this);
    lblEntry_->setObjectName(QStringLiteral("lblEntry"));
    lblEntry_->setWordWrap(true);
    lblCopy_ = new QLabel(this);
    lblCopy_->setObjectName(QStringLiteral("lblCopy"));
    lblCopy_->setWordWrap(true);
    txtEntry_ = new QPlainTextEdit(this);
    txtEntry_->setObjectName(QStringLiteral("txtEntry"));
    txtCopy_ = new QPlainTextEdit(this);
    txtCopy_->setObjectName(QStringLiteral("txtCopy"));
    for (QPlainTextEdit* view : {txtEntry_, txtCopy_}) {
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
    }

    auto* keepEntry = Button(QStringLiteral("左を残す(&L)"), "cmdKeepEntry", this);
    auto* keepCopy = Button(QStringLiteral("右を残す(&R)"), "cmdKeepCopy", this);
    auto* keepBoth = Button(QStringLiteral("両方を残す(&B)"), "cmdKeepBoth", this);
    auto* close = Button(QStringLiteral("閉じる"), "cmdClose", this);
    // Nothing stands under the entry's name to keep.
    keepEntry->setEnabled(conflict_.entry.exists);

    auto* texts = new QHBoxLayout;
    for (auto [label, view] : {std::pair{lblEntry_, txtEntry_}, std::pair{lblCopy_, txtCopy_}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(label);
        column->addWidget(view, 1);
        texts->addLayout(column, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(keepEntry);
    buttons->addWidget(keepCopy);
    buttons->addWidget(keepBoth);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(cboCopy_);
    layout->addLayout(texts, 1);
    layout->addLayout(buttons);

    // Connected only now: adding the first item already moved the box from -1 to 0, when the
    // labels and views did not exist yet. That change went unheard, hence the direct ShowCopy(0)
    // below.
    connect(cboCopy_, &QComboBox::currentIndexChanged, this, &FrmConflict::ShowCopy);
    connect(keepEntry, &QPushButton::clicked, this, [this] { Keep(ConflictKeep::Entry); });
    connect(keepCopy, &QPushButton::clicked, this, [this] { Keep(ConflictKeep::Copy); });
    connect(keepBoth, &QPushButton::clicked, this, [this] { Keep(ConflictKeep::Both); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    ShowCopy(0);
}

// An index outside the copies, such as the -1 of a box without a current item, leaves the texts
// and copyIndex_ as they were.
void FrmConflict::ShowCopy(int index) {
    if (index < 0 || size_t(index) >= conflict_.copies.size()) {
        return;
    }
    copyIndex_ = index;
    const ConflictText& copy = conflict_.copies[size_t(index)];
    const ConflictText& entry = conflict_.entry;
    // Both values go into one arg call, which fills the places in a single pass, so a "%2" inside
    // a label or file name stays as it is.
    lblEntry_->setText(
        entry.exists ? QStringLiteral("左: %1（%2）").arg(ConflictTextLabel(entry), entry.name)
                     : QStringLiteral("左: この名前の日記はありません（%1）").arg(entry.name));
    lblCopy_->setText(
        QStringLiteral("右: %1、%2")
            .arg(copy.copy ? SyncToolName(copy.copy->tool) : QString(), ConflictTextLabel(copy)));
    // The left text is read and marked again as well, because its changed lines depend on the copy
    // it is compared with.
    const QStringList a = TextLines(services_.store, entry);
    const QStringList b = TextLines(services_.store, copy);
    const LineDiff diff = DiffLines(a, b);
    ShowLines(txtEntry_, a, diff.changedA);
    ShowLines(txtCopy_, b, diff.changedB);
}

void FrmConflict::Keep(ConflictKeep keep) {
    // Versions are named by this installation's id, as every change names them.
    services_.store.History().UseSettings(&services_.settings);
    const ResolveResult result = ResolveConflict(services_.store, conflict_.entry.name,
                                                 conflict_.copies[size_t(copyIndex_)].name, keep);
    // On failure the dialog stays open with result_ untouched, so another choice can be made.
    if (!result.ok) {
        MessageBox(result.error, {}, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    // Stored before accept(), which emits accepted at once: the handler in
    // EntryCommands::ResolveConflict asks for the result at that moment.
    result_ = result;
    accept();
}

// Escape does the same as the close button: the dialog is rejected and no text is chosen.
void FrmConflict::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
