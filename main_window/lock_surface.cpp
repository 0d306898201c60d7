/*
 * Draws a frameless window once into its surface and afterwards repaints just the parts that
 * change: the button row, when the pointer or a caption changes it, and the notes. Clicks,
 * shortcuts and presses from accessibility tools meet in Press, which drops them while the window
 * is busy and otherwise hands the button's index to the derived class. Bars and notes are also
 * recorded as they are drawn, because the accessible parts are built from those records and not
 * from the picture.
 */
#include "main_window/lock_surface.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QShowEvent>

#include "entry_window/entry_drawing.h"
#include "shell/button_row_tips.h"
#include "shell/drawn_parts.h"
#include "shell/fixed_ground.h"
#include "shell/skin.h"
#include "shell/window_services.h"

namespace {

constexpr int kBarLeft = 32;
constexpr int kNoteLeft = 36;
constexpr int kLineHeight = 16;

// The text broken into lines no wider than width in the note's face.
QStringList Wrapped(const QString& text, int width) {
    const QFontMetrics metrics(QFont(kGothicFont, 9));
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        // Lines break between any two characters, not at spaces. A character wider than the width
        // still gets a line of its own, since an empty line is never broken, and an empty
        // paragraph gives one empty line.
        for (const QChar c : paragraph) {
            if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
                lines.append(line);
                line.clear();
            }
            line += c;
        }
        lines.append(line);
    }
    return lines;
}

}  // namespace

LockSurface::LockSurface(const QString& caption, const QString& heading, QSize size,
                         QStringList buttons, QWidget* parent)
    : DrawingSurface(parent), heading_(heading), buttons_(std::move(buttons)) {
    SetupWindow(this,
                WindowSetup{caption, WindowBorder::None, StartPosition::ScreenCentre, false, size});
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);

    DrawEntryFrame(*this, Skin::Get().frameSheet, size.width(), size.height());
    // The white heading lies one pixel left of the black one, as in the
    // new entry window.
    SetFontName(kArialFont);
    SetFontSize(12);
    SetFontBold(true);
    SetPen(12, 4);
    SetForeColor(Qt::black);
    DrawString(heading_);
    SetPen(11, 4);
    SetForeColor(Qt::white);
    DrawString(heading_);
    SetFontName(kGothicFont);
    SetFontSize(9);
    SetFontBold(false);
    SetForeColor(Qt::black);
    // This also sets rowLeft_ and rowTop_, which the hit tests and the accessible parts below rely
    // on.
    DrawButtons();

    connect(this, &DrawingSurface::PointerMoved, this, [this](QPointF pos, Qt::MouseButtons) {
        const int hot = HitButtonRow(rowLeft_, rowTop_, int(buttons_.size()), pos.x(), pos.y());
        // Pointer moves come in great numbers, so the row is redrawn only when another button, or
        // none, becomes hot.
        if (hot != buttonHot_) {
            buttonHot_ = hot;
            DrawButtons();
            RefreshSurface();
        }
    });
    connect(this, &DrawingSurface::Pressed, this, [this](QPointF pos, Qt::MouseButton) {
        Press(HitButtonRow(rowLeft_, rowTop_, int(buttons_.size()), pos.x(), pos.y()));
    });
    // Return is the main key and Enter the one on the keypad; Qt tells them apart, so each needs
    // its own shortcut.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* first = new QShortcut(keys, this);
        connect(first, &QShortcut::activated, this, [this] { Press(0); });
    }
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, this, [this] { Press(1); });
    new ButtonRowTips(this, [this] { return QPoint(rowLeft_, rowTop_); },
                      {buttons_.value(0) + QStringLiteral(" (Enter)"),
                       buttons_.value(1) + QStringLiteral(" (Esc)")});

    // The parts are put together from the members at each call, so bars, notes and captions set
    // after the constructor are included.
    parts_ = std::make_unique<ListedParts>(this, QAccessible::Window, [this] {
        std::vector<DrawnPart> parts;
        DrawnPart heading;
        heading.name = heading_;
        heading.rect = QRect(11, 4, 100, 20);
        parts.push_back(heading);
        for (const auto& [top, label] : bars_) {
            DrawnPart bar;
            bar.name = label;
            bar.rect = QRect(kBarLeft, top, 68, 32);
            parts.push_back(bar);
        }
        for (const Note& note : notes_) {
            // A note cleared with an empty text keeps its record but is not listed as a part.
            if (!note.text.isEmpty()) {
                DrawnPart text;
                text.name = note.text;
                text.rect =
                    QRect(kNoteLeft, note.top, width() - 2 * kNoteLeft, note.bottom - note.top);
                parts.push_back(text);
            }
        }
        const QStringList keys{QStringLiteral("Enter"), QStringLiteral("Esc")};
        for (int k = 0; k < int(buttons_.size()); ++k) {
            DrawnPart button;
            button.role = QAccessible::Button;
            button.name = buttons_[k];
            button.keys = keys.value(k);
            // Button k begins 32 + 62 * k to the right of the row's origin: the first at 32, the
            // second at 94.
            button.rect = QRect(rowLeft_ + 32 + 62 * k, rowTop_, 62, 32);
            button.press = [this, k] { Press(k); };
            parts.push_back(std::move(button));
        }
        return parts;
    });
}

LockSurface::~LockSurface() = default;

QLineEdit* LockSurface::AddPassphraseBar(const QString& name, const QString& label, int top) {
    DrawFieldBar(*this, Skin::Get().capsuleSheet, kBarLeft, top, width() - kBarLeft, label);
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setAccessibleName(label);
    box->setFrame(false);
    box->setEchoMode(QLineEdit::Password);
    box->setFont(QFont(kGothicFont, 9));
    SetFixedGround(box, QPalette::Base, Qt::white);
    // Mouse events the box leaves unhandled stop here; otherwise they would reach the surface and
    // be hit-tested against the drawn buttons.
    box->setAttribute(Qt::WA_NoMousePropagation);
    // The box lies inside the bar drawn above: in a window 400 wide it runs from 103 to 335.
    PlaceControl(box, 103, top + 8, width() - 168, 14);
    if (!boxes_.empty()) {
        // The new box follows the last one and the first follows the new one, so Tab goes round
        // the boxes in the order they were added.
        setTabOrder(boxes_.back(), box);
        setTabOrder(box, boxes_.front());
    }
    boxes_.push_back(box);
    bars_.emplace_back(top, label);
    return box;
}

void LockSurface::DrawNote(int top, int bottom, const QString& text, QColor colour) {
    const int right = width() - kNoteLeft;
    FillBox(kNoteLeft, top, right, bottom - 1, Qt::white);
    SetFontName(kGothicFont);
    SetFontSize(9);
    SetFontBold(false);
    SetForeColor(colour);
    int y = top;
    for (const QString& line : Wrapped(text, right - kNoteLeft)) {
        // Only lines that fit in full are drawn. From top 100 to bottom 140, lines go at 100 and
        // 116; a third would end at 148 and is left out. The record below still keeps the whole
        // text.
        if (y + kLineHeight > bottom) {
            break;
        }
        SetPen(kNoteLeft, y);
        DrawString(line);
        y += kLineHeight;
    }
    SetForeColor(Qt::black);
    RefreshSurface();
    // A note is known by its top alone: drawing again at the same top replaces the text instead of
    // adding a second record.
    for (Note& note : notes_) {
        if (note.top == top) {
            note.text = text;
            return;
        }
    }
    notes_.push_back({top, bottom, text});
}

QString LockSurface::NoteAt(int top) const {
    for (const Note& note : notes_) {
        if (note.top == top) {
            return note.text;
        }
    }
    // No note has been drawn at that top.
    return {};
}

void LockSurface::SetButtonCaption(int button, const QString& caption) {
    // An index outside the row is ignored.
    if (button >= 0 && button < buttons_.size()) {
        buttons_[button] = caption;
        DrawButtons();
        RefreshSurface();
    }
}

void LockSurface::DrawButtons() {
    const RowOrigin origin = EntryButtonRowOrigin(width(), height());
    rowLeft_ = origin.left;
    rowTop_ = origin.top;
    DrawButtonRow(*this, rowLeft_, rowTop_, buttons_, buttonHot_);
}

void LockSurface::Press(int button) {
    // A hit test that met no button gives a negative index, which ends here.
    if (button >= 0 && !busy_) {
        PressButton(button);
    }
}

void LockSurface::showEvent(QShowEvent* event) {
    DrawingSurface::showEvent(event);
    // Without a frame the window manager may not hand it the keyboard.
    activateWindow();
    // Typing can start in the first box at once; a window without boxes leaves the focus alone.
    if (!boxes_.empty()) {
        boxes_.front()->setFocus();
    }
}
