#include "export/export_form.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <limits>

#include "shell/drawing_surface.h"
#include "shell/fixed_ground.h"
#include "shell/focus_cue.h"
#include "shell/pending_input.h"
#include "shell/window_services.h"

namespace {

const QString kDefaultTitle = QStringLiteral("日記帳");

}  // namespace

ExportForm::ExportForm(AppServices& services, const ExportFormSetup& setup, QWidget* parent)
    : QDialog(parent), services_(services) {
    SetupWindow(this, WindowSetup{setup.caption, WindowBorder::FixedDialog,
                                  StartPosition::ScreenCentre, false, setup.size});
    setAttribute(Qt::WA_DeleteOnClose);
    // The program's own text face; its narrow kana keep "ファイル名" clear of
    // the text box beside it.
    setFont(QFont(kGothicFont, 9));
    SetFixedGround(this, QPalette::Window, Qt::white);

    // Labels first: the text boxes they reach under lie above them.
    lblPath_ = new QLabel(QStringLiteral("ファイル名"), this);
    lblPath_->setObjectName(QStringLiteral("lblPath"));
    PlaceControl(lblPath_, 12, 12, 77, 17);

    lblTitle_ = new QLabel(QStringLiteral("タイトル"), this);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    PlaceControl(lblTitle_, 12, 40, 77, 17);

    txtPath_ = new QLineEdit(this);
    txtPath_->setObjectName(QStringLiteral("txtPath"));
    // A line edit keeps only 32767 characters unless told otherwise.
    txtPath_->setMaxLength(std::numeric_limits<int>::max());
    PlaceControl(txtPath_, 76, 8, 317, 21);

    txtTitle_ = new QLineEdit(this);
    txtTitle_->setObjectName(QStringLiteral("txtTitle"));
    txtTitle_->setMaxLength(std::numeric_limits<int>::max());
    PlaceControl(txtTitle_, 76, 36, 317, 21);

    fraAbout_ = new QGroupBox(setup.aboutCaption, this);
    fraAbout_->setObjectName(QStringLiteral("fraAbout"));
    // The style's own group frame tints its inside grey; this one stays
    // white, with the caption set into its top line.
    fraAbout_->setStyleSheet(QStringLiteral(
        "QGroupBox#fraAbout { background-color: white; color: black;"
        " border: 1px solid rgb(190, 190, 190); border-radius: 3px; margin-top: 7px; }"
        "QGroupBox#fraAbout::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 8px; padding: 0px 2px; background-color: white; }"));
    SetFixedGround(fraAbout_, QPalette::Window, Qt::white);
    PlaceControl(fraAbout_, 12, 64, 381, setup.aboutHeight);

    lblAbout_ = new QLabel(setup.aboutText, fraAbout_);
    lblAbout_->setObjectName(QStringLiteral("lblAbout"));
    lblAbout_->setFont(font());  // the frame's style sheet stops the font from reaching it
    lblAbout_->setWordWrap(true);
    lblAbout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetFixedGround(lblAbout_, QPalette::Window, Qt::white);
    PlaceControl(lblAbout_, 12, 20, 357, setup.aboutTextHeight);

    pendingInput_ = new PendingInput(this);
    pendingInput_->Watch(txtPath_);
    pendingInput_->Watch(txtTitle_);

    txtPath_->setText(services_.store.FolderPrefix() + setup.fileName);
    txtTitle_->setText(kDefaultTitle);
    txtPath_->setFocus();
}

QPushButton* ExportForm::AddButton(const QString& text, const QString& name, int left, int top,
                                   bool isDefault) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAutoDefault(isDefault);
    if (isDefault) {
        button->setDefault(true);
    }
    PlaceControl(button, left, top, 93, 25);
    ShowKeyboardFocus(button);
    return button;
}
