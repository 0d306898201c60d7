/*
 * Shows the diary's totals as text and its years, months and days as a tree. The constructor
 * builds the controls, then starts a FactsTask whose callback is Show. Show turns the facts into
 * stats_, from which SummaryText makes the label and one backward walk through the three period
 * lists makes the tree.
 */
#include "main_window/frm_stats.h"

#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "main_window/facts_task.h"
#include "main_window/small_window.h"
#include "shell/fixed_ground.h"
#include "shell/window_services.h"

namespace {

QString RunText(const DayRun& run) {
    if (run.days == 0) {
        return QStringLiteral("0 日");
    }
    const QString format = QStringLiteral("yyyy/MM/dd");
    // The first arg fills %1 and the second call fills %2 and %3 together: three days from 1 May
    // 2024 read 3 日（2024/05/01〜2024/05/03）.
    return QStringLiteral("%1 日（%2〜%3）")
        .arg(run.days)
        .arg(run.first.toString(format), run.last.toString(format));
}

QString SummaryText(const DiaryStats& stats) {
    QString text = QStringLiteral("日記 %1 件、%2 文字（空白と改行を除く）")
                       .arg(stats.entries)
                       .arg(stats.characters);
    text += QStringLiteral("\n続けて書いた日: 最長 %1\n今続いている日: %2")
                .arg(RunText(stats.longest), RunText(stats.current));
    QStringList weekdays;
    // Takes up to three days in the order given, passing over those with no entries. Days count
    // from 1 and the array from 0, so day 7 reads weekdays[6].
    for (const int day : WeekdaysByCount(stats)) {
        if (stats.weekdays[size_t(day - 1)] > 0 && weekdays.size() < 3) {
            weekdays.append(QStringLiteral("%1曜 %2 件")
                                .arg(WeekdayName(day))
                                .arg(stats.weekdays[size_t(day - 1)]));
        }
    }
    text += QStringLiteral("\nよく書く曜日: ") + (weekdays.isEmpty()
                                                      ? QStringLiteral("まだありません")
                                                      : weekdays.join(QStringLiteral("、")));
    return text;
}

// A row of the tree under parent (the tree itself or a row of it).
template <typename Parent>
QTreeWidgetItem* PeriodItem(Parent* parent, const PeriodCount& period, const QString& label) {
    auto* item = new QTreeWidgetItem(
        parent, {label, QString::number(period.entries), QString::number(period.characters)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

FrmStats::FrmStats(AppServices& services, QWidget* parent) : QDialog(parent) {
    SetupSmallWindow(this, QStringLiteral("統計"), QSize(kWidth, kHeight));

    lblSummary_ = new QLabel(QStringLiteral("数えています…"), this);
    lblSummary_->setObjectName(QStringLiteral("lblSummary"));
    lblSummary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSummary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PlaceControl(lblSummary_, 12, 10, 381, 64);

    lstPeriods_ = new QTreeWidget(this);
    lstPeriods_->setObjectName(QStringLiteral("lstPeriods"));
    lstPeriods_->setHeaderLabels(
        {QStringLiteral("年・月・日"), QStringLiteral("件数"), QStringLiteral("文字数")});
    lstPeriods_->setColumnWidth(0, 170);
    lstPeriods_->setColumnWidth(1, 80);
    lstPeriods_->header()->setStretchLastSection(true);
    SetFixedGround(lstPeriods_, QPalette::Base, Qt::white);
    PlaceControl(lstPeriods_, 12, 80, 381, 236);

    cmdClose_ =
        AddSmallButton(this, QStringLiteral("閉じる"), QStringLiteral("cmdClose"), 300, 326, true);
    connect(cmdClose_, &QPushButton::clicked, this, [this] { CloseWindow(this); });

    task_ = new FactsTask(
        services.store, [this](const DiaryFacts& facts) { Show(facts); }, this);
    // Started after the label and the tree exist, since Show writes to both.
    task_->Start();
    lstPeriods_->setFocus();
}

void FrmStats::Show(const DiaryFacts& facts) {
    stats_ = ComputeStats(facts, QDate::currentDate());
    counted_ = true;
    lblSummary_->setText(SummaryText(stats_));
    lstPeriods_->clear();
    // Years, newest first, each holding its months and their days.
    size_t month = stats_.months.size();
    // month and day count the periods not placed yet, so the next one is at the count minus one.
    // They go down across the whole walk and are not reset for a new year, which needs all three
    // lists in date order, oldest first.
    size_t day = stats_.days.size();
    for (auto year = stats_.years.rbegin(); year != stats_.years.rend(); ++year) {
        QTreeWidgetItem* yearItem =
            PeriodItem(lstPeriods_, *year, year->first.toString(QStringLiteral("yyyy年")));
        // The zero test comes first, as month - 1 would wrap round at 0. With 2023-12, 2024-01 and
        // 2024-02, the year 2024 takes indices 2 and 1 and stops at 0, which is left for 2023.
        while (month > 0 && stats_.months[month - 1].first.year() == year->first.year()) {
            const PeriodCount& m = stats_.months[--month];
            QTreeWidgetItem* monthItem =
                PeriodItem(yearItem, m, m.first.toString(QStringLiteral("M月")));
            // The year is compared too: if May 2023 and May 2024 are neighbours in the list, the
            // month alone would put the days of both under 2024.
            while (day > 0 && stats_.days[day - 1].first.year() == m.first.year() &&
                   stats_.days[day - 1].first.month() == m.first.month()) {
                const PeriodCount& d = stats_.days[--day];
                PeriodItem(monthItem, d,
                           d.first.toString(QStringLiteral("d日")) +
                               QStringLiteral("（%1）").arg(WeekdayName(d.first.dayOfWeek())));
            }
        }
    }
    // Null when the diary has no years to show. The first row is the newest year, as the loop
    // began at the end of the list.
    if (QTreeWidgetItem* newest = lstPeriods_->topLevelItem(0)) {
        newest->setExpanded(true);
        lstPeriods_->setCurrentItem(newest);
    }
}

void FrmStats::keyPressEvent(QKeyEvent* event) {
    // Returns before QDialog sees the key, which it would answer with reject().
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        CloseWindow(this);
        return;
    }
    QDialog::keyPressEvent(event);
}
