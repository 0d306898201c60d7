#pragma once

#include <QDateTime>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>

#include "diary/store/entry_edit.h"
#include "shell/app_services.h"
#include "shell/drawing_surface.h"
#include "shell/drawn_parts.h"

class PendingInput;
class PictureAttacher;
class QLineEdit;
class QPlainTextEdit;

// The skinned window in which one new entry is written. onSaved refreshes
// the main window's listing after the entry file has been written.
//
// The window is borderless and draws its own frame; its two drawn buttons
// act on the press of any mouse button: "書く" saves the entry and closes the
// window, "やめる" closes it without saving. Ctrl+Enter and Ctrl+S press
// "書く"; Escape presses "やめる", which then asks before discarding changed
// texts. Ctrl+D chooses another date and time for a new entry (FrmWhen):
// the date bar shows the date, its tool tip the time, and 書く names the
// entry from them, asking first when they lie in the future. It is meant to
// be opened with ShowModal and is deleted when it closes.
class FrmAdd : public DrawingSurface {
    Q_OBJECT
  public:
    FrmAdd(AppServices& services, std::function<void()> onSaved, QWidget* parent);
    // The same window editing an existing entry: prefilled with its title and
    // body, its date bar showing the entry's date. "書く" writes the entry back
    // under its own name, or, when the file changed meanwhile and the user
    // agrees, as a new entry; onSaved gets the name the text went to, before
    // the window closes. "やめる" asks first when something was changed.
    FrmAdd(AppServices& services, EditableEntry entry,
           std::function<void(const QString& savedName)> onSaved, QWidget* parent);

    static constexpr int kWidth = 548;
    static constexpr int kHeight = 435;

    int ButtonHot() const { return buttonHot_; }
    int RowLeft() const { return rowLeft_; }
    int RowTop() const { return rowTop_; }
    // The date and time chosen with Ctrl+D; nothing while the entry is
    // named from the moment of its save.
    const std::optional<QDateTime>& ChosenWhen() const { return chosenWhen_; }

  protected:
    void showEvent(QShowEvent* event) override;
    // A close request from the window system (a close key, the task
    // switcher) asks before it discards changed texts.
    void closeEvent(QCloseEvent* event) override;

  private:
    void Setup();
    void Load();
    // The texts as they will be saved: the title with no-break spaces as
    // spaces, the body with "\n" line breaks.
    QString TitleText() const;
    QString BodyText() const;
    // What is asked before changed texts are discarded.
    QString DiscardQuestion() const;
    void SaveEdit();
    // Closes the window after a save to savedName and tells the user.
    void Saved(const QString& savedName, const QString& message);

    void DrawEntryButtons();
    // The date bar: the entry's date, today's, or the chosen one.
    void DrawDateBar();
    // Ctrl+D: the date and time chooser (entry_keys.cpp).
    void ChooseWhen();
    // Whether a save for a moment later than now goes ahead.
    bool FutureAgreed();
    void SaveEntry();
    void OnPointerMoved(QPointF pos);
    void OnPressed(QPointF pos);
    // 0 "書く", 1 "やめる", as pressed with the mouse.
    void PressButton(int button);

    // Keyboard equivalents of the drawn buttons and their tool tips
    // (entry_keys.cpp).
    void SetupKeys();
    void CancelByKey();
    // Whether either text differs from what the window opened with.
    bool TextsChanged() const;

    // What a screen reader finds: the heading, the TITLE label, the date
    // bar, the two buttons; names for the text boxes
    // (entry_accessibility.cpp).
    void SetupAccessibility();

    AppServices& services_;
    std::function<void()> onSaved_;
    std::optional<EditableEntry> editing_;  // the entry being edited, if any
    std::function<void(const QString&)> onEdited_;

    QLineEdit* titleBox_ = nullptr;
    QPlainTextEdit* bodyBox_ = nullptr;
    PendingInput* pendingInput_ = nullptr;  // what an input method still holds for the boxes
    PictureAttacher* pictures_ = nullptr;   // dropped, pasted and chosen pictures (Ctrl+Shift+I)

    int buttonHot_ = -1;
    int rowLeft_ = 0;
    int rowTop_ = 0;
    bool saving_ = false;  // a save is under way (its message box is open)
    QString openedTitle_;
    QString openedBody_;
    QString dateText_;  // what the date bar shows
    std::unique_ptr<DrawnParts> parts_;
    std::optional<QDateTime> chosenWhen_;
};
