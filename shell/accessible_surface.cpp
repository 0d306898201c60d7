#include "shell/accessible_surface.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "shell/drawing_surface.h"
#include "shell/drawn_parts.h"

namespace {

// Whether a press on the surface would reach it now: a reader presses
// nothing the pointer could not, neither on a closed window nor under
// another window's modal one.
bool TakesPresses(const QWidget* surface) {
    if (surface == nullptr || !surface->isVisible() || !surface->isEnabled()) {
        return false;
    }
    const QWidget* modal = QApplication::activeModalWidget();
    return modal == nullptr || modal == surface->window();
}

// One drawn part, asked of its surface's DrawnParts at every question: it
// stands for the part at its index, whatever that shows now.
class AccessiblePart : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    AccessiblePart(QWidget* surface, int index) : surface_(surface), index_(index) {}

    int Index() const { return index_; }
    const QWidget* Surface() const { return surface_; }

    bool isValid() const override { return Parts() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return surface_ ? surface_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return surface_ ? QAccessible::queryAccessibleInterface(surface_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        const DrawnPart part = Part();
        switch (t) {
            case QAccessible::Name:
                return part.name;
            case QAccessible::Accelerator:
                return part.keys;
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const DrawnPart part = Part();
        if (!surface_ || part.rect.isEmpty()) {
            return {};
        }
        return {surface_->mapToGlobal(part.rect.topLeft()), part.rect.size()};
    }
    QAccessible::Role role() const override { return Part().role; }
    QAccessible::State state() const override {
        const DrawnPart part = Part();
        QAccessible::State state = part.state;
        if (!isValid() || !surface_->isVisible()) {
            state.invisible = true;
        }
        if (part.rect.isEmpty()) {
            state.offscreen = true;
        }
        if (part.role == QAccessible::ListItem) {
            state.selectable = true;
            state.focusable = surface_ && surface_->focusPolicy() != Qt::NoFocus;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface && Part().press) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    QStringList actionNames() const override {
        return Part().press ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& actionName) override {
        if (actionName != pressAction()) {
            return;
        }
        std::function<void()> press = Part().press;
        if (!press || !TakesPresses(surface_.data())) {
            return;
        }
        // Dropped if the surface goes first; looked at again when it runs.
        QWidget* surface = surface_.data();
        QMetaObject::invokeMethod(
            surface,
            [surface, press = std::move(press)] {
                if (TakesPresses(surface)) {
                    press();
                }
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        const QString keys = Part().keys;
        return actionName == pressAction() && !keys.isEmpty() ? QStringList{keys} : QStringList{};
    }

  private:
    const DrawnParts* Parts() const {
        const DrawnParts* parts = surface_ ? DrawnParts::Of(surface_.data()) : nullptr;
        return parts != nullptr && index_ < parts->Count() ? parts : nullptr;
    }
    DrawnPart Part() const {
        const DrawnParts* parts = Parts();
        return parts != nullptr ? parts->At(index_) : DrawnPart{};
    }

    QPointer<QWidget> surface_;
    int index_;
};

// A surface: its drawn parts first, then its child widgets as Qt gives
// them.
class AccessibleSurface : public QAccessibleWidget {
  public:
    explicit AccessibleSurface(QWidget* surface)
        : QAccessibleWidget(surface,
                            surface->isWindow() ? QAccessible::Window : QAccessible::Client) {}

    ~AccessibleSurface() override {
        for (const QAccessible::Id id : partIds_) {
            if (id != 0) {
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }
    AccessibleSurface(const AccessibleSurface&) = delete;
    AccessibleSurface& operator=(const AccessibleSurface&) = delete;

    QAccessible::Role role() const override {
        const DrawnParts* parts = Parts();
        return parts != nullptr ? parts->Role() : QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override {
        const DrawnParts* parts = Parts();
        if (t == QAccessible::Name && parts != nullptr && widget()->accessibleName().isEmpty()) {
            const QString name = parts->Name();
            if (!name.isEmpty()) {
                return name;
            }
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return PartCount() + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override {
        const int parts = PartCount();
        if (index < 0) {
            return nullptr;
        }
        return index < parts ? Part(index) : QAccessibleWidget::child(index - parts);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        if (child->object() == nullptr) {
            // A drawn part: of this surface when it was made here.
            const auto* part = dynamic_cast<const AccessiblePart*>(child);
            return part != nullptr && part->Surface() == widget() && part->Index() < PartCount()
                       ? part->Index()
                       : -1;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + PartCount();
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (QAccessibleInterface* widgetChild = QAccessibleWidget::childAt(x, y)) {
            return widgetChild;
        }
        const int parts = PartCount();
        for (int i = 0; i < parts; ++i) {
            QAccessibleInterface* part = Part(i);
            if (!part->state().offscreen && part->rect().contains(x, y)) {
                return part;
            }
        }
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        const DrawnParts* parts = Parts();
        if (parts != nullptr && widget()->hasFocus()) {
            const int focused = parts->Focused();
            if (focused >= 0 && focused < parts->Count()) {
                return Part(focused);
            }
        }
        return QAccessibleWidget::focusChild();
    }

  private:
    const DrawnParts* Parts() const { return DrawnParts::Of(widget()); }
    int PartCount() const {
        const DrawnParts* parts = Parts();
        return parts != nullptr ? parts->Count() : 0;
    }

    // The same interface for an index every time, so that a reader's path
    // to it stays good; registered with Qt, which hands out its id.
    QAccessibleInterface* Part(int index) const {
        const auto at = static_cast<size_t>(index);
        if (at >= partIds_.size()) {
            partIds_.resize(at + 1, 0);
        }
        if (partIds_[at] == 0) {
            // Qt's cache owns it from here; this surface's interface
            // deletes it when it goes.
            partIds_[at] =
                QAccessible::registerAccessibleInterface(new AccessiblePart(widget(), index));
        }
        return QAccessible::accessibleInterface(partIds_[at]);
    }

    mutable std::vector<QAccessible::Id> partIds_;
};

QAccessibleInterface* SurfaceFactory(const QString&, QObject* object) {
    if (auto* surface = qobject_cast<DrawingSurface*>(object)) {
        // Qt's cache owns what a factory gives, until the surface goes.
        return new AccessibleSurface(surface);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleSurfaces() {
    QAccessible::installFactory(SurfaceFactory);
}
