// An entry's pictures in the main window: a mark and their number on its
// card only, thumbnails under the preview text made off the window's thread,
// and a click that opens a picture at full size.
#include <gtest/gtest.h>

#include <utime.h>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "diary/crypto/key_share.h"
#include "diary/crypto/openpgp_context.h"
#include "main_window/preview_pictures.h"
#include "tests/main_window/main_window_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

class PreviewPicturesTest : public MainWindowTest {
  protected:
    // count pictures of 300 by 200 beside the entry file entry.
    void AddPictures(const QString& entry, int count) {
        const QString folder =
            EntryPath(QString(entry).replace(QStringLiteral(".drf"), QStringLiteral(".files")));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(qRgb(40 * i, 120, 200));
            ASSERT_TRUE(image.save(folder + QStringLiteral("/p%1.png").arg(i), "PNG"));
        }
    }
};

TEST_F(PreviewPicturesTest, OnlyTheCardOfAnEntryWithPicturesCarriesTheMark) {
    AddEntries(2);
    const QStringList names = diary_.EntryFiles();  // oldest first
    AddPictures(names[1], 2);                       // the newest: list row 0
    FrmMain& window = OpenWindow();
    (void)window;
    // Row 0's card differs from the card drawn alone just where the mark is;
    // row 1 is the card drawn alone, every pixel.
    EXPECT_FALSE(ListRowShows(PicList(), 0, TitleOf(1), DateOf(1), false));
    EXPECT_TRUE(ListRowShows(PicList(), 1, TitleOf(0), DateOf(0), false));
    EXPECT_EQ(PixelOf(PicList(), 140, 56), (Rgb{80, 80, 130}));
    EXPECT_EQ(PixelOf(PicList(), 141, 57), (Rgb{190, 215, 245}));
    EXPECT_NE(PixelOf(PicList(), 140, 80 + 56), (Rgb{80, 80, 130}));
    // Outside the mark and its count the card is as drawn alone.
    const QImage alone = CardPicture(TitleOf(1), DateOf(1), false);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (x >= 140 && x < 176 && y >= 54 && y < 72) {
                continue;
            }
            ASSERT_EQ(PixelOf(PicList(), x, y), PixelOf(alone, x, y)) << x << "," << y;
        }
    }
}

TEST_F(PreviewPicturesTest, TheSelectedEntrysThumbnailsShowUnderItsTextAndOpenFullSize) {
    AddEntries(2);
    const QStringList names = diary_.EntryFiles();
    AddPictures(names[1], 3);
    FrmMain& window = OpenWindow();
    auto* view = window.Controls().txtView;
    const int plainHeight = view->height();
    auto* strip = window.findChild<PreviewPictures*>(QStringLiteral("picPreview"));
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isVisible());

    PressListRow(0);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(view->height(), plainHeight - PreviewPictures::kHeight);
    EXPECT_EQ(strip->geometry().top(), view->geometry().bottom() + 1);
    EXPECT_EQ(strip->Paths().size(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(strip->ThumbnailsShown(), 3, 10000);
    const QList<QLabel*> thumbs = strip->findChildren<QLabel*>(QStringLiteral("picThumbnail"));
    ASSERT_EQ(thumbs.size(), 3);
    EXPECT_EQ(thumbs[0]->pixmap().width(), PreviewPictures::kEdge);
    EXPECT_EQ(thumbs[0]->pixmap().height(), PreviewPictures::kEdge * 2 / 3);

    QTest::mouseClick(thumbs[1], Qt::LeftButton);
    QWidget* full = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("frmPicture") && w->isVisible()) {
            full = w;
        }
    }
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->windowTitle(), QStringLiteral("p1.png"));
    const auto* picture = full->findChild<QLabel*>(QStringLiteral("picFull"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(300, 200));
    full->close();

    // An entry without pictures: the preview as it always was.
    PressListRow(1);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(view->height(), plainHeight);
}

// An encrypted diary's picture: its thumbnail is made from the picture
// decrypted in memory and kept nowhere on disk; locked, the row of
// thumbnails stays but shows none, and the one made goes from memory too.
TEST(SealedPreviewPictures, ThumbnailsOnlyWhileUnlockedAndNeverOnDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto key = std::make_shared<OpenPgpContext>();
    ASSERT_EQ(key->LoadKeyFile(OpenPgpContext::GenerateKeyFile("写真の鍵")), CryptoError::None);
    ASSERT_EQ(key->Unlock("写真の鍵"), CryptoError::None);
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(qRgb(20, 160, 90));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    QByteArray message;
    ASSERT_EQ(key->Encrypt(png, &message), CryptoError::None);
    const QString path = dir.filePath(QStringLiteral("p.png.gpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(message) == message.size());
    file.close();

    const QString cache = dir.filePath(QStringLiteral("cache"));
    PreviewPictures strip(nullptr, cache);
    const EntrySealing locked{true, nullptr};
    const EntrySealing unlocked{true, std::make_shared<KeyShare>(key)};
    const auto shownAfterWork = [&] {
        strip.Thumbnails().WaitForAll();
        QCoreApplication::processEvents();
        return strip.ThumbnailsShown();
    };
    strip.ShowPictures({path}, locked);
    EXPECT_TRUE(strip.HasPictures());
    EXPECT_EQ(shownAfterWork(), 0);
    strip.ShowPictures({path}, unlocked);
    QTRY_COMPARE_WITH_TIMEOUT(strip.ThumbnailsShown(), 1, 10000);
    const QLabel* thumb = strip.findChild<QLabel*>(QStringLiteral("picThumbnail"));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->pixmap().size(),
              QSize(PreviewPictures::kEdge, PreviewPictures::kEdge * 2 / 3));
    EXPECT_EQ(thumb->toolTip(), QStringLiteral("p.png"));
    EXPECT_TRUE(QDir(cache).entryList(QDir::Files | QDir::Hidden).isEmpty());
    strip.ShowPictures({path}, locked);
    EXPECT_EQ(shownAfterWork(), 0);
    EXPECT_TRUE(strip.Thumbnails().Request(path).isNull());
}

// The thumbnail cache stays bounded: past the age bound, then the least
// recently used past the size bound; a file not of its own naming stays.
TEST(ThumbnailCache, PrunedByAgeThenSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 now = 2000000000;
    const struct {
        QString name;
        qint64 age;
        bool stays;
    } files[] = {
        {QString(40, u'a') + QStringLiteral(".png"), 10, true},
        {QString(40, u'b') + QStringLiteral(".png"), 20, false},  // past 1500 bytes
        {QString(40, u'c') + QStringLiteral(".png"), 100 * 24 * 3600, false},
        {QStringLiteral("notes.png"), 200 * 24 * 3600, true},
    };
    for (const auto& f : files) {
        const QString path = dir.filePath(f.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(1000, 'x')) == 1000);
        file.close();
        const utimbuf times{time_t(now - f.age), time_t(now - f.age)};
        ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
    }
    EXPECT_EQ(PruneThumbnailCache(dir.path(), 1500, 90 * 24 * 3600, now), 2);
    for (const auto& f : files) {
        EXPECT_EQ(QFileInfo::exists(dir.filePath(f.name)), f.stays) << f.name.toStdString();
    }
}

}  // namespace
