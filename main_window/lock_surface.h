#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "shell/drawing_surface.h"

class ListedParts;
class QLineEdit;

// The ground of the windows on a diary's key (パスフレーズ, 暗号化): a small
// window in the new entry window's look, its frame and heading, field bars
// holding the passphrase boxes, notes in the program's text face, and a row
// of two drawn buttons (Return presses the first, Escape the second). It is
// deleted when it closes.
class LockSurface : public DrawingSurface {
    Q_OBJECT
  public:
    LockSurface(const QString& caption, const QString& heading, QSize size, QStringList buttons,
                QWidget* parent);
    ~LockSurface() override;

    int RowLeft() const { return rowLeft_; }
    int RowTop() const { return rowTop_; }
    // What a note at that top shows now, its lines joined.
    QString NoteAt(int top) const;

  protected:
    // A field bar at top labelled label, with a password box in its rail.
    QLineEdit* AddPassphraseBar(const QString& name, const QString& label, int top);
    // Clears the rows from top to bottom and writes text there, wrapped to
    // the window's width.
    void DrawNote(int top, int bottom, const QString& text, QColor colour = Qt::black);
    // While busy the buttons and Return, Escape do nothing.
    void SetBusy(bool busy) { busy_ = busy; }
    bool Busy() const { return busy_; }
    void SetButtonCaption(int button, const QString& caption);
    virtual void PressButton(int button) = 0;

    void showEvent(QShowEvent* event) override;

  private:
    struct Note {
        int top;
        int bottom;
        QString text;
    };
    void DrawButtons();
    void Press(int button);

    QString heading_;
    QStringList buttons_;
    std::vector<QLineEdit*> boxes_;
    std::vector<std::pair<int, QString>> bars_;
    std::vector<Note> notes_;
    int buttonHot_ = -1;
    int rowLeft_ = 0;
    int rowTop_ = 0;
    bool busy_ = false;
    std::unique_ptr<ListedParts> parts_;
};
