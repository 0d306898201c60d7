#pragma once

#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

#include "main_window/entry_card.h"
#include "main_window/picture_mark.h"

class DrawingSurface;
class ListModel;
class QScrollBar;
struct MainWindowState;

// The entry list of the main window: the cards of the list model's rows on
// picList, from the row the scroll bar vsbList stands at, the card under the
// pointer lit; the wheel and the page keys move through it. A redraw draws
// again only the cards that changed.
class EntryListView : public QObject {
  public:
    struct Hooks {
        std::function<int()> scan;              // reads the folder again; gives the rows
        std::function<void()> redraw;           // the list, then the preview where stale
        std::function<void(int row)> pressed;   // a press on the card of a row
        std::function<void(int row)> scrolled;  // vsbList moved to a row; before the redraw
        // Whether picList may take the keyboard from the scroll bar now.
        std::function<bool()> listTakesKeyboard;
    };
    EntryListView(DrawingSurface& picList, QScrollBar& scroll, ListModel& model,
                  MainWindowState& state, Hooks hooks);

    // Scans, then draws the cards shown.
    void Draw();
    // The next Draw draws every card anew (after the window cleared them).
    void Invalidate() {
        shownCards_.clear();
        pictureCounts_.Forget();
    }
    // The scroll bar's range for count >= 1 rows.
    void UpdateScrollRange(int count);
    // The scroll bar rests at the top, disabled: no row to scroll to.
    void Rest();
    // Scrolls so that the card of row shows.
    void KeepShown(int row);
    // The row of the card at pos in picList, or -1 for none.
    int CardAt(QPointF pos) const;
    // Inside Draw, while it brings the scroll range up to date.
    bool Drawing() const { return drawing_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // What one row of picList shows.
    struct ShownCard {
        bool card = false;
        QString title;
        QString date;
        bool hot = false;
        bool conflict = false;
        int pictures = 0;
        bool operator==(const ShownCard&) const = default;
    };

    int RowAt(QPointF pos) const;
    void Hover(QPointF pos);
    void Press(QPointF pos);
    void ScrollChange(int value);
    void Wheel(QPoint angleDelta);
    bool PageKey(int key);

    DrawingSurface& picList_;
    QScrollBar& scroll_;
    ListModel& model_;
    MainWindowState& state_;
    Hooks hooks_;
    // The rows as the last redraw left them, and picList's size then: a
    // redraw draws again only the rows whose card changed. Empty after a
    // full repaint, which draws every row.
    std::vector<ShownCard> shownCards_;
    QSize shownSize_;
    CutLengths cutLengths_;
    PictureCounts pictureCounts_;
    bool drawing_ = false;
    int wheelRemainder_ = 0;
};
