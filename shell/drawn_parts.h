#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

// One thing a surface draws that a screen reader has to find: a caption, a
// button face, a card of the list.
struct DrawnPart {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    // Logical pixels of the surface; empty while the part is not on screen
    // (a card scrolled away), which makes it offscreen.
    QRect rect;
    // States besides those the rect and the surface give (selected,
    // focused, ...).
    QAccessible::State state;
    // What a press does (buttons, cards); empty for a part that takes none.
    // It runs from the event loop, after the reader has had its answer, so
    // that a window it opens holds nothing back.
    std::function<void()> press;
    // The keys that do the same, as the part's tool tip names them.
    QString keys;
};

// What a drawn surface shows to assistive technology besides its child
// widgets: parts read afresh at every question, so that they always say
// what the surface shows now. The parts come before the child widgets
// among the surface's children, in the order a reader walks them.
//
// The owner keeps the object for no longer than the surface lives; while it
// exists the surface's interface (shell/accessible_surface.h) shows its
// parts, and once it is gone nothing of them is asked again.
class DrawnParts {
  public:
    DrawnParts(QWidget* surface, QAccessible::Role role);
    virtual ~DrawnParts();
    DrawnParts(const DrawnParts&) = delete;
    DrawnParts& operator=(const DrawnParts&) = delete;

    // The parts of a surface; nullptr for a surface without any.
    static const DrawnParts* Of(const QWidget* surface);

    QWidget* Surface() const { return surface_; }
    // The role of the surface itself (a list, a window).
    QAccessible::Role Role() const { return role_; }

    virtual int Count() const = 0;
    virtual DrawnPart At(int index) const = 0;
    // The surface's own name; empty for the widget's accessible name or
    // window title.
    virtual QString Name() const { return {}; }
    // The part the keyboard stands on while the surface has the focus; -1
    // for none.
    virtual int Focused() const { return -1; }

    // Tells assistive technology of a change to part `index` (Focus,
    // Selection, NameChanged, ObjectCreated) or, for -1,
    // to the surface itself. Nothing while no reader listens.
    void Notify(int index, QAccessible::Event event) const;

  private:
    QWidget* surface_;
    QAccessible::Role role_;
};

// The parts of a surface that has a few, given whole by a function at every
// question.
class ListedParts : public DrawnParts {
  public:
    using Lister = std::function<std::vector<DrawnPart>()>;
    ListedParts(QWidget* surface, QAccessible::Role role, Lister lister, QString name = {});

    int Count() const override;
    DrawnPart At(int index) const override;
    QString Name() const override { return name_; }

  private:
    Lister lister_;
    QString name_;
};
