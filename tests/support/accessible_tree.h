#pragma once

// What a screen reader would find and hear, asked of Qt's accessibility
// interfaces as its AT-SPI bridge asks them (offscreen has no bridge).

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <vector>

#include "tests/support/reader_listening.h"

inline QAccessibleInterface* AccessibleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The names of an interface's children with the given role, in order.
inline QStringList ChildNames(QAccessibleInterface* parent, QAccessible::Role role) {
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (child != nullptr && child->role() == role) {
            names << child->text(QAccessible::Name);
        }
    }
    return names;
}

// The first interface below root, depth first, with the role and name;
// nullptr for none.
inline QAccessibleInterface* FindAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                            const QString& name) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child == nullptr) {
            continue;
        }
        if (child->role() == role && child->text(QAccessible::Name) == name) {
            return child;
        }
        if (QAccessibleInterface* found = FindAccessible(child, role, name)) {
            return found;
        }
    }
    return nullptr;
}

// Presses through the interface's press action, as a reader's DoAction.
inline bool PressAccessible(QAccessibleInterface* iface) {
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (actions == nullptr ||
        !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
        return false;
    }
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// Turns accessibility on, as a reader coming does, and records the events
// readers hear while it lives.
class HeardEvents {
  public:
    struct Heard {
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;
        int index;      // in its parent; -1 for none
        bool selected;  // its state as the event went out
        bool operator==(const Heard&) const = default;
    };

    HeardEvents() {
        current_ = this;
        previous_ = QAccessible::installUpdateHandler(&HeardEvents::Hear);
        SetReaderListening(true);
    }
    ~HeardEvents() {
        SetReaderListening(false);
        QAccessible::installUpdateHandler(previous_);
        current_ = nullptr;
    }
    HeardEvents(const HeardEvents&) = delete;
    HeardEvents& operator=(const HeardEvents&) = delete;

    // Those of one type, in order.
    std::vector<Heard> Of(QAccessible::Event type) const {
        std::vector<Heard> found;
        for (const Heard& heard : heard_) {
            if (heard.type == type) {
                found.push_back(heard);
            }
        }
        return found;
    }
    void Clear() { heard_.clear(); }

  private:
    static void Hear(QAccessibleEvent* event) {
        if (current_ == nullptr) {
            return;
        }
        QAccessibleInterface* iface = event->accessibleInterface();
        if (iface == nullptr) {
            return;
        }
        QAccessibleInterface* parent = iface->parent();
        current_->heard_.push_back(Heard{
            event->type(), iface->role(), iface->text(QAccessible::Name),
            parent != nullptr ? parent->indexOfChild(iface) : -1, iface->state().selected != 0});
    }

    static inline HeardEvents* current_ = nullptr;
    QAccessible::UpdateHandler previous_ = nullptr;
    std::vector<Heard> heard_;
};
