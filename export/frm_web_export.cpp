#include "export/frm_web_export.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <limits>

#include "export/web_page.h"
#include "shell/drawing_surface.h"
#include "shell/fixed_ground.h"
#include "shell/focus_cue.h"
#include "shell/pending_input.h"
#include "shell/window_services.h"

namespace {

const QString kCaption = QStringLiteral("読みやすいページを作る");
const QString kDefaultFileName = QStringLiteral("mydiary-web.html");
const QString kDefaultTitle = QStringLiteral("日記帳");
const QString kAbout = QStringLiteral(
    "今のブラウザーやスマートフォンで読みやすいページ (UTF-8) を作ります。"
    "「<」や「&」などの記号もそのまま表示され、本文の改行や空行も書いたとおりに"
    "残ります。画面の明るい設定にも暗い設定にも合わせて表示されます。"
    "昔からの見た目のページは、ツールバーの「HTML化」で作れます。");

QString ReplaceQuestion(const QString& typed) {
    return QStringLiteral("%1 はすでにあります。\n置き換えますか？").arg(typed);
}

QString FailedText(const WebPageResult& result) {
    return result.error +
           QStringLiteral("\n\nファイル名を確かめてから、もう一度「作成」を押してください。");
}

}  // namespace

FrmWebExport::FrmWebExport(AppServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    SetupWindow(this, WindowSpec{kCaption, WindowBorder::FixedDialog, StartPosition::ScreenCentre,
                                 false, QSize(kWidth, kHeight)});
    setAttribute(Qt::WA_DeleteOnClose);
    // The export dialog's face and ground: the program's own text face on
    // white, standard controls.
    setFont(QFont(kGothicFont, 9));
    SetFixedGround(this, QPalette::Window, Qt::white);

    lblPath = new QLabel(QStringLiteral("ファイル名"), this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    PlaceControl(lblPath, 12, 12, 77, 17);

    lblTitle = new QLabel(QStringLiteral("タイトル"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    PlaceControl(lblTitle, 12, 40, 77, 17);

    txtPath = new QLineEdit(this);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    // A line edit keeps only 32767 characters unless told otherwise.
    txtPath->setMaxLength(std::numeric_limits<int>::max());
    PlaceControl(txtPath, 76, 8, 317, 21);
    lblPath->setBuddy(txtPath);

    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setMaxLength(std::numeric_limits<int>::max());
    PlaceControl(txtTitle, 76, 36, 317, 21);
    lblTitle->setBuddy(txtTitle);

    fraAbout = new QGroupBox(QStringLiteral("読みやすいページとは？"), this);
    fraAbout->setObjectName(QStringLiteral("fraAbout"));
    // Drawn as the export dialog draws its frame: white inside, the caption
    // set into the top line.
    fraAbout->setStyleSheet(QStringLiteral(
        "QGroupBox#fraAbout { background-color: white; color: black;"
        " border: 1px solid rgb(190, 190, 190); border-radius: 3px; margin-top: 7px; }"
        "QGroupBox#fraAbout::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 8px; padding: 0px 2px; background-color: white; }"));
    SetFixedGround(fraAbout, QPalette::Window, Qt::white);
    PlaceControl(fraAbout, 12, 64, 381, 117);

    lblAbout = new QLabel(kAbout, fraAbout);
    lblAbout->setObjectName(QStringLiteral("lblAbout"));
    lblAbout->setFont(font());  // the frame's style sheet stops the font from reaching it
    lblAbout->setWordWrap(true);
    lblAbout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetFixedGround(lblAbout, QPalette::Window, Qt::white);
    PlaceControl(lblAbout, 12, 20, 357, 89);

    cmdOK = new QPushButton(QStringLiteral("作成"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAutoDefault(true);
    cmdOK->setDefault(true);
    PlaceControl(cmdOK, 101, 196, 93, 25);
    connect(cmdOK, &QPushButton::clicked, this, &FrmWebExport::Generate);
    ShowKeyboardFocus(cmdOK);

    cmdClose = new QPushButton(QStringLiteral("閉じる"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);
    PlaceControl(cmdClose, 208, 196, 93, 25);
    connect(cmdClose, &QPushButton::clicked, this, [this] { CloseWindow(this); });
    ShowKeyboardFocus(cmdClose);

    setTabOrder(txtPath, txtTitle);
    setTabOrder(txtTitle, cmdOK);
    setTabOrder(cmdOK, cmdClose);

    pendingInput_ = new PendingInput(this);
    pendingInput_->Watch(txtPath);
    pendingInput_->Watch(txtTitle);

    txtPath->setText(services_.store.FolderPrefix() + kDefaultFileName);
    txtTitle->setText(kDefaultTitle);
    txtPath->setFocus();
}

void FrmWebExport::Generate() {
    if (generating_) {
        return;
    }
    generating_ = true;
    // A conversion still under way in a box is part of what the user sees.
    pendingInput_->CommitAll();
    const QString path = txtPath->text();
    // The diary as it is now: the window may have been open for a while.
    const QStringList listing = services_.store.ReadListing();
    const WebPageResult result =
        WriteWebPage(services_.store, path, txtTitle->text(), listing, [&path](const QString&) {
            return MessageBox(ReplaceQuestion(path), {}, MsgIcon::Warning, MsgButtons::YesNo) ==
                   MsgAnswer::Yes;
        });
    generating_ = false;
    if (result.declined) {
        // Another name, then: the old one is ready to be typed over.
        txtPath->setFocus();
        txtPath->selectAll();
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
        event->accept();
        CloseWindow(this);
        return;
    }
    QDialog::keyPressEvent(event);
}
