#include "export/frm_output.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <limits>

#include "export/html_diary.h"
#include "shell/drawing_surface.h"
#include "shell/fixed_ground.h"
#include "shell/focus_cue.h"
#include "shell/pending_input.h"
#include "shell/window_services.h"

namespace {

const QString kDefaultFileName = QStringLiteral("mydiary.html");
const QString kDefaultTitle = QStringLiteral("日記帳");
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
    : QDialog(parent), services_(services) {
    SetupWindow(this, WindowSpec{QStringLiteral("公開用HTML作成"), WindowBorder::FixedDialog,
                                 StartPosition::ScreenCentre, false, QSize(kWidth, kHeight)});
    setAttribute(Qt::WA_DeleteOnClose);
    // The program's own text face; its narrow kana keep "ファイル名" clear of
    // the text box beside it.
    setFont(QFont(kGothicFont, 9));
    SetFixedGround(this, QPalette::Window, Qt::white);

    // Labels first: the text boxes they reach under lie above them.
    Label1_0 = new QLabel(QStringLiteral("ファイル名"), this);
    Label1_0->setObjectName(QStringLiteral("Label1_0"));
    PlaceControl(Label1_0, 12, 12, 77, 17);

    Label1_2 = new QLabel(QStringLiteral("タイトル"), this);
    Label1_2->setObjectName(QStringLiteral("Label1_2"));
    PlaceControl(Label1_2, 12, 40, 77, 17);

    txtPath = new QLineEdit(this);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    // A line edit keeps only 32767 characters unless told otherwise.
    txtPath->setMaxLength(std::numeric_limits<int>::max());
    PlaceControl(txtPath, 76, 8, 317, 21);

    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setMaxLength(std::numeric_limits<int>::max());
    PlaceControl(txtTitle, 76, 36, 317, 21);

    Frame1 = new QGroupBox(QStringLiteral("HTML化ってなに？"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // The style's own group frame tints its inside grey; this one stays
    // white, with the caption set into its top line.
    Frame1->setStyleSheet(QStringLiteral(
        "QGroupBox#Frame1 { background-color: white; color: black; border: 1px solid rgb(190, 190, "
        "190);"
        " border-radius: 3px; margin-top: 7px; }"
        "QGroupBox#Frame1::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 8px; padding: 0px 2px; background-color: white; }"));
    SetFixedGround(Frame1, QPalette::Window, Qt::white);
    PlaceControl(Frame1, 12, 64, 381, 189);

    Label2 = new QLabel(kExplanation, Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(font());  // the frame's style sheet stops the font from reaching it
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetFixedGround(Label2, QPalette::Window, Qt::white);
    PlaceControl(Label2, 12, 20, 357, 53);

    cmdOK = new QPushButton(QStringLiteral("生成"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAutoDefault(true);
    cmdOK->setDefault(true);
    PlaceControl(cmdOK, 154, 272, 93, 25);
    connect(cmdOK, &QPushButton::clicked, this, &FrmOutput::Generate);
    ShowKeyboardFocus(cmdOK);

    setTabOrder(txtPath, cmdOK);
    setTabOrder(cmdOK, txtTitle);
    setTabOrder(txtTitle, txtPath);

    pendingInput_ = new PendingInput(this);
    pendingInput_->Watch(txtPath);
    pendingInput_->Watch(txtTitle);

    Load();
    txtPath->setFocus();
}

void FrmOutput::Load() {
    txtPath->setText(services_.store.FolderPrefix() + kDefaultFileName);
    txtTitle->setText(kDefaultTitle);
    File1 = services_.store.ReadListing();
}

void FrmOutput::Generate() {
    if (generating_) {
        return;
    }
    generating_ = true;
    // A conversion still under way in a box is part of what the user sees.
    pendingInput_->CommitAll();
    const QString path = txtPath->text();
    const HtmlResult result = WriteHtmlDiary(services_.store, path, txtTitle->text(), File1);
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
