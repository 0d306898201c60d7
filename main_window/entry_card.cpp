#include "main_window/entry_card.h"

#include <QColor>
#include <QHashFunctions>
#include <algorithm>

#include "shell/drawing_surface.h"
#include "shell/round_half_even.h"

namespace {

struct CardPalette {
    QColor (*bodyRow)(int i);
    QColor lightBevel;
    QColor darkBevel;
    QColor (*stripColumn)(int i);
};

const CardPalette kNormal{
    [](int i) { return QColor(230 - i, 230 - i, 250); },
    QColor(220, 220, 255),
    QColor(100, 100, 200),
    [](int i) {
        return QColor(RoundHalfEven(255 - i / 2.0), RoundHalfEven(i / 3.0),
                      RoundHalfEven(255 - i / 5.0));
    },
};

const CardPalette kHot{
    [](int i) { return QColor(250, 230 - i, 230 - i); },
    QColor(255, 220, 220),
    QColor(200, 100, 100),
    [](int i) {
        return QColor(RoundHalfEven(i / 5.0), RoundHalfEven(i / 3.0), RoundHalfEven(255 - i / 2.0));
    },
};

const QColor kShadow(130, 130, 130);

constexpr qsizetype kMaxClippedCharacters = 1024;

// Enough for every card of a long scroll through the diary.
constexpr qsizetype kMaxRememberedCuts = 4096;

}  // namespace

int ClippedLength(const DrawingSurface& s, const QString& text, int limit) {
    // Beginnings are measured one by one, as long as they come near the
    // limit. A beginning narrower than half the limit means that every
    // shorter one is narrower than the limit too (adding characters never
    // takes that much width away), so runs that stay far below it, such as
    // characters that take no width at all, are crossed in growing strides
    // instead of one measurement per character.
    //
    // Only the first kMaxClippedCharacters characters are looked at: every
    // character that shows takes a pixel or more, so no more than that ever
    // fits; the rest could only be characters that take no width, and
    // measuring tens of thousands of those would stall every redraw.
    const int size = static_cast<int>(std::min<qsizetype>(text.size(), kMaxClippedCharacters));
    int known = 0;  // the beginnings up to this length are narrower than the limit
    int stride = 1;
    while (known < size) {
        const int next = std::min(size, known + stride);
        const int width = s.MeasureWidth(text.left(next));
        if (next == known + 1) {
            if (width >= limit) {
                return known;
            }
            known = next;
            stride = width < limit / 2 ? 2 : 1;
        } else if (width < limit / 2) {
            known = next;
            stride *= 2;
        } else {
            stride = 1;
        }
    }
    return size;
}

// NOLINTNEXTLINE(readability-identifier-naming): Qt looks the hash up by this name.
size_t qHash(const CutLengths::Key& key, size_t seed) noexcept {
    return qHashMulti(seed, key.text, key.fontName, key.points, key.bold, key.limit);
}

int CutLengths::Length(const DrawingSurface& s, const QString& text, int limit) {
    Key key{s.FontName(), s.FontSize(), s.FontBold(), limit, text};
    const auto known = lengths_.constFind(key);
    if (known != lengths_.cend()) {
        return *known;
    }
    if (lengths_.size() >= kMaxRememberedCuts) {
        lengths_.clear();
    }
    const int n = ClippedLength(s, text, limit);
    lengths_.insert(std::move(key), n);
    return n;
}

void DrawClippedText(DrawingSurface& s, int x, int y, const QString& text, int limit,
                     CutLengths* cuts) {
    const int n = cuts ? cuts->Length(s, text, limit) : ClippedLength(s, text, limit);
    s.SetPen(x, y);
    s.DrawString(n == text.size() ? text : text.left(n));
}

void DrawEntryCard(DrawingSurface& s, int x, int y, const QString& title, const QString& date,
                   const QString& info, bool hot, CutLengths* cuts) {
    const CardPalette& p = hot ? kHot : kNormal;

    s.FillBox(x, y, x + 200, y + 80, Qt::white);
    s.FillBox(x + 4, y + 4, x + 198, y + 78, kShadow);
    for (int i = 0; i <= 74; ++i) {
        s.FillBox(x + 2, y + 2 + i, x + 196, y + 2 + i, p.bodyRow(i));
    }
    s.DrawLine(x + 2, y + 2, x + 2, y + 76, p.lightBevel);
    s.DrawLine(x + 3, y + 3, x + 3, y + 75, p.lightBevel);
    s.DrawLine(x + 2, y + 2, x + 196, y + 2, p.lightBevel);
    s.DrawLine(x + 3, y + 3, x + 195, y + 3, p.lightBevel);
    s.DrawLine(x + 2, y + 76, x + 196, y + 76, p.darkBevel);
    s.DrawLine(x + 3, y + 77, x + 195, y + 77, p.darkBevel);
    s.DrawLine(x + 196, y + 2, x + 196, y + 76, p.darkBevel);
    s.DrawLine(x + 195, y + 3, x + 195, y + 77, p.darkBevel);
    for (int i = 0; i <= 188; ++i) {
        s.FillBox(x + 5 + i, y + 5, x + 5 + i, y + 25, p.stripColumn(i));
    }

    s.SetFontSize(12);
    s.SetForeColor(Qt::black);
    DrawClippedText(s, x + 9, y + 9, title, 188, cuts);
    s.SetForeColor(Qt::white);
    DrawClippedText(s, x + 8, y + 8, title, 188, cuts);

    s.SetForeColor(Qt::black);
    s.SetFontSize(10);
    DrawClippedText(s, x + 12, y + 35, QStringLiteral("日付：") + date, 178, cuts);
    DrawClippedText(s, x + 12, y + 55, QStringLiteral("情報：") + info, 178, cuts);
}
