#pragma once

#include <QObject>
#include <QString>

class EntryListView;
class EntryStore;
class FrmMain;
class ListModel;
class ListSearch;
class QShortcut;
class QTimer;
class SearchBox;

// Searching the diary from the main window: the search box over the foot of
// the list (Ctrl+F opens it, Escape closes it), and the search it runs put
// in front of the list model while its text holds something to look for.
class SearchBar : public QObject {
  public:
    SearchBar(FrmMain& window, ListModel& model, EntryListView& list, EntryStore& store);

    void Open();
    // Opens the box holding text, and searches for it.
    void OpenWith(const QString& text);
    // The list shows the whole diary again.
    void Close();
    // Matches are still being looked for.
    bool Running() const;
    QString Text() const;
    // The keyboard is in the box.
    bool HasKeyboard() const;

  private:
    void TextChanged(const QString& text);
    // Back to the whole diary, keeping the selected entry selected.
    void EndSearch();
    void Place();

    FrmMain& window_;
    ListModel& model_;
    EntryListView& list_;
    EntryStore& store_;
    QShortcut* leave_ = nullptr;
    // Made at the first Open.
    SearchBox* box_ = nullptr;
    ListSearch* search_ = nullptr;
    QTimer* paint_ = nullptr;  // repaints as matches come in
};
