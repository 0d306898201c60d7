/*
 * Runs the window that writes the diary as a web page. The base class lays out the boxes and the
 * frame, and the constructor adds two buttons and the tab order. Generate hands the typed path and
 * title and a fresh listing to WriteWebPage, then reads its result in a fixed order: declined,
 * failed, empty, written. The window closes itself after a written page; the other outcomes leave
 * it open for another try.
 */
#include "export/frm_web_export.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "export/web_page.h"
#include "shell/pending_input.h"
#include "shell/window_services.h"

namespace {

const QString kCaption = QStringLiteral("読みやすいページを作る");
const QString kDefaultFileName = QStringLiteral("mydiary-web.html");
const QString kAbout = QStringLiteral(
    "今のブラウザーやスマートフォンで読みやすいページ (UTF-8) を作ります。"
    "「<」や「&」などの記号もそのまま表示され、本文の改行や空行も書いたとおりに"
    "残ります。画面の明るい設定にも暗い設定にも合わせて表示されます。"
    "昔からの見た目のページは、ツールバーの「HTML化」で作れます。");

QString ReplaceQuestion(const QString& typed) {
    // A single arg call, so a % in the typed path is shown as it stands.
    return QStringLiteral("%1 はすでにあります。\n置き換えますか？").arg(typed);
}

QString FailedText(const WebPageResult& result) {
    return result.error +
           QStringLiteral("\n\nファイル名を確かめてから、もう一度「作成」を押してください。");
}

}  // namespace

FrmWebExport::FrmWebExport(AppServices& services, QWidget* parent)
    : ExportForm(services,
                 ExportFormSetup{kCaption, QSize(kWidth, kHeight), kDefaultFileName,
                                 QStringLiteral("読みやすいページとは？"), kAbout, 117, 89},
                 parent) {
    lblPath_->setBuddy(txtPath_);
    lblTitle_->setBuddy(txtTitle_);

    // The pair is centred: 101 + 93 = 194, a gap of 14 to 208, and 208 + 93 = 301 leaves 101 of
    // the 402 width.
    cmdOK_ = AddButton(QStringLiteral("作成"), QStringLiteral("cmdOK"), 101, 196, true);
    connect(cmdOK_, &QPushButton::clicked, this, &FrmWebExport::Generate);
    // Not auto-default, so Return still presses 作成 when the focus is here.
    cmdClose_ = AddButton(QStringLiteral("閉じる"), QStringLiteral("cmdClose"), 208, 196, false);
    connect(cmdClose_, &QPushButton::clicked, this, [this] { CloseWindow(this); });

    setTabOrder(txtPath_, txtTitle_);
    setTabOrder(txtTitle_, cmdOK_);
    setTabOrder(cmdOK_, cmdClose_);
}

void FrmWebExport::Generate() {
    if (generating_) {
        return;
    }
    // Stays set while the replace question is open, so a second press cannot start another write.
    generating_ = true;
    // A conversion still under way in a box is part of what the user sees.
    pendingInput_->CommitAll();
    const QString path = txtPath_->text();
    // The diary as it is now: the window may have been open for a while.
    const QStringList listing = services_.store.ReadListing();
    const WebPageResult result =
        WriteWebPage(services_.store, path, txtTitle_->text(), listing, [&path](const QString&) {
            return MessageBox(ReplaceQuestion(path), {}, MsgIcon::Warning, MsgButtons::YesNo) ==
                   MsgAnswer::Yes;
        });
    generating_ = false;
    // Tested before ok, so that a refusal marked as not ok doesn't bring up the failure text.
    if (result.declined) {
        // Another name, then: the old one is ready to be typed over.
        txtPath_->setFocus();
        txtPath_->selectAll();
        return;
    }
    if (!result.ok) {
        MessageBox(FailedText(result), {}, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    if (result.count == 0) {
        MessageBox(QStringLiteral("まだ日記がないため、ページは作成しませんでした。"), {},
                   MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    MessageBox(path + QStringLiteral("を作成しました。"), {}, MsgIcon::Information, MsgButtons::Ok);
    CloseWindow(this);
}

void FrmWebExport::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        // Returning here keeps QDialog's own Escape handling, reject(), from running as well.
        event->accept();
        CloseWindow(this);
        return;
    }
    QDialog::keyPressEvent(event);
}
