#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <string>

// The five picture file names under assets/ and ":/assets/".
QStringList PictureNames();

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
