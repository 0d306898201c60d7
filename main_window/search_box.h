#pragma once

#include <QString>
#include <memory>

#include "shell/drawing_surface.h"
#include "shell/drawn_parts.h"

class QLineEdit;

// The search box: a field bar in the look of the entry window's, labelled
// FIND, with the search text in its rail. It lies over the foot of the entry
// list while a search is open.
class SearchBox : public DrawingSurface {
    Q_OBJECT
  public:
    explicit SearchBox(QWidget* parent);

    static constexpr int kHeight = 32;

    // The keyboard is in the box.
    bool HasKeyboard() const;
    QString Text() const;
    // Shows the box with the keyboard in it, its text selected.
    void Open();
    // Puts text in the box as if typed there (TextChanged follows).
    void SetText(const QString& text);

  signals:
    // The text as the user changed it.
    void TextChanged(const QString& text);
    // Escape in the box.
    void Dismissed();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Draw();

    QLineEdit* txtFind_ = nullptr;
    std::unique_ptr<DrawnParts> parts_;  // the label FIND, for screen readers
};
