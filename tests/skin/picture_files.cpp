/*
 * Supplies the expected file names and sizes, loads a picture from the embedded resources or from
 * the source tree, and compares pixels for the tests. A picture that fails to load comes back as a
 * null QImage, which leaves that check to the caller.
 */
#include "tests/skin/picture_files.h"

#include <QDir>
#include <cstdlib>

#include "assets/assets.h"

QStringList PictureNames() {
    return {QStringLiteral("capsule_sheet.png"), QStringLiteral("frame_sheet.png"),
            QStringLiteral("logo_banner.png"), QStringLiteral("intro_button.png"),
            QStringLiteral("app_icon.png")};
}

QList<int> ThemeIconSizes() {
    return {16, 24, 48, 64, 128, 256};
}

QStringList ThemeIconNames() {
    QStringList names;
    for (const int size : ThemeIconSizes()) {
        names << QStringLiteral("penlark-%1.png").arg(size);
    }
    names << QStringLiteral("penlark.svg");
    // Text order, as a folder listing by QDir::Name gives it: penlark-128.png comes before
    // penlark-16.png, and penlark.svg is last because '-' sorts before '.'.
    names.sort();
    return names;
}

QImage EmbeddedPicture(const QString& name) {
    PenlarkInitAssets();
    return QImage(QStringLiteral(":/assets/") + name);
}

QImage CommittedFile(const QString& name) {
    return QImage(QDir(QStringLiteral(PENLARK_ASSETS_DIR)).filePath(name));
}

std::string Describe(QRgb c) {
    return "(" + std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," +
           std::to_string(qBlue(c)) + ")";
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool IsNeutralGrey(QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
}

std::string FirstDifference(const QImage& a, const QImage& b) {
    // Walks the bounds of a, so b must be at least as large; two null images give no difference.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + Describe(a.pixel(x, y)) + " != " + Describe(b.pixel(x, y));
            }
        }
    }
    return {};
}
