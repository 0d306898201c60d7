// The committed pictures are exactly what the generator draws, and the
// program's embedded copies are exactly the committed files.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "assets/assets.h"
#include "tests/skin/picture_files.h"

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString CommittedPath(const QString& name) {
    return QDir(QStringLiteral(PENLARK_ASSETS_DIR)).filePath(name);
}

// Pictures compared by size, format family and every pixel's colour.
void ExpectSamePicture(const QImage& actual, const QImage& expected, const QString& name) {
    // Two null images would agree in size and in every pixel, so both are ruled out first. A
    // failed ASSERT leaves only this helper, and the caller's loop goes on to the next picture.
    ASSERT_FALSE(actual.isNull()) << name.toStdString();
    ASSERT_FALSE(expected.isNull()) << name.toStdString();
    // Must hold before FirstDifference, which reads the second picture at the first one's
    // coordinates.
    ASSERT_EQ(actual.size(), expected.size()) << name.toStdString();
    // pixel() looks colours up in the palette, so the pixel comparison alone would not notice an
    // indexed picture that had become a true-colour one.
    EXPECT_EQ(actual.format() == QImage::Format_Indexed8,
              expected.format() == QImage::Format_Indexed8)
        << name.toStdString();
    EXPECT_EQ(FirstDifference(actual, expected), "") << name.toStdString();
}

TEST(PictureRegenerationTest, GeneratorRedrawsTheCommittedPicturesPixelForPixel) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess generator;
    generator.start(QStringLiteral(PENLARK_MAKE_ASSETS), {out.path()});
    // Waits up to 60 seconds; also false when the program could not be started. The exit code
    // below means something only after a normal exit.
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    // Lists plain files only, so the icons folder is left out. Comparing whole lists catches a
    // stray file as well as a missing one.
    const QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    QStringList expected = PictureNames();
    // PictureNames() is not alphabetical (app_icon.png stands last), while the listing is.
    expected.sort();
    EXPECT_EQ(written, expected);
    for (const QString& name : PictureNames()) {
        ExpectSamePicture(QImage(QDir(out.path()).filePath(name)), CommittedFile(name), name);
    }

    // The icon theme's pictures, the vector one byte for byte.
    const QDir icons(QDir(out.path()).filePath(QStringLiteral("icons")));
    EXPECT_EQ(icons.entryList(QDir::Files, QDir::Name), ThemeIconNames());
    for (const QString& name : ThemeIconNames()) {
        const QString committed = QStringLiteral("icons/") + name;
        if (name.endsWith(QStringLiteral(".svg"))) {
            EXPECT_EQ(ReadAll(icons.filePath(name)), ReadAll(CommittedPath(committed)));
        } else {
            ExpectSamePicture(QImage(icons.filePath(name)), CommittedFile(committed), name);
        }
    }
}

TEST(PictureRegenerationTest, GeneratorReportsAFolderItCannotWriteTo) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // A plain file where the folder should be.
    const QString blocked = QDir(out.path()).filePath(QStringLiteral("not_a_folder"));
    // Opening for writing creates the empty file that takes the folder's place.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QProcess generator;
    generator.start(QStringLiteral(PENLARK_MAKE_ASSETS), {blocked});
    ASSERT_TRUE(generator.waitForFinished(60000));
    EXPECT_NE(generator.exitCode(), 0);
    EXPECT_FALSE(generator.readAllStandardError().isEmpty());
}

TEST(PictureRegenerationTest, EmbeddedPicturesAreTheCommittedFiles) {
    PenlarkInitAssets();
    PenlarkInitAssets();  // registering twice is harmless
    // EmbeddedPicture registers the resources again on each call, so this loop too relies on
    // repeated registration.
    for (const QString& name : PictureNames()) {
        ExpectSamePicture(EmbeddedPicture(name), CommittedFile(name), name);
    }
}

}  // namespace
