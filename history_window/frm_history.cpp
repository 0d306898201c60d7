/*
 * Shows the kept versions of one diary entry and the list of deleted entries, and puts a chosen
 * version back. Choosing a deleted entry makes ShowVersions load that entry's versions, and
 * choosing a version makes ShowSelectedText show its content. The rows of the two lists match
 * versions_ and deleted_ by index, so list and data must be refilled together. After a restore the
 * caller is told through onRestored_, and both lists are read again.
 */
#include "history_window/frm_history.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"
#include "diary/text/line_breaks.h"
#include "shell/drawing_surface.h"
#include "shell/fixed_ground.h"
#include "shell/focus_cue.h"
#include "shell/window_services.h"

namespace {

const QString kCaption = QStringLiteral("履歴");

// Gives the time in the computer's own zone: 0 ms reads 1970/01/01 09:00:00 at UTC+9. The widths
// of the time columns are measured from samples of this form.
QString LocalTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// "2003/05/14 21:07" for an entry name of the program's form, the name
// itself for another.
QString EntryCaption(const QByteArray& entry) {
    const QString name = QFile::decodeName(entry);
    const QString date = EntryDisplayDate(name);
    return date.isEmpty() ? name : date;
}

QPushButton* AddButton(QDialog* dialog, const QString& text, const QString& name, int left, int top,
                       int width, bool isDefault) {
    auto* button = new QPushButton(text, dialog);
    button->setObjectName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and would take over Enter when
    // focused. Switching it off for the others leaves Enter with the one default button.
    button->setAutoDefault(isDefault);
    button->setDefault(isDefault);
    PlaceControl(button, left, top, width, 25);
    ShowKeyboardFocus(button);
    return button;
}

// A list of rows in columns, one chosen at a time.
// The columns before the last are as wide as the samples need.
QTreeWidget* AddList(QDialog* dialog, const QString& name, const QStringList& columns,
                     const QStringList& samples) {
    auto* list = new QTreeWidget(dialog);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels(columns);
    list->header()->setStretchLastSection(true);
    // Measures with the dialog's font, so the dialog must have its final font before a list is
    // added.
    const QFontMetrics metrics(dialog->font());
    // The wider of sample and heading counts, plus 14 for margins: 110 and 30 give 124. There may
    // not be more samples than columns; the last column has none, as it takes the width left over.
    for (int i = 0; i < samples.size(); ++i) {
        list->setColumnWidth(i, std::max(metrics.horizontalAdvance(samples.at(i)),
                                         metrics.horizontalAdvance(columns.at(i))) +
                                    14);
    }
    return list;
}

QLabel* AddLabel(QDialog* dialog, const QString& text, const QString& name, int left, int top,
                 int width) {
    auto* label = new QLabel(text, dialog);
    label->setObjectName(name);
    PlaceControl(label, left, top, width, 17);
    return label;
}

// Gives -1 when no row is current, which callers must check before using it as an index.
int CurrentRow(const QTreeWidget* list) {
    QTreeWidgetItem* item = list->currentItem();
    return item ? list->indexOfTopLevelItem(item) : -1;
}

}  // namespace

FrmHistory::FrmHistory(AppServices& services, QString entry,
                       std::function<void(const QString&)> onRestored, QWidget* parent)
    : QDialog(parent), services_(services), onRestored_(std::move(onRestored)) {
    SetupWindow(this, WindowSetup{kCaption, WindowBorder::FixedDialog, StartPosition::ScreenCentre,
                                  false, QSize(kWidth, kHeight)});
    // The window deletes itself when closed, so it must be created with new, and a plain pointer
    // to it is no good after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(kGothicFont, 9));
    SetFixedGround(this, QPalette::Window, Qt::white);

    lblVersions_ = AddLabel(this, QStringLiteral("版"), QStringLiteral("lblVersions"), 12, 8, 400);
    lstVersions_ = AddList(this, QStringLiteral("lstVersions"),
                           {QStringLiteral("日時"), QStringLiteral("コンピューター"),
                            QStringLiteral("大きさ"), QStringLiteral("1行目")},
                           {QStringLiteral("0000/00/00 00:00:00"),
                            QStringLiteral("このコンピューター"), QStringLiteral("00,000 バイト")});
    PlaceControl(lstVersions_, 12, 28, 400, 184);
    lblVersions_->setBuddy(lstVersions_);

    lblDeleted_ = AddLabel(this, QStringLiteral("削除した日記(&D)"), QStringLiteral("lblDeleted"),
                           12, 220, 400);
    lstDeleted_ = AddList(
        this, QStringLiteral("lstDeleted"),
        {QStringLiteral("日記"), QStringLiteral("削除した日時"), QStringLiteral("タイトル")},
        {QStringLiteral("0000/00/00 00:00"), QStringLiteral("0000/00/00 00:00:00")});
    PlaceControl(lstDeleted_, 12, 240, 400, 96);
    // The buddy makes the &D in the label work: Alt+D moves the focus to this list.
    lblDeleted_->setBuddy(lstDeleted_);

    lblText_ =
        AddLabel(this, QStringLiteral("この版の内容"), QStringLiteral("lblText"), 424, 8, 244);
    txtVersion_ = new QPlainTextEdit(this);
    txtVersion_->setObjectName(QStringLiteral("txtVersion"));
    txtVersion_->setReadOnly(true);
    SetFixedGround(txtVersion_, QPalette::Base, Qt::white);
    PlaceControl(txtVersion_, 424, 28, 244, 308);
    lblText_->setBuddy(txtVersion_);

    // Both buttons end flush with the text box: 575 + 93 and 424 + 244 are both 668. This one ends
    // at 569, 6 short of cmdClose_.
    cmdRestore_ = AddButton(this, QStringLiteral("この版に戻す"), QStringLiteral("cmdRestore"), 459,
                            348, 110, true);
    cmdClose_ =
        AddButton(this, QStringLiteral("閉じる"), QStringLiteral("cmdClose"), 575, 348, 93, false);
    connect(cmdRestore_, &QPushButton::clicked, this, &FrmHistory::RestoreSelected);
    connect(cmdClose_, &QPushButton::clicked, this, [this] { CloseWindow(this); });
    connect(lstVersions_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelectedText(); });
    connect(lstDeleted_, &QTreeWidget::currentItemChanged, this, [this] {
        // Clearing the list leaves no current row; the versions on show then stay as they are.
        const int row = CurrentRow(lstDeleted_);
        if (row >= 0 && row < deleted_.size()) {
            ShowVersions(deleted_.at(row).entry);
        }
    });

    // By order of creation the deleted list would come before the text. Each call carries on from
    // where the last one ended, so the chain must keep this sequence.
    setTabOrder(lstVersions_, txtVersion_);
    setTabOrder(txtVersion_, lstDeleted_);
    setTabOrder(lstDeleted_, cmdRestore_);
    setTabOrder(cmdRestore_, cmdClose_);

    ShowDeleted();
    // An empty entry opens the window with no versions, for choosing among the deleted entries.
    ShowVersions(entry.isEmpty() ? QByteArray() : services_.store.DiskName(entry));
    lstVersions_->setFocus();
}

void FrmHistory::ShowVersions(const QByteArray& entry) {
    // entry_ and versions_ are set before the list is touched, because clearing and filling it can
    // call ShowSelectedText, which reads both.
    entry_ = entry;
    const EntryHistory& history = services_.store.History();
    versions_ = entry.isEmpty() ? QList<HistoryVersion>() : history.Versions(entry);
    const QString here = services_.settings.ReadSetting(kSettingHistoryId, QString());
    lstVersions_->clear();
    for (const HistoryVersion& version : versions_) {
        // With no id in the settings, here is empty. The check keeps a version whose computer is
        // empty too from passing as this computer's.
        const QString computer = !here.isEmpty() && version.computer == here
                                     ? QStringLiteral("このコンピューター")
                                     : version.computer;
        // Given the list as parent, the item is added at its end and owned by it, so row i stays
        // versions_.at(i).
        auto* item = new QTreeWidgetItem(
            lstVersions_, {LocalTime(version.replacedMs), computer,
                           QLocale::c().toString(version.stamp.size) + QStringLiteral(" バイト"),
                           history.VersionTitle(version)});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    lblVersions_->setText(
        entry.isEmpty() ? QStringLiteral("版")
                        : QStringLiteral("%1 の日記の版（新しい順）").arg(EntryCaption(entry)));
    if (!versions_.isEmpty()) {
        lstVersions_->setCurrentItem(lstVersions_->topLevelItem(0));
    }
    // With no versions no row becomes current and no signal need come, so this call is what clears
    // the old text and disables cmdRestore_.
    ShowSelectedText();
}

// Fills the list without choosing a row, so the versions on show are not changed by it. Title and
// time come from the newest kept version of each entry.
void FrmHistory::ShowDeleted() {
    const EntryHistory& history = services_.store.History();
    deleted_ = history.DeletedEntries();
    lstDeleted_->clear();
    for (const DeletedHistoryEntry& item : deleted_) {
        new QTreeWidgetItem(lstDeleted_,
                            {EntryCaption(item.entry), LocalTime(item.newest.replacedMs),
                             history.VersionTitle(item.newest)});
    }
}

void FrmHistory::ShowSelectedText() {
    const int row = CurrentRow(lstVersions_);
    // Checked against versions_ as well, since a signal can arrive while the list is being
    // rebuilt.
    const bool chosen = row >= 0 && row < versions_.size();
    cmdRestore_->setEnabled(chosen);
    if (!chosen) {
        // The message is for an entry that has no versions. With no entry, or with versions but
        // none chosen, the box is left blank.
        txtVersion_->setPlainText(versions_.isEmpty() && !entry_.isEmpty()
                                      ? QStringLiteral("この日記はまだ変更も削除もされていません。")
                                      : QString());
        return;
    }
    // Starts false, so the text is shown only if ReadVersion reports a complete read; partial
    // bytes give the error text instead.
    bool whole = false;
    const QByteArray bytes = services_.store.History().ReadVersion(versions_.at(row), &whole);
    txtVersion_->setPlainText(whole ? ToLineBreaks(DecodeCp932(bytes))
                                    : QStringLiteral("この版を読めません。"));
}

void FrmHistory::RestoreSelected() {
    const int row = CurrentRow(lstVersions_);
    if (row < 0 || row >= versions_.size()) {
        return;
    }
    // A copy, so that it does not hang on versions_, which ShowVersions replaces below.
    const HistoryVersion version = versions_.at(row);
    const QString name = QFile::decodeName(entry_);
    const RestoreResult restored = services_.store.RestoreVersion(name, version.id);
    // On failure the lists and the selection are left alone, so the user can try again or pick
    // another version.
    if (!restored.ok) {
        MessageBox(restored.error, {}, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    // Called before the message box, so the caller knows of the restored file while the box still
    // waits for an answer. An empty function is allowed.
    if (onRestored_) {
        onRestored_(restored.fileName);
    }
    // A differing file name means the entry came back under another name because its own was
    // taken, so the message gives the new one.
    MessageBox(restored.fileName == name
                   ? QStringLiteral("%1 の日記をこの版に戻しました。戻す前の内容は履歴にあります。")
                         .arg(EntryCaption(entry_))
                   : QStringLiteral("同じ名前の日記がすでにあるため、%1 の日記として戻しました。")
                         .arg(EntryCaption(QFile::encodeName(restored.fileName))),
               {}, MsgIcon::Information, MsgButtons::Ok);
    ShowDeleted();
    // Follows the name the entry was restored under, which may not be the one chosen in the list.
    ShowVersions(QFile::encodeName(restored.fileName));
}

void FrmHistory::keyPressEvent(QKeyEvent* event) {
    // Esc closes through CloseWindow, as cmdClose_ does, in place of QDialog's own reject(). Other
    // keys go on to QDialog, which gives Enter to the default button.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        CloseWindow(this);
        return;
    }
    QDialog::keyPressEvent(event);
}
