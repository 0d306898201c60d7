#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "diary/facts/diary_stats.h"
#include "shell/app_services.h"

class FactsTask;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;

// タグ (the card menu, Ctrl+T): every tag of the diary with the number of
// entries that carry it, most used first. Choosing one (a double click,
// Return, 検索) closes the window and hands chosen() the tag's search text,
// "#tag". The diary is counted on a thread of its own when the window opens.
// It is meant to be opened with ShowModal and is deleted when it closes.
class FrmTags : public QDialog {
    Q_OBJECT
  public:
    using Chosen = std::function<void(const QString& searchText)>;
    FrmTags(AppServices& services, Chosen chosen, QWidget* parent);

    static constexpr int kWidth = 300;
    static constexpr int kHeight = 360;

    bool Counted() const { return counted_; }
    const std::vector<TagCount>& Tags() const { return tags_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Show(const DiaryFacts& facts);
    void Choose();

    Chosen chosen_;
    QLabel* lblCount_ = nullptr;
    QListWidget* lstTags_ = nullptr;
    QPushButton* cmdSearch_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    FactsTask* task_ = nullptr;
    std::vector<TagCount> tags_;
    bool counted_ = false;
};
