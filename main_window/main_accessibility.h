#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class EntryListView;
class FrmMain;
class ListModel;
struct MainWindowState;

// What the main window shows a screen reader: the logo, the three toolbar
// buttons with their press actions and the two panel captions on the
// window's surface; picList as a list of its entries, newest first, each
// named by its date and title ("2003/05/14 21:07 晴れ"), selected and
// focused with the selection; names for the preview and the scroll bar.
// Readers hear of the selection moving, of new rows and of new captions.
class MainAccessibility : public QObject {
  public:
    MainAccessibility(FrmMain& window, const ListModel& model, const MainWindowState& state,
                      EntryListView& list);
    ~MainAccessibility() override;

    // After a redraw: the selection, the rows and the captions as they are
    // now, told to readers where they changed.
    void Follow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class WindowParts;
    class ListParts;

    FrmMain& window_;
    const ListModel& model_;
    const MainWindowState& state_;
    std::unique_ptr<WindowParts> windowParts_;
    std::unique_ptr<ListParts> listParts_;
    // What the last Follow told.
    QString selectedName_;
    int selectedRow_ = -1;
    std::uint64_t version_ = 0;
    QString listCaption_;
    QString previewCaption_;
};
