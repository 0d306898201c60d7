// The calendar and この日 as the main window opens them, and the selection
// they hand back.
#include "calendar/frm_calendar.h"
#include "calendar/frm_this_day.h"
#include "diary/text/entry_name.h"
#include "main_window/entry_list_view.h"
#include "main_window/frm_main.h"
#include "shell/window_services.h"

namespace {

// The day of the selected entry, or today.
QDate SelectedDay(const QString& selected) {
    return EntryNameDay(selected).value_or(QDate::currentDate());
}

}  // namespace

void FrmMain::SelectEntry(const QString& name) {
    ScanView();
    if (model_.RowOf(name) < 0 && SearchOn()) {
        CloseSearch();
        ScanView();
    }
    const int row = model_.RowOf(name);
    if (row < 0) {
        RedrawEntryList();
        return;
    }
    list_->KeepShown(row);
    ShowEntry(row);
}

namespace {

DiaryViewHooks HooksOf(FrmMain& window) {
    return {[&window]() -> const EntryListing& {
                window.ScanView();
                return window.Entries().Names();
            },
            [&window](const QString& name) { window.SelectEntry(name); }};
}

}  // namespace

void FrmMain::ShowCalendar() {
    ShowModal(new FrmCalendar(services_, HooksOf(*this), SelectedDay(selectedName_), this));
}

void FrmMain::ShowThisDay() {
    ShowModal(
        new FrmThisDay(services_, HooksOf(*this), SelectedDay(selectedName_), selectedName_, this));
}
