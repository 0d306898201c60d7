#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

// Text an input method still holds for a text box (a conversion under way)
// shows in the box but is not yet part of the box's text. Qt hands it over
// when the focus moves; a click on a drawn button, which takes no focus,
// moves nothing. PendingInput follows what the input method shows in each
// box it watches and commits it before a window reads its boxes.
class PendingInput : public QObject {
    Q_OBJECT
  public:
    explicit PendingInput(QObject* parent);

    // Follows the input method's text in box (a line edit or a plain text
    // edit).
    void Watch(QWidget* box);

    // Makes the text every watched box shows part of the box's text, where it
    // shows it. The input method is asked first, so that it ends its
    // conversion and knows the text is taken; what it does not hand over (no
    // input method at all, or one that drops the text) goes in as shown.
    void CommitAll();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool AnyPending() const;

    // Each box with the input method's text shown in it now (empty: none).
    std::vector<std::pair<QPointer<QWidget>, QString>> boxes_;
};
