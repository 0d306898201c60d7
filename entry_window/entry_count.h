#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QWidget;

// The count of what the new entry window holds, kept up as the user types:
// the characters of the title and the body as a reader counts them
// (CountCharacters), shown in the boxes' tool tips and given as the window's
// accessible description, so that nothing drawn in the window changes.
class EntryCount : public QObject {
  public:
    EntryCount(QWidget* window, QLineEdit* titleBox, QPlainTextEdit* bodyBox);

    // The count as last taken; the next one follows a moment after typing.
    qsizetype Count() const { return count_; }
    // "123 文字（空白と改行を除く）"
    QString Text() const;
    // Counts now.
    void Update();

  private:
    QWidget* window_;
    QLineEdit* titleBox_;
    QPlainTextEdit* bodyBox_;
    QTimer* later_ = nullptr;
    qsizetype count_ = 0;
};
