/*
 * Puts a store, settings and the services made from both over one diary folder, then opens a main
 * window on them and drives it with synthetic mouse events at fixed pixel positions. OpenMain has
 * to run before the hover, press and selection helpers, because they use the window it creates.
 */
#include "tests/reliability/rel_gui_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include "shell/window_services.h"
#include "tests/support/window_test_support.h"

namespace rel {

GuiDiary::GuiDiary() : temp_(std::make_unique<diary_test::TempFolder>()) {
    folder_ = temp_->MakeFolder(QStringLiteral("diary"));
    store_ = std::make_unique<EntryStore>(folder_);
    settings_ = std::make_unique<SettingsStore>(temp_->File(QStringLiteral("at.ini")));
    services_ = std::make_unique<AppServices>(AppServices{*store_, *settings_});
}

// The temporary folder stays null here, so the given folder outlives this object.
GuiDiary::GuiDiary(const QString& diaryFolder, const QString& settingsFile)
    : folder_(diaryFolder),
      store_(std::make_unique<EntryStore>(diaryFolder)),
      settings_(std::make_unique<SettingsStore>(settingsFile)),
      services_(std::make_unique<AppServices>(AppServices{*store_, *settings_})) {}

// The windows go before the store and settings they were given.
GuiDiary::~GuiDiary() {
    main_.reset();
    FlushDeletes();
}

QString GuiDiary::File(const QString& name) const {
    return QDir(folder_).filePath(name);
}

void GuiDiary::Put(const QString& name, const QByteArray& bytes) const {
    // A failed assertion returns from this helper only; the calling test runs on.
    ASSERT_TRUE(diary_test::WriteRaw(File(name), bytes)) << name.toStdString();
}

FrmMain& GuiDiary::OpenMain() {
    main_ = std::make_unique<FrmMain>(*services_);
    // The unique_ptr owns the window, so closing it must not delete it as well.
    main_->setAttribute(Qt::WA_DeleteOnClose, false);
    main_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    return *main_;
}

void GuiDiary::HoverRow(int row) {
    // A move to where the pointer already is reports nothing: every hover
    // lands a little beside the last one.
    hoverShift_ = (hoverShift_ + 1) % 20;
    // Rows are taken as 80 pixels high and hit at mid-height: row 2 gives y = 200.
    QTest::mouseMove(main_->Controls().picList, QPoint(40 + hoverShift_, row * 80 + 40));
}

void GuiDiary::PressRow(int row) {
    const QPoint at(50, row * 80 + 40);
    QTest::mousePress(main_->Controls().picList, Qt::LeftButton, {}, at);
    QTest::mouseRelease(main_->Controls().picList, Qt::LeftButton, {}, at);
}

void GuiDiary::PressToolbar(int button) {
    // Button 1 gives x = 32 + 62 + 30 = 124.
    const QPoint at(32 + 62 * button + 30, 64);
    QTest::mousePress(main_.get(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(main_.get(), Qt::LeftButton, {}, at);
}

QString GuiDiary::SelectedName() const {
    return main_->Entries().NameAt(main_->State().selectedIndex);
}

}  // namespace rel
