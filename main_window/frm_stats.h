#pragma once

#include <QDialog>

#include "diary/facts/diary_stats.h"
#include "shell/app_services.h"

class FactsTask;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTreeWidget;

// 統計 (the card menu, Ctrl+I): how much was written. The totals, the
// longest and the present run of days written and the days of the week
// written most above, and below the entries and characters of each year,
// its months and their days. The diary is counted on a thread of its own
// when the window opens (through the kept counts, so a second look costs
// little). It is meant to be opened with ShowModal and is deleted when it
// closes.
class FrmStats : public QDialog {
    Q_OBJECT
  public:
    FrmStats(AppServices& services, QWidget* parent);

    static constexpr int kWidth = 402;
    static constexpr int kHeight = 360;

    // The counting has ended and the window shows what it found.
    bool Counted() const { return counted_; }
    const DiaryStats& Stats() const { return stats_; }

  protected:
    // Escape closes the window as 閉じる does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Show(const DiaryFacts& facts);

    QLabel* lblSummary_ = nullptr;
    QTreeWidget* lstPeriods_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    FactsTask* task_ = nullptr;
    DiaryStats stats_;
    bool counted_ = false;
};
