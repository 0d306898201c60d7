#pragma once

#include <QPointF>
#include <functional>

class DrawingSurface;

// The main window's toolbar: the logo and the row of three buttons drawn on
// the window's surface, lit under the pointer. A press on a button runs its
// command: 0 "日記を書く", 1 "削除する", 2 "HTML化".
class MainToolbar {
  public:
    using Command = std::function<void(int command)>;
    // hot is the window's record of the button under the pointer (-1 for
    // none); it outlives the toolbar.
    MainToolbar(DrawingSurface& surface, int& hot, Command run);

    // The logo and the button row, over what is there.
    void Draw();
    void Hover(QPointF pos);
    void Press(QPointF pos);

  private:
    DrawingSurface& surface_;
    int& hot_;
    Command run_;
};
