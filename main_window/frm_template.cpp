/*
 * Edits eight template texts through one editor and writes back those that changed. Index 0 stands
 * for every day and 1 to 7 for the days of the week, in the combo box as in stored_ and edited_,
 * so the items and the arrays must keep the same order. Typing goes into edited_ at shown_,
 * ShowDay swaps the text on view, and Save carries the changes to the settings and to stored_.
 * Escape and 閉じる both go through the question in Leave.
 */
#include "main_window/frm_template.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "diary/facts/diary_stats.h"
#include "diary/settings/entry_template.h"
#include "main_window/small_window.h"
#include "shell/fixed_ground.h"
#include "shell/pending_input.h"
#include "shell/window_services.h"

FrmTemplate::FrmTemplate(AppServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    SetupSmallWindow(this, QStringLiteral("定型文"), QSize(kWidth, kHeight));
    for (int day = 0; day <= 7; ++day) {
        stored_[size_t(day)] = ReadTemplate(services_.settings, day);
    }
    edited_ = stored_;

    lblDay_ = new QLabel(QStringLiteral("使う日"), this);
    lblDay_->setObjectName(QStringLiteral("lblDay"));
    PlaceControl(lblDay_, 12, 12, 60, 17);
    cboDay_ = new QComboBox(this);
    cboDay_->setObjectName(QStringLiteral("cboDay"));
    cboDay_->addItem(QStringLiteral("毎日"));
    for (int day = 1; day <= 7; ++day) {
        cboDay_->addItem(WeekdayName(day) + QStringLiteral("曜日だけ"));
    }
    PlaceControl(cboDay_, 76, 8, 150, 22);
    lblDay_->setBuddy(cboDay_);

    txtTemplate_ = new QPlainTextEdit(this);
    txtTemplate_->setObjectName(QStringLiteral("txtTemplate"));
    txtTemplate_->setTabChangesFocus(true);
    SetFixedGround(txtTemplate_, QPalette::Base, Qt::white);
    PlaceControl(txtTemplate_, 12, 38, 381, 170);

    lblAbout_ = new QLabel(
        QStringLiteral("「日記を書く」で開く新しい日記の本文が、この文で始まります。"
                       "曜日だけの文があればその日はそちらを、なければ「毎日」を使います。"
                       "空にすると、いつもの「本文をここに書いてください」に戻ります。"),
        this);
    lblAbout_->setObjectName(QStringLiteral("lblAbout"));
    lblAbout_->setWordWrap(true);
    lblAbout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceControl(lblAbout_, 12, 214, 381, 44);

    cmdOK_ = AddSmallButton(this, QStringLiteral("保存"), QStringLiteral("cmdOK"), 195, 264, false);
    connect(cmdOK_, &QPushButton::clicked, this, &FrmTemplate::Save);
    cmdClose_ =
        AddSmallButton(this, QStringLiteral("閉じる"), QStringLiteral("cmdClose"), 300, 264, false);
    connect(cmdClose_, &QPushButton::clicked, this, &FrmTemplate::Leave);

    auto* pending = new PendingInput(this);
    pending->Watch(txtTemplate_);
    connect(txtTemplate_, &QPlainTextEdit::textChanged, this,
            [this] { edited_[size_t(shown_)] = txtTemplate_->toPlainText(); });
    connect(cboDay_, &QComboBox::currentIndexChanged, this, &FrmTemplate::ShowDay);
    // The combo box took index 0 with its first item, before the signal was connected, so the
    // first text has to be shown by hand.
    ShowDay(0);
    txtTemplate_->setFocus();
}

void FrmTemplate::ShowDay(int index) {
    if (index < 0 || index > 7) {
        return;
    }
    // Set before the text is replaced: setPlainText emits textChanged, whose handler stores the
    // editor's text at shown_. Going from day 0 to day 3 with the old value would put day 3's text
    // over day 0's.
    shown_ = index;
    // A copy, since that handler assigns to this very slot while setPlainText runs.
    const QString text = edited_[size_t(index)];
    txtTemplate_->setPlainText(text);
}

bool FrmTemplate::Changed() const {
    return edited_ != stored_;
}

void FrmTemplate::Save() {
    edited_[size_t(shown_)] = txtTemplate_->toPlainText();
    for (int day = 0; day <= 7; ++day) {
        const QString& text = edited_[size_t(day)];
        // A text of exactly kTemplateLimit passes. size() counts UTF-16 units, so most emoji count
        // as two.
        if (text.size() > kTemplateLimit) {
            MessageBox(QStringLiteral("定型文は %1 文字までです。短くしてから、もう一度「保存」を"
                                      "押してください。")
                           .arg(kTemplateLimit),
                       {}, MsgIcon::Warning, MsgButtons::Ok);
            cboDay_->setCurrentIndex(day);
            return;
        }
        if (text != stored_[size_t(day)] && !WriteTemplate(services_.settings, day, text)) {
            MessageBox(QStringLiteral("定型文を保存できませんでした。\n%1 に書き込めるか確かめて"
                                      "から、もう一度「保存」を押してください。")
                           .arg(services_.settings.Path()),
                       {}, MsgIcon::Warning, MsgButtons::Ok);
            return;
        }
        // Noted day by day: if days 0 and 2 changed and writing 2 fails, the next press skips 0
        // and tries 2 again.
        stored_[size_t(day)] = text;
    }
    CloseWindow(this);
}

void FrmTemplate::Leave() {
    // The question is asked only after a change, and an answer other than Yes keeps the window
    // open.
    if (Changed() && MessageBox(QStringLiteral("変えた定型文を保存せずに閉じますか？"), {},
                                MsgIcon::None, MsgButtons::YesNo) != MsgAnswer::Yes) {
        return;
    }
    CloseWindow(this);
}

void FrmTemplate::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        Leave();
        return;
    }
    QDialog::keyPressEvent(event);
}
