#pragma once

#include <QHash>
#include <QString>

class DrawingSurface;

// Card geometry of the entry list: one card every 80 pixels.
inline constexpr int kCardPitch = 80;

// Number of leading characters of text that stay narrower than limit pixels
// in the surface's current font. The scan stops at the first beginning that
// reaches the limit; a beginning exactly as wide as the limit is dropped.
int ClippedLength(const DrawingSurface& s, const QString& text, int limit);

// Cut lengths once measured, by the surface's font, the width limit and the
// text, so that a card drawn again with the same texts measures nothing.
// Keeps a few thousand texts at most.
class CutLengths {
  public:
    // ClippedLength(s, text, limit), measured only the first time.
    int Length(const DrawingSurface& s, const QString& text, int limit);
    void Clear() { lengths_.clear(); }

  private:
    struct Key {
        QString fontName;
        double points = 0;
        bool bold = false;
        int limit = 0;
        QString text;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept;  // NOLINT(readability-identifier-naming):
                                                                // Qt looks it up by this name
    QHash<Key, int> lengths_;
};

// Draws the longest beginning of text narrower than limit with its top-left
// corner at (x, y); no ellipsis or other mark is added. cuts, when given,
// remembers the cut.
void DrawClippedText(DrawingSurface& s, int x, int y, const QString& text, int limit,
                     CutLengths* cuts = nullptr);

// One 200 x 80 entry card with its top-left corner at (x, y): white box,
// shadow, shaded body, bevels, title strip, title, "日付：" date and "情報："
// info. hot picks the pink palette. Leaves the surface at font size 10 and
// fore colour black. The card's top row is white across its width, so a
// card drawn again over its own place leaves its neighbours as they were.
void DrawEntryCard(DrawingSurface& s, int x, int y, const QString& title, const QString& date,
                   const QString& info, bool hot, CutLengths* cuts = nullptr);
