// A redraw of the list draws again only the cards that changed. Whatever
// happened between two redraws, the picture and the drawing state left on
// picList are those of drawing every card anew.
#include <gtest/gtest.h>

#include <QFile>
#include <QScrollBar>
#include <random>

#include "diary/text/cp932.h"
#include "tests/main_window/main_window_fixture.h"

namespace {

struct SurfaceState {
    double penX, penY, fontSize;
    QColor foreColor;
    bool operator==(const SurfaceState&) const = default;
};

SurfaceState StateOf(const DrawingSurface& s) {
    return {s.PenX(), s.PenY(), s.FontSize(), s.ForeColor()};
}

}  // namespace

TEST_F(MainWindowTest, RedrawingTheChangedCardsGivesThePictureOfDrawingThemAll) {
    AddEntries(3);
    FrmMain& w = OpenWindow();
    std::mt19937 random(15);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int added = 0;
    auto moveTo = [&](int row) {
        emit PicList().PointerMoved(QPointF(60, row * 80 + 30), Qt::NoButton);
    };
    const std::function<void()> steps[] = {
        // The pointer over a row, over the cut row, below and above the list.
        [&] { moveTo(pick(w.State().rowsPerPage + 3) - 1); },
        [&] { moveTo(pick(w.State().rowsPerPage + 3) - 1); },
        [&] { w.Controls().vsbList->setValue(pick(w.Controls().vsbList->maximum() + 1)); },
        // Another program adds, removes or rewrites an entry.
        [&] {
            AddEntry(TimeOf(20 + added), QStringLiteral("追加 %1").arg(added), QString());
            ++added;
            moveTo(pick(3));
        },
        [&] {
            if (w.Entries().Count() > 0) {
                QFile::remove(EntryPath(w.Entries().NameAt(pick(w.Entries().Count()))));
            }
            moveTo(pick(3));
        },
        [&] {
            if (w.Entries().Count() == 0) {
                return;
            }
            const QString name = w.Entries().NameAt(pick(w.Entries().Count()));
            QFile file(EntryPath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(EncodeCp932(QStringLiteral("書き換え %1\r\n").arg(pick(100))).bytes);
            file.close();
            moveTo(pick(3));
        },
    };
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        for (int n = 1 + pick(3); n > 0; --n) {
            steps[pick(int(std::size(steps)))]();
        }
        if (round == 25) {
            // The folder emptied: no card is left.
            for (const QString& name : w.Entries().Listing()) {
                QFile::remove(EntryPath(name));
            }
            moveTo(1);
        }
        const QImage drawn = PicList().Picture().copy();
        const SurfaceState state = StateOf(PicList());
        w.PaintMainWindow();  // every card drawn anew
        ASSERT_EQ(drawn, PicList().Picture());
        ASSERT_TRUE(state == StateOf(PicList()));
        if (round == 40) {
            ResizeClient(600, 300);
        }
    }
}
