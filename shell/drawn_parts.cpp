/*
 * Keeps one table from each surface widget to the object that describes its drawn parts, so that
 * code holding just the widget can find them. Constructing a DrawnParts enters it in the table and
 * destroying it takes it out. Events go out through the widget's accessible interface, or through
 * its child at the part's index.
 */
#include "shell/drawn_parts.h"

#include <QHash>
#include <QWidget>

namespace {

QHash<const QWidget*, const DrawnParts*>& Registry() {
    static QHash<const QWidget*, const DrawnParts*> registry;
    return registry;
}

}  // namespace

DrawnParts::DrawnParts(QWidget* surface, QAccessible::Role role) : surface_(surface), role_(role) {
    Registry().insert(surface_, this);
}

DrawnParts::~DrawnParts() {
    Registry().remove(surface_);
}

const DrawnParts* DrawnParts::Of(const QWidget* surface) {
    return Registry().value(surface, nullptr);
}

void DrawnParts::Notify(int index, QAccessible::Event event) const {
    // Without a reader no interface is made for the sake of an event (Qt
    // would drop the event anyway).
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* surface = QAccessible::queryAccessibleInterface(surface_);
    if (surface == nullptr) {
        return;
    }
    QAccessibleInterface* target = index < 0 ? surface : surface->child(index);
    if (target == nullptr) {
        return;
    }
    QAccessibleEvent notice(target, event);
    QAccessible::updateAccessibility(&notice);
}

ListedParts::ListedParts(QWidget* surface, QAccessible::Role role, Lister lister, QString name)
    : DrawnParts(surface, role), lister_(std::move(lister)), name_(std::move(name)) {}

int ListedParts::Count() const {
    return static_cast<int>(lister_().size());
}

DrawnPart ListedParts::At(int index) const {
    // Runs the lister again, so the parts may have changed since Count was asked; an index no
    // longer in range gives a default part.
    std::vector<DrawnPart> parts = lister_();
    return index >= 0 && index < static_cast<int>(parts.size())
               ? std::move(parts[static_cast<size_t>(index)])
               : DrawnPart{};
}
