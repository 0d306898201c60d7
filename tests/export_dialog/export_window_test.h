#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

// A diary and an export window of type Window opened on it, with the
// controls both export windows have, found by name.
template <typename Window>
class ExportWindowTest : public ::testing::Test {
  protected:
    // The window goes before the diary it was given.
    void TearDown() override {
        if (window_) {
            window_->close();
        }
        FlushDeletes();
    }

    void AddEntry(const QString& stamp, const QString& title, const QString& body) {
        const WriteResult r = diary_.store.WriteEntryAt(
            QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss")), title, body);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }

    Window* Open() {
        window_ = new Window(diary_.services, nullptr);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }

    template <typename T>
    T* Child(const char* name) const {
        return window_->template findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* Path() const { return Child<QLineEdit>("txtPath"); }
    QLineEdit* Title() const { return Child<QLineEdit>("txtTitle"); }
    QPushButton* OK() const { return Child<QPushButton>("cmdOK"); }
    void Press() { QTest::mouseClick(OK(), Qt::LeftButton); }

    QString DiaryFile(const QString& name) const { return diary_.DiaryFile(name); }
    static QByteArray ReadBytes(const QString& path) { return TempDiary::ReadBytes(path); }

    TempDiary diary_;
    QPointer<Window> window_;
};
