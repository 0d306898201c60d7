#include "entry_window/frm_add.h"

#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShowEvent>
#include <QStringList>
#include <limits>

#include "diary/settings/entry_template.h"
#include "diary/store/entry_store.h"
#include "diary/text/entry_name.h"
#include "entry_window/entry_count.h"
#include "entry_window/entry_drawing.h"
#include "entry_window/picture_attach.h"
#include "entry_window/save_messages.h"
#include "shell/fixed_ground.h"
#include "shell/pending_input.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

const QString kDefaultTitle = QStringLiteral("無題");
const QString kDefaultBody = QStringLiteral("本文をここに書いてください\n");

// Pointer events over a text box stay with the text box.
void KeepPointerEvents(QWidget* w) {
    w->setAttribute(Qt::WA_NoMousePropagation);
}

}  // namespace

FrmAdd::FrmAdd(AppServices& services, std::function<void()> onSaved, QWidget* parent)
    : DrawingSurface(parent), services_(services), onSaved_(std::move(onSaved)) {
    Setup();
}

FrmAdd::FrmAdd(AppServices& services, EditableEntry entry,
               std::function<void(const QString& savedName)> onSaved, QWidget* parent)
    : DrawingSurface(parent),
      services_(services),
      editing_(std::move(entry)),
      onEdited_(std::move(onSaved)) {
    Setup();
}

void FrmAdd::Setup() {
    SetupWindow(this, WindowSetup{editing_ ? kEditCaption : QStringLiteral("新しいページ"),
                                  WindowBorder::None, StartPosition::ScreenCentre, false,
                                  QSize(kWidth, kHeight)});
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);

    const QFont boxFont(kGothicFont, 9);
    titleBox_ = new QLineEdit(this);
    titleBox_->setObjectName(QStringLiteral("titleBox"));
    titleBox_->setFrame(false);
    // A line edit keeps only 32767 characters unless told otherwise; a
    // longer title would be cut without a word.
    titleBox_->setMaxLength(std::numeric_limits<int>::max());
    titleBox_->setFont(boxFont);
    SetFixedGround(titleBox_, QPalette::Base, Qt::white);
    KeepPointerEvents(titleBox_);

    bodyBox_ = new QPlainTextEdit(this);
    bodyBox_->setObjectName(QStringLiteral("bodyBox"));
    bodyBox_->setFont(boxFont);
    SetFixedGround(bodyBox_, QPalette::Base, Qt::white);
    bodyBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bodyBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyBox_->setTabChangesFocus(true);
    KeepPointerEvents(bodyBox_);
    KeepPointerEvents(bodyBox_->viewport());

    setTabOrder(titleBox_, bodyBox_);
    setTabOrder(bodyBox_, titleBox_);

    pendingInput_ = new PendingInput(this);
    pendingInput_->Watch(titleBox_);
    pendingInput_->Watch(bodyBox_);

    connect(this, &DrawingSurface::PointerMoved, this,
            [this](QPointF pos, Qt::MouseButtons) { OnPointerMoved(pos); });
    connect(this, &DrawingSurface::Pressed, this,
            [this](QPointF pos, Qt::MouseButton) { OnPressed(pos); });

    Load();
    pictures_ = new PictureAttacher(
        this, services_.store, editing_ ? services_.store.DiskName(editing_->name) : QByteArray(),
        {titleBox_, bodyBox_, bodyBox_->viewport()});
    new EntryCount(this, titleBox_, bodyBox_);
    SetupKeys();
    SetupAccessibility();
    titleBox_->setFocus();
}

void FrmAdd::Load() {
    const int w = width();
    const int h = height();
    buttonHot_ = -1;

    DrawEntryFrame(*this, Skin::Get().frameSheet, w, h);

    // The white title lies one pixel left of the black one: a dark edge on
    // the right of every stroke.
    SetFontName(kArialFont);
    SetFontSize(12);
    SetFontBold(true);
    SetPen(12, 4);
    SetForeColor(Qt::black);
    const QString heading = editing_ ? QStringLiteral("EDIT PAGE") : QStringLiteral("NEW PAGE");
    DrawString(heading);
    SetPen(11, 4);
    SetForeColor(Qt::white);
    DrawString(heading);

    const QImage& capsules = Skin::Get().capsuleSheet;
    DrawFieldBar(*this, capsules, 32, 48, w - 32, QStringLiteral("TITLE"));
    titleBox_->setText(editing_ ? editing_->title : kDefaultTitle);
    PlaceControl(titleBox_, 103, 56, w - 168, 14);

    DrawDateBar();

    // A new entry starts with the day's 定型文 when the user set one.
    const QString start =
        editing_ ? QString() : TemplateFor(services_.settings, QDate::currentDate());
    bodyBox_->setPlainText(editing_ ? editing_->body : start.isEmpty() ? kDefaultBody : start);
    PlaceControl(bodyBox_, 32, 132, w - 64, h - 196);

    DrawEntryButtons();
}

void FrmAdd::DrawDateBar() {
    // Between the rails, where the date stands; white already when the
    // window opens.
    FillBox(100, 86, width() - 33, 102, Qt::white);
    DrawFieldBar(*this, Skin::Get().capsuleSheet, 32, 80, width() - 32, QStringLiteral("DATE"));
    // An entry's date is in its name; a new one is dated today, or the day
    // chosen for it.
    const QDate day = chosenWhen_ ? chosenWhen_->date() : QDate::currentDate();
    const QString date = editing_ ? EntryDisplayDate(editing_->name).left(10)
                                  : day.toString(QStringLiteral("yyyy/MM/dd"));
    DrawFieldText(*this, 103, 80, date);
    dateText_ = date;
}

void FrmAdd::DrawEntryButtons() {
    const RowOrigin origin = EntryButtonRowOrigin(width(), height());
    rowLeft_ = origin.left;
    rowTop_ = origin.top;
    DrawButtonRow(*this, rowLeft_, rowTop_, {QStringLiteral("書く"), QStringLiteral("やめる")},
                  buttonHot_);
}

void FrmAdd::showEvent(QShowEvent* event) {
    DrawingSurface::showEvent(event);
    // Without a frame the window manager may not hand it the keyboard.
    activateWindow();
}

void FrmAdd::closeEvent(QCloseEvent* event) {
    // The window's own buttons close it through CloseWindow; only a request
    // from outside arrives as a spontaneous event.
    if (event->spontaneous() && !saving_ && TextsChanged() &&
        MessageBox(DiscardQuestion(), {}, MsgIcon::None, MsgButtons::YesNo) != MsgAnswer::Yes) {
        event->ignore();
        return;
    }
    DrawingSurface::closeEvent(event);
}

void FrmAdd::OnPointerMoved(QPointF pos) {
    buttonHot_ = HitButtonRow(rowLeft_, rowTop_, 2, pos.x(), pos.y());
    DrawEntryButtons();
    RefreshSurface();
}

void FrmAdd::OnPressed(QPointF pos) {
    buttonHot_ = HitButtonRow(rowLeft_, rowTop_, 2, pos.x(), pos.y());
    PressButton(buttonHot_);
}

void FrmAdd::PressButton(int button) {
    if (button == 0) {
        SaveEntry();
    } else if (button == 1) {
        // やめる drops a new entry's texts without a question; an edit that
        // changed something asks first.
        if (editing_ && TextsChanged() &&
            MessageBox(DiscardQuestion(), {}, MsgIcon::None, MsgButtons::YesNo) != MsgAnswer::Yes) {
            return;
        }
        CloseWindow(this);
    }
}

QString FrmAdd::TitleText() const {
    // The line box keeps a no-break space as typed or pasted; CP932 has none
    // and the multi-line box's plain text gives a plain space for it, so the
    // title does the same.
    QString title = titleBox_->text();
    title.replace(QChar::Nbsp, u' ');
    return title;
}

QString FrmAdd::BodyText() const {
    // The multi-line box keeps its lines apart with bare line feeds. (Its
    // plain text also turns no-break spaces into spaces, which CP932 could
    // not hold.)
    return bodyBox_->toPlainText();
}

QString FrmAdd::DiscardQuestion() const {
    return editing_ ? kDiscardEditQuestion : kDiscardQuestion;
}

void FrmAdd::SaveEntry() {
    if (saving_) {
        return;
    }
    saving_ = true;
    // 書く takes no focus: a conversion still under way is committed here.
    pendingInput_->CommitAll();

    if (editing_) {
        SaveEdit();
        return;
    }
    if (!FutureAgreed()) {
        saving_ = false;
        return;
    }
    // Both boxes give a no-break space as a plain space (CP932 has none);
    // the save itself does that for the line box.
    const WriteResult written =
        SaveNewEntry(services_.store, titleBox_->text(), bodyBox_->toPlainText(),
                     chosenWhen_.value_or(QDateTime()));
    if (!written.ok) {
        // Nothing was written: the window stays open with everything typed.
        MessageBox(SaveFailedText(written), kSaveCaption, MsgIcon::Warning, MsgButtons::Ok);
        saving_ = false;
        return;
    }
    const QString picturesLeft = pictures_->Saved(written.fileName);

    // Closing discards the window (it is deleted once control is back in the
    // event loop), so the rest of the sequence works on copies.
    SettingsStore& settings = services_.settings;
    const std::function<void()> onSaved = onSaved_;
    if (onSaved) {
        onSaved();
    }
    CloseWindow(this);
    MessageBox(kSaveSucceeded, kSaveCaption, MsgIcon::Information, MsgButtons::Ok);
    if (!picturesLeft.isEmpty()) {
        MessageBox(picturesLeft, kSaveCaption, MsgIcon::Warning, MsgButtons::Ok);
    }
    // The time of the save is read once the user has closed the message.
    if (!RecordLastSave(settings, QDateTime::currentDateTime())) {
        MessageBox(LastTimeFailedText(settings.Path()), kSaveCaption, MsgIcon::Warning,
                   MsgButtons::Ok);
    }
}

bool FrmAdd::FutureAgreed() {
    if (!chosenWhen_ || !EntryMomentInFuture(*chosenWhen_, QDateTime::currentDateTime())) {
        return true;
    }
    const QString when = chosenWhen_->toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    return MessageBox(QStringLiteral("%1 はまだ来ていない日時です。\r\n"
                                     "この日時の日記として保存しますか？")
                          .arg(when),
                      kSaveCaption, MsgIcon::None, MsgButtons::YesNo) == MsgAnswer::Yes;
}

void FrmAdd::SaveEdit() {
    const QString title = TitleText();
    const QString body = BodyText();
    const EditSaveResult saved = SaveEditedEntry(services_.store, *editing_, title, body);
    if (saved.write.ok) {
        Saved(saved.write.fileName, kEditSaved);
        return;
    }
    if (!saved.changedOnDisk) {
        // Nothing was written: the window stays open with everything typed.
        MessageBox(SaveFailedText(saved.write), kSaveCaption, MsgIcon::Warning, MsgButtons::Ok);
        saving_ = false;
        return;
    }
    // Another program changed or removed the file since it was read: it is
    // left as it is, and the text can go to an entry of its own.
    if (MessageBox(kEditConflictQuestion, kSaveCaption, MsgIcon::Warning, MsgButtons::YesNo) !=
        MsgAnswer::Yes) {
        saving_ = false;
        return;
    }
    const WriteResult written = SaveNewEntry(services_.store, title, body);
    if (!written.ok) {
        MessageBox(SaveFailedText(written), kSaveCaption, MsgIcon::Warning, MsgButtons::Ok);
        saving_ = false;
        return;
    }
    Saved(written.fileName, kSavedAsNew);
}

void FrmAdd::Saved(const QString& savedName, const QString& message) {
    // Closing discards the window, so the rest works on copies.
    SettingsStore& settings = services_.settings;
    const std::function<void(const QString&)> onEdited = onEdited_;
    if (onEdited) {
        onEdited(savedName);
    }
    CloseWindow(this);
    MessageBox(message, kSaveCaption, MsgIcon::Information, MsgButtons::Ok);
    if (!RecordLastSave(settings, QDateTime::currentDateTime())) {
        MessageBox(LastTimeFailedText(settings.Path()), kSaveCaption, MsgIcon::Warning,
                   MsgButtons::Ok);
    }
}
