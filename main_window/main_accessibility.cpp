/*
 * Describes the main window's drawn logo, buttons, captions and entry cards to accessibility
 * tools, and reports what changes in them. Two part lists build their answers on demand from the
 * window, the model and the shared state, so they hold no copy of the rows. Beside them the object
 * remembers what it last reported; Follow compares that with the present, sends notices for the
 * differences and stores the new values. The event filter covers what Follow does not compare: the
 * card list gaining the keyboard focus while the selection stays the same.
 */
#include "main_window/main_accessibility.h"

#include <QEvent>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <array>

#include "main_window/entry_card.h"
#include "main_window/entry_list_view.h"
#include "main_window/frm_main.h"
#include "main_window/list_model.h"
#include "shell/drawn_parts.h"

namespace {

// The window's parts, in reading order.
enum WindowPart { kLogo, kWrite, kDelete, kExport, kListCaption, kPreviewCaption, kPartCount };

// Plain UTF-16 pointers let the table be constexpr; At makes the strings from them.
struct ToolbarButton {
    const char16_t* caption;
    const char16_t* keys;
};
// The order must be that of kWrite, kDelete and kExport and of the numbers RunToolbarCommand
// takes, since one index serves all three.
constexpr std::array<ToolbarButton, 3> kToolbar{{
    {u"日記を書く", u"Ctrl+N"},
    {u"削除する", u"Delete"},
    {u"HTML化", u"Ctrl+E"},
}};

// The toolbar's faces lie on the button row at (0, 48); each caption on the
// 21-row band at the top of its panel.
constexpr int kRowTop = 48;
constexpr int kPanelTop = 80;
constexpr int kBandHeight = 21;
constexpr int kListPanelRight = 232;
constexpr int kPreviewPanelLeft = 230;

}  // namespace

class MainAccessibility::WindowParts : public DrawnParts {
  public:
    explicit WindowParts(FrmMain& window)
        : DrawnParts(&window, QAccessible::Window), window_(window) {}

    int Count() const override { return kPartCount; }

    DrawnPart At(int index) const override {
        DrawnPart part;
        switch (index) {
            case kLogo:
                part.role = QAccessible::Graphic;
                part.name = QStringLiteral("Penlark");
                part.rect = QRect(0, 0, 248, 48);
                break;
            case kWrite:
            case kDelete:
            case kExport: {
                // For kExport, k is 3 - 1 = 2: the third row of the table, and a face starting at
                // 32 + 124 = 156.
                const int k = index - kWrite;
                part.role = QAccessible::Button;
                part.name = QString::fromUtf16(kToolbar[k].caption);
                part.keys = QString::fromUtf16(kToolbar[k].keys);
                part.rect = QRect(32 + 62 * k, kRowTop, 62, 32);
                // The press holds copies of the window pointer and k, so it does not depend on
                // this call's locals.
                part.press = [window = &window_, k] { window->RunToolbarCommand(k); };
                break;
            }
            case kListCaption:
                part.name = window_.ListCaption();
                part.rect = QRect(0, kPanelTop, kListPanelRight, kBandHeight);
                break;
            case kPreviewCaption:
                part.name = window_.PreviewCaption();
                // The band reaches from the panel's left edge to the window's right edge at its
                // present width.
                part.rect = QRect(kPreviewPanelLeft, kPanelTop, window_.width() - kPreviewPanelLeft,
                                  kBandHeight);
                break;
            default:
                break;
        }
        return part;
    }

  private:
    FrmMain& window_;
};

// The cards as items of the list surface; positions are therefore relative to picList, not to the
// window.
class MainAccessibility::ListParts : public DrawnParts {
  public:
    ListParts(FrmMain& window, const ListModel& model, const MainWindowState& state,
              EntryListView& list)
        : DrawnParts(window.Controls().picList, QAccessible::List),
          window_(window),
          model_(model),
          state_(state),
          list_(list) {}

    // Every row, not only the cards shown: a reader walks the whole diary.
    int Count() const override { return window_.ViewCount(); }

    DrawnPart At(int index) const override {
        DrawnPart part;
        part.role = QAccessible::ListItem;
        part.name = model_.DateAt(index) + u' ' + model_.TitleAt(index);
        // With scrollTop 10, entry 12 is in row 2 and its card starts at 2 * kCardPitch.
        const int row = index - state_.scrollTop;
        // The test admits one row beyond rowsPerPage, for a card partly visible at the bottom; the
        // intersection cuts it to the surface. Entries scrolled out of view keep an empty
        // rectangle but still have their name and press.
        if (row >= 0 && row <= state_.rowsPerPage) {
            part.rect = QRect(0, row * kCardPitch, 201, kCardPitch) & Surface()->rect();
        }
        const bool selected = index == state_.selectedIndex;
        part.state.selected = selected;
        // A selected card counts as focused only while the list itself has the keyboard.
        part.state.focused = selected && Surface()->hasFocus();
        // As the Up and Down keys select it: shown, then selected.
        part.press = [window = &window_, list = &list_, index] {
            // The list may have become shorter between the making of this part and its press, so
            // the index is checked again.
            if (index < window->ViewCount()) {
                list->KeepShown(index);
                window->ShowEntry(index);
            }
        };
        return part;
    }

    QString Name() const override { return window_.ListCaption(); }
    int Focused() const override { return state_.selectedIndex; }

  private:
    FrmMain& window_;
    const ListModel& model_;
    const MainWindowState& state_;
    EntryListView& list_;
};

MainAccessibility::MainAccessibility(FrmMain& window, const ListModel& model,
                                     const MainWindowState& state, EntryListView& list)
    : window_(window),
      model_(model),
      state_(state),
      windowParts_(std::make_unique<WindowParts>(window)),
      listParts_(std::make_unique<ListParts>(window, model, state, list)) {
    const MainWindowControls& controls = window_.Controls();
    // Their captions are drawn, not labels of theirs.
    controls.txtView->setAccessibleName(QStringLiteral("プレビュー"));
    controls.vsbList->setAccessibleName(QStringLiteral("日記の一覧のスクロール"));
    // The list's focus events pass through eventFilter from here on.
    controls.picList->installEventFilter(this);
    // The present state is taken as already reported, so the first Follow tells only what changed
    // after this point.
    selectedName_ = window_.SelectedName();
    selectedRow_ = state_.selectedIndex;
    version_ = model_.Version();
    listCaption_ = window_.ListCaption();
    previewCaption_ = window_.PreviewCaption();
}

MainAccessibility::~MainAccessibility() = default;

// Can be called after anything that may have changed the window: when nothing differs from the
// remembered values, no notice is sent.
void MainAccessibility::Follow() {
    if (model_.Version() != version_) {
        version_ = model_.Version();
        // The rows stand for other entries now. One notice, with the new
        // count, rather than one per row: a diary may hold thousands.
        if (window_.ViewCount() > 0) {
            listParts_->Notify(0, QAccessible::ObjectCreated);
        }
    }
    const QString name = window_.SelectedName();
    // Without a selected name there is no selected row, whatever selectedIndex holds.
    const int row = name.isEmpty() ? -1 : state_.selectedIndex;
    // If three entries arrive above the selected one, its row goes from 5 to 8 under the same
    // name: row 8 is told, row 5 is not. If another entry takes over the same row, the name
    // differs but the row does not, and that row is told once.
    if (name != selectedName_ || row != selectedRow_) {
        // AT-SPI tells a Selection event as the item's selected state as
        // it is now: off for the card left. An entry moved by rows arriving
        // above it left no card; its old row stands for another entry.
        if (name != selectedName_ && selectedRow_ >= 0 && selectedRow_ < window_.ViewCount() &&
            selectedRow_ != row) {
            listParts_->Notify(selectedRow_, QAccessible::Selection);
        }
        if (row >= 0) {
            listParts_->Notify(row, QAccessible::Selection);
            // A focus notice while the keyboard is elsewhere would draw the reader away from where
            // the user is typing.
            if (window_.Controls().picList->hasFocus()) {
                listParts_->Notify(row, QAccessible::Focus);
            }
        }
        selectedName_ = name;
        selectedRow_ = row;
    }
    const QString listCaption = window_.ListCaption();
    if (listCaption != listCaption_) {
        listCaption_ = listCaption;
        windowParts_->Notify(kListCaption, QAccessible::NameChanged);
        // The caption is also the list's own name, as ListParts::Name returns it, so the list is
        // told as well as the drawn caption.
        listParts_->Notify(-1, QAccessible::NameChanged);
    }
    const QString previewCaption = window_.PreviewCaption();
    if (previewCaption != previewCaption_) {
        previewCaption_ = previewCaption;
        windowParts_->Notify(kPreviewCaption, QAccessible::NameChanged);
    }
}

bool MainAccessibility::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched == window_.Controls().picList) {
        // The list's own focus event comes after this one: the selected
        // card's follows it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Row and focus are read when the queued call runs, not when it was posted, as
                // both may have changed in between. With this object as the context, Qt drops the
                // call if the object is destroyed first.
                const int row = state_.selectedIndex;
                if (row >= 0 && row < window_.ViewCount() &&
                    window_.Controls().picList->hasFocus()) {
                    listParts_->Notify(row, QAccessible::Focus);
                }
            },
            Qt::QueuedConnection);
    }
    // The event is only observed; the base class lets it go on to the list.
    return QObject::eventFilter(watched, event);
}
