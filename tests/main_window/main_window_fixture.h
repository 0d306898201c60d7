#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <ostream>

#include "main_window/frm_main.h"
#include "tests/support/temp_diary.h"

// A colour that gtest can print.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "RGB(" << c.r << ", " << c.g << ", " << c.b << ")";
}
Rgb ToRgb(QRgb c);
Rgb PixelOf(const DrawingSurface& s, int x, int y);
Rgb PixelOf(const QImage& image, int x, int y);

// A DrawingSurface of the given size, shown so that its picture exists.
std::unique_ptr<DrawingSurface> MakeSurface(int width, int height);

// The picture of one card drawn alone at (0, 0): the reference a list row is
// compared with.
QImage CardPicture(const QString& title, const QString& date, bool hot);

// True when rows 0 to 79 of list row `row` of the list's picture equal the
// card of that entry drawn alone.
::testing::AssertionResult ListRowShows(const DrawingSurface& picList, int row,
                                        const QString& title, const QString& date, bool hot);
// True when list row `row` is blank white (columns 0 to 200).
::testing::AssertionResult ListRowBlank(const DrawingSurface& picList, int row);

// What a window opened modally showed before it was closed.
struct ModalWindowSeen {
    QString title;
    bool modal = false;
};
// Runs open, which is to show a window modally, and closes that window as
// soon as it shows. A guard closes whatever is modal after two seconds, so
// that a window that never shows cannot hold the test.
ModalWindowSeen CloseModalOpenedBy(const std::function<void()>& open);

// A diary in a temporary folder, with settings beside it, and the main
// window over it. Message boxes go through the MessageBoxSeam.
class MainWindowTest : public ::testing::Test {
  protected:
    ~MainWindowTest() override;

    // Writes n entries, one minute apart from 2003/05/14 21:07:09 on; entry k
    // (0 is the oldest) is titled "日記 k" with the body "本文 k".
    void AddEntries(int n);
    // Writes one entry at the given time; gives its file name.
    QString AddEntry(const QDateTime& when, const QString& title, const QString& body);
    // The EntryList index of oldest-first entry k once all n exist.
    static int IndexOf(int k, int n) { return n - 1 - k; }
    static QString TitleOf(int k) { return QStringLiteral("日記 %1").arg(k); }
    static QString DateOf(int k);
    static QDateTime TimeOf(int k);

    // Creates the window, shows it and waits until it is on screen.
    FrmMain& OpenWindow();
    // The same, then makes it the active window with the keyboard in picList.
    FrmMain& OpenWithListFocus();
    FrmMain& Window() { return *window_; }
    DrawingSurface& PicList() { return *window_->Controls().picList; }
    // Resizes the client area and waits until the window has the size.
    void ResizeClient(int width, int height);
    // Mouse press (and release) on picList at list row `row`.
    void PressListRow(int row, Qt::MouseButton button = Qt::LeftButton);
    // Opens the window and selects the entry at list row `row` by a press.
    FrmMain& OpenSelecting(int row);
    // Three entries: 2003/05/13 09:00 古い, 2003/05/14 21:07 無題 with `body`
    // and 2003/05/15 09:00 新しい; opens the window with the middle one
    // (EntryList index 1) selected and gives its file name.
    QString OpenWithMiddleSelected(const QString& body);

    QString EntryPath(const QString& name) const { return diary_.DiaryFile(name); }

    TempDiary diary_;
    std::unique_ptr<FrmMain> window_;
};
