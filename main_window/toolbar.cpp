// The toolbar of the main window and its three commands.
#include <QStringList>

#include "main_window/frm_main.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

constexpr int kRowX = 0;
constexpr int kRowY = 48;
constexpr int kButtonCount = 3;

const QStringList& ToolbarCaptions() {
    static const QStringList captions{QStringLiteral("日記を書く"), QStringLiteral("削除する"),
                                      QStringLiteral("HTML化")};
    return captions;
}

}  // namespace

void FrmMain::DrawToolbar() {
    BlitSprite(Skin::Get().logoBanner, 0, 0);
    DrawButtonRow(*this, kRowX, kRowY, ToolbarCaptions(), state_.menuHot);
}

void FrmMain::ToolbarHover(QPointF pos) {
    state_.menuHot = HitButtonRow(kRowX, kRowY, kButtonCount, pos.x(), pos.y());
    DrawToolbar();
    RefreshSurface();
}

void FrmMain::ToolbarPress(QPointF pos) {
    // The press repaints nothing: a face lit by the last move stays lit.
    state_.menuHot = HitButtonRow(kRowX, kRowY, kButtonCount, pos.x(), pos.y());
    if (state_.menuHot != -1) {
        RunToolbarCommand(state_.menuHot);
    }
}

void FrmMain::RunToolbarCommand(int command) {
    switch (command) {
        case 0: {
            openNewEntry_();
            // Whether or not an entry was saved; the selected entry stays
            // selected, its index moved on by a new entry before it.
            const int count = ScanView();
            if (count >= 1) {
                UpdateScrollRange(count);
            }
            RedrawEntryList();
            RefreshSurface();
            break;
        }
        case 1:
            DeleteSelectedEntry();
            break;
        case 2:
            openExport_();
            break;
        default:
            break;
    }
}

void FrmMain::DeleteSelectedEntry() {
    const int index = state_.selectedIndex;
    // An index the last scan no longer holds names no entry.
    if (index >= 0 && index < ViewCount()) {
        // The list may be scanned again while the box is open (a resize
        // redraws it), and another program may have changed the folder by
        // then: the answer acts on the entry as the box shows it, not on
        // whatever then stands at its index.
        const ShownEntry confirmed = model_.EntryAt(index);
        const QString head = QStringLiteral("日付：") + confirmed.date + QStringLiteral("\r\n") +
                             QStringLiteral("題名：") + confirmed.title + QStringLiteral("\r");
        const MsgAnswer answer = MessageBox(head + QStringLiteral("削除しますか？"), {},
                                            MsgIcon::None, MsgButtons::YesNo);
        if (answer == MsgAnswer::Yes) {
            // The preview stops showing the entry at once, whether it goes
            // now or had gone already.
            previewStale_ = true;
            const DeleteResult result = services_.store.DeleteEntry(confirmed);
            if (result.ok) {
                lastDeleted_ = result.deleted;
                // The note says when the entry did not go to the trash.
                MessageBox(head + QStringLiteral("削除しました。") + result.note, {},
                           MsgIcon::Information, MsgButtons::Ok);
            } else {
                // The store's message says that and why the entry could not
                // be deleted.
                const QString why = result.error.isEmpty()
                                        ? QStringLiteral("日記を削除できませんでした。")
                                        : result.error;
                MessageBox(head + why, {}, MsgIcon::Warning, MsgButtons::Ok);
            }
        }
    }
    selectedName_.clear();
    state_.selectedIndex = -1;
    const int count = ScanView();
    if (count >= 1) {
        UpdateScrollRange(count);
    }
    RedrawEntryList();
}
