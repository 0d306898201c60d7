#include "export/frm_output.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "export/html_diary.h"
#include "shell/pending_input.h"
#include "shell/window_services.h"

namespace {

const QString kDefaultFileName = QStringLiteral("mydiary.html");
const QString kExplanation = QStringLiteral(
    "日記をHTML形式のファイルで保存することで、ブラウザから日記をみることが可能になります。"
    "ここで生成したHTMLファイルをFTPソフトなどを使ってサーバーにアップロードすると"
    "世界中のどこからでも日記を見ることが可能になります!");

// The writer's own text says that the page could not be written, and why.
QString WriteFailedText(const HtmlResult& result) {
    QString text = result.error.isEmpty() ? QStringLiteral("HTMLファイルを作成できませんでした。")
                                          : result.error;
    text += QStringLiteral("\n\nファイル名を確かめてから、もう一度「生成」を押してください。");
    return text;
}

}  // namespace

FrmOutput::FrmOutput(AppServices& services, QWidget* parent)
    : ExportForm(services,
                 ExportFormSetup{QStringLiteral("公開用HTML作成"), QSize(kWidth, kHeight),
                                 kDefaultFileName, QStringLiteral("HTML化ってなに？"), kExplanation,
                                 189, 53},
                 parent),
      listing_(services_.store.ReadListing()) {
    // The labels name their boxes for screen readers.
    lblPath_->setBuddy(txtPath_);
    lblTitle_->setBuddy(txtTitle_);

    cmdOK_ = AddButton(QStringLiteral("生成"), QStringLiteral("cmdOK"), 154, 272, true);
    connect(cmdOK_, &QPushButton::clicked, this, &FrmOutput::Generate);

    setTabOrder(txtPath_, cmdOK_);
    setTabOrder(cmdOK_, txtTitle_);
    setTabOrder(txtTitle_, txtPath_);
}

void FrmOutput::Generate() {
    if (generating_) {
        return;
    }
    generating_ = true;
    // A conversion still under way in a box is part of what the user sees.
    pendingInput_->CommitAll();
    const QString path = txtPath_->text();
    const HtmlResult result = WriteHtmlDiary(services_.store, path, txtTitle_->text(), listing_);
    if (!result.ok) {
        MessageBox(WriteFailedText(result), {}, MsgIcon::Warning, MsgButtons::Ok);
        generating_ = false;
        return;
    }
    if (result.count == 0) {
        // No entries when the dialog opened: nothing to write.
        generating_ = false;
        return;
    }
    MessageBox(path + QStringLiteral("を生成しました。"), {}, MsgIcon::Information, MsgButtons::Ok);
    CloseWindow(this);
}

void FrmOutput::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
