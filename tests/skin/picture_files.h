#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string>

// The five picture file names under assets/ and ":/assets/".
QStringList PictureNames();
// The icon theme's pictures under assets/icons/ (not embedded): one PNG for
// each size but the AppIcon's 32, and the vector picture.
QList<int> ThemeIconSizes();
QStringList ThemeIconNames();

// A committed picture as the program sees it: decoded from the embedded
// resource (registering the resources first).
QImage EmbeddedPicture(const QString& name);

// The committed file itself, read from the source tree.
QImage CommittedFile(const QString& name);

// Pixel helpers for readable failure messages.
std::string Describe(QRgb c);
bool Near(QRgb a, QRgb b, int tolerance);
bool IsNeutralGrey(QRgb c);

// First pixel where two pictures of equal size differ, as "(x, y): a != b",
// or an empty string when every pixel matches.
std::string FirstDifference(const QImage& a, const QImage& b);

// A test of one embedded picture: SetUp loads it and checks its size.
class PictureTest : public ::testing::Test {
  protected:
    PictureTest(QString name, QSize size) : name_(std::move(name)), size_(size) {}
    void SetUp() override {
        picture_ = EmbeddedPicture(name_);
        ASSERT_EQ(picture_.size(), size_) << name_.toStdString();
    }
    QRgb At(int x, int y) const { return picture_.pixel(x, y); }

    QImage picture_;

  private:
    QString name_;
    QSize size_;
};
