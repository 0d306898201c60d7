/*
 * Counts the diary's tags through a FactsTask and lists them so that one can be searched for. Show
 * fills the list from tags_ in order, so a row number is also an index into tags_. Activating a
 * row and pressing the search button both end in Choose, which closes the window and calls
 * chosen_; 閉じる and Escape close it without that call.
 */
#include "main_window/frm_tags.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "main_window/facts_task.h"
#include "main_window/small_window.h"
#include "shell/fixed_ground.h"
#include "shell/window_services.h"

FrmTags::FrmTags(AppServices& services, Chosen chosen, QWidget* parent)
    : QDialog(parent), chosen_(std::move(chosen)) {
    SetupSmallWindow(this, QStringLiteral("タグ"), QSize(kWidth, kHeight));

    lblCount_ = new QLabel(QStringLiteral("数えています…"), this);
    lblCount_->setObjectName(QStringLiteral("lblCount"));
    PlaceControl(lblCount_, 12, 10, 276, 17);

    lstTags_ = new QListWidget(this);
    lstTags_->setObjectName(QStringLiteral("lstTags"));
    SetFixedGround(lstTags_, QPalette::Base, Qt::white);
    PlaceControl(lstTags_, 12, 32, 276, 284);
    connect(lstTags_, &QListWidget::itemActivated, this, [this] { Choose(); });

    cmdSearch_ =
        AddSmallButton(this, QStringLiteral("検索"), QStringLiteral("cmdSearch"), 95, 326, true);
    // Off until Show finds a tag; before that Choose has no row to take.
    cmdSearch_->setEnabled(false);
    connect(cmdSearch_, &QPushButton::clicked, this, &FrmTags::Choose);
    cmdClose_ =
        AddSmallButton(this, QStringLiteral("閉じる"), QStringLiteral("cmdClose"), 195, 326, false);
    connect(cmdClose_, &QPushButton::clicked, this, [this] { CloseWindow(this); });

    task_ = new FactsTask(
        services.store, [this](const DiaryFacts& facts) { Show(facts); }, this);
    task_->Start();
    lstTags_->setFocus();
}

void FrmTags::Show(const DiaryFacts& facts) {
    tags_ = CountTags(facts);
    counted_ = true;
    lstTags_->clear();
    for (const TagCount& tag : tags_) {
        lstTags_->addItem(QStringLiteral("#%1（%2 件）").arg(tag.tag).arg(tag.entries));
    }
    lblCount_->setText(
        tags_.empty()
            ? QStringLiteral("タグのついた日記はまだありません。")
            : QStringLiteral("タグ %1 個。選ぶと、そのタグの日記を探します。").arg(tags_.size()));
    cmdSearch_->setEnabled(!tags_.empty());
    if (!tags_.empty()) {
        lstTags_->setCurrentRow(0);
    }
}

void FrmTags::Choose() {
    const int row = lstTags_->currentRow();
    // currentRow is -1 while no row is current, as before the count ends or with no tags.
    if (row < 0 || size_t(row) >= tags_.size()) {
        return;
    }
    const QString text = QStringLiteral("#") + tags_[size_t(row)].tag;
    // The callback is copied and the text built before closing, as the window is deleted when it
    // closes and chosen_ goes with it. The copy may be an empty function, which must not be
    // called.
    const Chosen chosen = chosen_;
    CloseWindow(this);
    if (chosen) {
        chosen(text);
    }
}

void FrmTags::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        CloseWindow(this);
        return;
    }
    QDialog::keyPressEvent(event);
}
