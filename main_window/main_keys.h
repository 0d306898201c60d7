#pragma once

#include <QObject>

class EntryListView;
class FrmMain;
class QPainter;
struct MainWindowState;

// Keyboard use of the main window: the toolbar's keys, shown as its tool
// tips; Up and Down select the next or previous entry; and a focus cue on
// the list while the keyboard is in use.
class MainKeys : public QObject {
  public:
    MainKeys(FrmMain& window, EntryListView& list, MainWindowState& state);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SelectByKey(int step);
    void DrawListFocus(QPainter& painter) const;

    FrmMain& window_;
    EntryListView& list_;
    MainWindowState& state_;
    bool keyCues_ = false;  // the keyboard is in use: the list shows its focus
};
