#include "main_window/frm_main.h"

#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include "entry_window/frm_add.h"
#include "export/frm_output.h"
#include "main_window/live_folder.h"
#include "shell/fixed_ground.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

const QString kHowToText = QStringLiteral(
    "日記を書いたら、次は「HTML化」をクリックしてHTMLファイルで日記を保存しましょう。"
    "HTMLファイルはブラウザで表示することができます。");

}  // namespace

FrmMain::FrmMain(AppServices& services, QWidget* parent)
    : DrawingSurface(parent),
      services_(services),
      model_(services.store),
      colorSteps_(ColorStepPicker::FromClock()),
      openNewEntry_([this] { ShowNewEntryWindow(); }),
      openExport_([this] { ShowExportDialog(); }) {
    setAttribute(Qt::WA_DeleteOnClose);
    SetupWindow(this, WindowSpec{QStringLiteral("Penlark"), WindowBorder::Sizable,
                                 StartPosition::SystemDefault, true, QSize(600, 464)});
    setWindowIcon(QIcon(QPixmap::fromImage(Skin::Get().appIcon)));
    setFont(QFont(kGothicFont, 9));
    setMouseTracking(true);
    CreateControls();

    connect(this, &DrawingSurface::Resized, this, [this](QSize size) { LayoutMainWindow(size); });
    connect(this, &DrawingSurface::PointerMoved, this,
            [this](QPointF pos, Qt::MouseButtons) { ToolbarHover(pos); });
    connect(this, &DrawingSurface::Pressed, this,
            [this](QPointF pos, Qt::MouseButton) { ToolbarPress(pos); });

    DrawingSurface* picList = controls_.picList;
    connect(picList, &DrawingSurface::PointerMoved, this,
            [this](QPointF pos, Qt::MouseButtons) { ListHover(pos); });
    connect(picList, &DrawingSurface::Pressed, this,
            [this](QPointF pos, Qt::MouseButton) { ListPress(pos); });
    connect(picList, &DrawingSurface::WheelTurned, this, &FrmMain::WheelOverList);
    connect(controls_.SCROLL, &QScrollBar::valueChanged, this, &FrmMain::ScrollChange);
    // On a screen of another pixel ratio everything is drawn anew.
    connect(this, &DrawingSurface::ScaleChanged, this, [this] { PaintMainWindow(); });
    connect(picList, &DrawingSurface::ScaleChanged, this, [this] { RedrawEntryList(); });

    Load();
    SetupKeys();
    SetupEntryCommands();
    // Another program's changes show without waiting for the pointer.
    liveFolder_ = new LiveFolder([this] { return services_.store.ChangeDescriptor(); },
                                 [this] { FollowFolder(); }, this);
}

void FrmMain::CreateControls() {
    auto* frame = new QGroupBox(QStringLiteral("使い方"), this);
    frame->setObjectName(QStringLiteral("fraHowTo"));
    frame->setGeometry(272, 8, 321, 65);
    SetFixedGround(frame, QPalette::Window, Qt::white);

    auto* label = new QLabel(kHowToText, frame);
    label->setObjectName(QStringLiteral("lblHowTo"));
    label->setGeometry(12, 16, 297, 37);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetFixedGround(label, QPalette::Window, Qt::white);

    auto* picList = new DrawingSurface(this);
    picList->setObjectName(QStringLiteral("picList"));
    picList->setGeometry(4, 188, 333, 225);
    picList->setMouseTracking(true);
    picList->setFocusPolicy(Qt::ClickFocus);
    picList->installEventFilter(this);

    auto* scroll = new QScrollBar(Qt::Vertical, this);
    scroll->setObjectName(QStringLiteral("SCROLL"));
    scroll->setGeometry(568, 84, 17, 229);
    scroll->setRange(0, 0);
    scroll->setSingleStep(1);
    scroll->setPageStep(1);
    scroll->setTracking(true);  // a dragged thumb reports every position
    scroll->installEventFilter(this);

    auto* view = new QPlainTextEdit(QStringLiteral("Welcome"), this);
    view->setObjectName(QStringLiteral("txtView"));
    view->setGeometry(388, 372, 169, 73);
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont viewFont(kGothicFont);
    viewFont.setPointSizeF(9.75);
    view->setFont(viewFont);
    SetFixedGround(view, QPalette::Base, QColor(224, 224, 224));

    // Qt hands mouse events a control ignores on to its parent; the window's
    // own toolbar handlers answer only the window's surface.
    for (QWidget* control : std::initializer_list<QWidget*>{frame, label, picList, scroll, view}) {
        control->setAttribute(Qt::WA_NoMousePropagation);
    }

    controls_ = MainWindowControls{frame, label, picList, scroll, view};
}

void FrmMain::Load() {
    state_.menuHot = -1;
    // Three successive values of one generator.
    for (int& step : state_.panelSteps) {
        step = colorSteps_.PickColorStep();
    }
    // The entries are read from the diary folder by every scan.
    selectedName_.clear();
    state_.selectedIndex = -1;
    state_.hotIndex = -1;
    PaintMainWindow();
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == controls_.SCROLL) {
        if (event->type() == QEvent::FocusIn) {
            // The scroll bar never keeps the focus.
            controls_.picList->setFocus();
        } else if (event->type() == QEvent::Wheel) {
            WheelOverList(static_cast<QWheelEvent*>(event)->angleDelta());
            return true;
        }
    } else if (EntryCommandsFilter(watched, event)) {
        return true;
    } else if (watched == controls_.picList && event->type() == QEvent::KeyPress) {
        return ListKey(static_cast<QKeyEvent*>(event)->key());
    }
    return DrawingSurface::eventFilter(watched, event);
}

void FrmMain::ShowNewEntryWindow() {
    // The new entry window refreshes the listing itself once the entry file
    // has been written.
    ShowModal(new FrmAdd(
        services_, [this] { ScanView(); }, this));
}

void FrmMain::ShowExportDialog() {
    ShowModal(new FrmOutput(services_, this));
}
