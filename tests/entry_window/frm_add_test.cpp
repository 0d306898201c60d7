// The new entry window: what it shows at opening, its drawn buttons and the
// save sequence, keyboard and input-method handling.
#include <gtest/gtest.h>

#include <array>

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "diary/text/cp932.h"
#include "entry_window/entry_drawing.h"
#include "entry_window/frm_add.h"
#include "entry_window/save_messages.h"
#include "shell/skin.h"
#include "shell/window_services.h"
#include "tests/entry_window/typing.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_diary.h"
#include "tests/support/window_test_support.h"

namespace {

// CP932 bytes of "無題" CR LF "本文をここに書いてください" CR LF CR LF.
const QByteArray kDefaultEntryBytes = QByteArray::fromHex(
    "96b391e80d0a"
    "967b95b682f082b182b182c98f9182a282c482ad82be82b382a2"
    "0d0a0d0a");

// Shape of a stored save time, such as 2024/03/09 08:05:00. The anchors and fixed digit counts
// reject an empty value and the "<absent>" marker; the tests check this shape because the exact
// second of a save cannot be known beforehand.
const QRegularExpression kLastTimePattern(
    QStringLiteral(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}$)"));

// Both points lie well inside their faces. The first face starts at column 212 and the second 62
// columns further, at 274, so 240 and 300 are 28 and 26 columns in, away from the edge pixels that
// have cases of their own.
constexpr QPoint kOnWrite{240, 400};   // inside "書く"
constexpr QPoint kOnCancel{300, 400};  // inside "やめる"

// Drops the alpha byte, so a window pixel and a sheet pixel compare equal when red, green and blue
// agree, whatever alpha their image formats report. Both sides of a comparison need it, and a
// literal must then be written without alpha, as 0xFFFFFF.
QRgb Rgb(QRgb c) {
    return c & 0xFFFFFF;
}

// Fixture for one new entry window over a temporary diary. A test calls Open() first, because the
// box and pixel helpers dereference window_ without checking it.
class FrmAddTest : public ::testing::Test {
  protected:
    // The window goes before the diary it was given.
    void TearDown() override {
        // A test that saved or cancelled has already had its window deleted, which leaves the
        // QPointer null. Where a window remains, close() is a request from the program itself, so
        // no discard question has to be answered here.
        if (window_) {
            window_->close();
        }
        // Closing a delete-on-close window merely schedules its deletion. Flushing the queue here
        // destroys it while diary_ and savedCalls_, which it refers to, still exist.
        FlushDeletes();
    }

    // Opens the window on the given services and counts its saved callbacks in savedCalls_. The
    // callback holds the fixture's address, which works because TearDown deletes the window before
    // the fixture goes.
    FrmAdd* Open(AppServices& services) {
        window_ = new FrmAdd(
            services, [this] { ++savedCalls_; }, nullptr);
        window_->show();
        // An EXPECT rather than an ASSERT, since Google Test's fatal assertions can stand only in
        // functions returning void. If the window is not exposed in time, the test is marked
        // failed but still runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        return window_;
    }
    FrmAdd* Open() { return Open(diary_.services); }

    // Found by object name, so renaming the box in the window makes this return null. The opening
    // test asserts that both boxes exist before it uses them.
    QLineEdit* TitleBox() const {
        return window_->findChild<QLineEdit*>(QStringLiteral("titleBox"));
    }
    QPlainTextEdit* BodyBox() const {
        return window_->findChild<QPlainTextEdit*>(QStringLiteral("bodyBox"));
    }

    // Compares rows [y0, y1) of a window rectangle with a sheet rectangle
    // of the same size.
    bool MatchesSheet(const QImage& sheet, QRect src, QPoint dst, int rows) const {
        // The width comes from src but the height from rows, so a caller can compare just the top
        // of a region. The first differing pixel ends the comparison with false.
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < src.width(); ++x) {
                if (Rgb(window_->PixelAt(dst.x() + x, dst.y() + y)) !=
                    Rgb(sheet.pixel(src.x() + x, src.y() + y))) {
                    return false;
                }
            }
        }
        return true;
    }
    // Tells whether button k shows the given face, from its top six rows. Faces stand side by side
    // 62 columns apart: button 0 starts at 212 and button 1 at 212 + 62 = 274, both at row 387.
    bool FaceIs(int k, QRect face) const {
        return MatchesSheet(Skin::Get().capsuleSheet, face, {212 + 62 * k, 387}, 6);
    }

    // Declared before window_ and so destroyed after it. The stores that the window works on
    // belong to this object.
    TempDiary diary_;
    // A QPointer turns null by itself when the window is deleted, which is how the tests tell a
    // window that is really gone from one that is merely hidden.
    QPointer<FrmAdd> window_;
    // Number of times the window reported a finished save: 1 after a successful one, still 0 after
    // a cancel or a refused save.
    int savedCalls_ = 0;
};

TEST_F(FrmAddTest, OpensBorderlessWithDefaultTextsAndTodaysDate) {
    Open();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("新しいページ"));
    EXPECT_EQ(window_->size(), QSize(548, 435));
    EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window_->testAttribute(Qt::WA_DeleteOnClose));

    // Fatal on purpose: the checks below dereference both boxes.
    ASSERT_NE(TitleBox(), nullptr);
    ASSERT_NE(BodyBox(), nullptr);
    EXPECT_EQ(TitleBox()->text(), QStringLiteral("無題"));
    EXPECT_EQ(TitleBox()->geometry(), QRect(103, 56, 380, 14));
    EXPECT_FALSE(TitleBox()->hasFrame());
    // The default body ends in a line break of its own. Saving adds another after the body, which
    // is why an untouched entry ends in two CR LF pairs.
    EXPECT_EQ(BodyBox()->toPlainText(), QStringLiteral("本文をここに書いてください\n"));
    EXPECT_EQ(BodyBox()->geometry(), QRect(32, 132, 484, 239));
    EXPECT_EQ(BodyBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // -1 stands for no button; 0 is the write button and 1 the cancel button.
    EXPECT_EQ(window_->ButtonHot(), -1);
    EXPECT_EQ(window_->RowLeft(), 180);
    EXPECT_EQ(window_->RowTop(), 387);

    // The date in the DATE bar: the same text drawn on a blank surface
    // matches the window between the bar's rails.
    DrawingSurface reference;
    // Same size as the window, so the text can be drawn at the window's own coordinates and both
    // surfaces read with the same x and y.
    reference.resize(548, 435);
    DrawFieldText(reference, 103, 80, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    int ink = 0;
    for (int y = 86; y < 103; ++y) {
        for (int x = 103; x < 300; ++x) {
            ASSERT_EQ(Rgb(window_->PixelAt(x, y)), Rgb(reference.PixelAt(x, y)))
                << "(" << x << "," << y << ")";
            // Counts the pure black pixels of the reference. Without this count, two blank areas
            // would match each other and the test would pass with no date drawn at all.
            ink += Rgb(reference.PixelAt(x, y)) == 0 ? 1 : 0;
        }
    }
    // The exact number depends on the day's digits and the font, so this is just a floor that
    // proves text was there to compare.
    EXPECT_GT(ink, 20);
}

TEST_F(FrmAddTest, FrameComesFromTheFrameSheetInPlace) {
    Open();
    const QImage& sheet = Skin::Get().frameSheet;
    // Sheet column 135 on window column 532: the top-right corner (rows 0 to
    // 52) and the bottom-right corner (the window's last 32 rows) copy it
    // row for row.
    for (int y = 0; y < 53; ++y) {
        // Fatal inside the loop, so a misplaced frame reports its first wrong row instead of one
        // failure for each row.
        ASSERT_EQ(Rgb(window_->PixelAt(532, y)), Rgb(sheet.pixel(135, y))) << y;
    }
    for (int y = 403; y < 435; ++y) {
        // The bottom corner starts at window row 403 and sheet row 105. Row 403 therefore reads
        // sheet row 105, and the last row, 434, reads 434 - 403 + 105 = 136.
        ASSERT_EQ(Rgb(window_->PixelAt(532, y)), Rgb(sheet.pixel(135, y - 403 + 105))) << y;
    }
    // Sheet row 122 on window row 420, along every bottom edge tile.
    for (int x = 21; x < 519; ++x) {
        // The edge tile is 100 columns wide and starts at sheet column 21. Window column 120 reads
        // sheet column 120, column 121 starts again at 21, and the last one, 518, reads 21 + 497 %
        // 100 = 118, so the final tile is cut short.
        ASSERT_EQ(Rgb(window_->PixelAt(x, 420)), Rgb(sheet.pixel(21 + (x - 21) % 100, 122))) << x;
    }
    // The page between the edges is the window's white.
    EXPECT_EQ(Rgb(window_->PixelAt(300, 40)), 0xFFFFFFu);
    // Two of the three samples avoid the field bars: (300, 40) lies above the TITLE bar and (520,
    // 300) right of the body box. This one lies in the open middle of the TITLE bar.
    EXPECT_EQ(Rgb(window_->PixelAt(300, 60)), 0xFFFFFFu);
    EXPECT_EQ(Rgb(window_->PixelAt(520, 300)), 0xFFFFFFu);
}

TEST_F(FrmAddTest, TitleIsWhiteWithADarkEdgeOnTheRight) {
    Open();
    // Past the sheet's own white glint (x 8 to 12), every row of the title
    // that holds white ink ends in black ink one pixel further right.
    int whiteRows = 0;
    // Rows 4 to 23 and columns 14 to 119 are scanned, and the last white and last black column of
    // each row are kept. Other colours, such as the frame's own shades, leave both values alone.
    for (int y = 4; y < 24; ++y) {
        int lastWhite = -1;
        int lastBlack = -1;
        for (int x = 14; x < 120; ++x) {
            const QRgb c = Rgb(window_->PixelAt(x, y));
            if (c == 0xFFFFFF) {
                lastWhite = x;
            } else if (c == 0) {
                lastBlack = x;
            }
        }
        // Rows without white ink have no edge to check and are skipped. For the rest, white ending
        // at column 50 requires the last black pixel at column 51.
        if (lastWhite >= 0) {
            ++whiteRows;
            EXPECT_EQ(lastBlack, lastWhite + 1) << "row " << y;
        }
    }
    // Guards against an empty pass: with no title drawn, no row would reach the check inside the
    // loop.
    EXPECT_GE(whiteRows, 8);
}

// Samples the two bars at fixed points. They share one design 32 rows apart, so equal offsets give
// equal colours: row 53 is 5 below the TITLE bar's top at 48, row 85 is 5 below the DATE bar's top
// at 80, and both expect (188, 188, 243).
TEST_F(FrmAddTest, BothFieldBarsHaveTheirRails) {
    Open();
    const struct {
        int x, y;
        QRgb colour;
    } samples[] = {
        // TITLE bar, top 48.
        {100, 50, qRgb(227, 227, 237)},
        {300, 51, qRgb(131, 131, 195)},
        {483, 52, qRgb(188, 188, 195)},
        {200, 53, qRgb(188, 188, 243)},
        {100, 71, qRgb(95, 95, 154)},
        {400, 73, qRgb(167, 167, 190)},
        {483, 79, qRgb(229, 229, 229)},
        {300, 60, qRgb(255, 255, 255)},  // under the title box, the rail's open middle
        // DATE bar, top 80.
        {100, 82, qRgb(227, 227, 237)},
        {483, 85, qRgb(188, 188, 243)},
        {250, 103, qRgb(95, 95, 154)},
        {250, 104, qRgb(88, 88, 174)},
        {300, 108, qRgb(216, 216, 216)},
        {100, 111, qRgb(229, 229, 229)},
        {400, 95, qRgb(255, 255, 255)},
    };
    for (const auto& s : samples) {
        // qRgb sets the alpha byte to 255, so the expected colour goes through Rgb as well.
        // Without that the comparison would fail on alpha alone.
        EXPECT_EQ(Rgb(window_->PixelAt(s.x, s.y)), Rgb(s.colour))
            << "(" << s.x << "," << s.y << ")";
    }
    // The right cap follows the rail at column 484.
    const QImage& caps = Skin::Get().capsuleSheet;
    // The two tops are 32 apart and 32 rows are compared, so the bars stand directly on each other
    // with no gap between rows 79 and 80.
    for (int top : {48, 80}) {
        EXPECT_TRUE(MatchesSheet(caps, CapsuleRegion::RightCap, {484, top}, 32)) << top;
        EXPECT_TRUE(MatchesSheet(caps, CapsuleRegion::LabelEnd, {32, top}, 32)) << top;
    }
}

// Follows the pointer across the row. The left cap takes columns 180 to 211, the two faces start
// at 212 and 274, and the right cap starts at 212 + 2 * 62 = 336.
TEST_F(FrmAddTest, ButtonRowAt180x387LightsTheFaceUnderThePointer) {
    Open();
    const QImage& caps = Skin::Get().capsuleSheet;
    EXPECT_TRUE(MatchesSheet(caps, CapsuleRegion::LeftCap, {180, 387}, 32));
    EXPECT_TRUE(MatchesSheet(caps, CapsuleRegion::RightCap, {336, 387}, 32));
    EXPECT_TRUE(FaceIs(0, CapsuleRegion::NormalFace));
    EXPECT_TRUE(FaceIs(1, CapsuleRegion::NormalFace));

    // The first column and first row of a face do not count as a hit: (212, 400) and (240, 387)
    // give -1, while (213, 388) gives 0. Column 273 is the last of the write button, and 274, the
    // first column of the cancel face, belongs to neither. The order matters too, as the pointer
    // passes from one button to the other and off both.
    const struct {
        QPoint pos;
        int hot;
    } moves[] = {
        {kOnWrite, 0},    {kOnCancel, 1},   {{213, 388}, 0},  {{212, 400}, -1}, {{273, 418}, 0},
        {{274, 400}, -1}, {{240, 387}, -1}, {{190, 400}, -1}, {{350, 400}, -1}, {{300, 300}, -1},
    };
    for (const auto& m : moves) {
        QTest::mouseMove(window_, m.pos);
        EXPECT_EQ(window_->ButtonHot(), m.hot) << m.pos.x() << "," << m.pos.y();
        // Both faces are checked after each move, so a button that stays lit after the pointer has
        // gone on to the other one is caught.
        EXPECT_TRUE(FaceIs(0, m.hot == 0 ? CapsuleRegion::HotFace : CapsuleRegion::NormalFace));
        EXPECT_TRUE(FaceIs(1, m.hot == 1 ? CapsuleRegion::HotFace : CapsuleRegion::NormalFace));
    }
}

TEST_F(FrmAddTest, PressesAndLeavingRepaintNothing) {
    Open();
    QTest::mouseMove(window_, kOnWrite);
    ASSERT_TRUE(FaceIs(0, CapsuleRegion::HotFace));
    // A deep copy, so that later painting into the window's surface cannot change the picture
    // being compared against.
    const QImage lit = window_->Picture().copy();

    // Leaving the window: there is no leave handling, the face stays lit.
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the state can be read on the next line
    // without running the event loop.
    QCoreApplication::sendEvent(window_, &leave);
    EXPECT_EQ(window_->ButtonHot(), 0);
    EXPECT_EQ(window_->Picture(), lit);

    // A press off both buttons (no move before it) clears the hot button but
    // repaints nothing: the last move's picture stays.
    for (const QPoint at : {QPoint(300, 300), QPoint(212, 400), QPoint(190, 400)}) {
        QTest::mousePress(window_, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window_, Qt::LeftButton, {}, at);
        // The button state and the picture part ways here: the state says no button, while the
        // pixels still show the write button lit. Code that changes the press handling must not
        // assume the two agree.
        EXPECT_EQ(window_->ButtonHot(), -1) << at.x() << "," << at.y();
        EXPECT_EQ(window_->Picture(), lit) << at.x() << "," << at.y();
    }
    EXPECT_TRUE(window_->isVisible());
    // None of the presses above may save or close. The window is still up and the diary folder has
    // no entry.
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());
}

// What a single press leads to: an entry written and the window closed, the window closed with
// nothing written, or no effect at all.
enum class Outcome { Saves, Closes, Nothing };

// One press and its expected result. PrintTo lets Google Test show the case by name in a failure
// instead of dumping the raw bytes of the struct.
struct PressCase {
    const char* name;
    QPoint pos;
    Qt::MouseButton button;
    Outcome outcome;
    friend void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }
};

class FrmAddPressTest : public FrmAddTest, public ::testing::WithParamInterface<PressCase> {};

// Runs one press through the whole sequence and checks what it leaves behind: the window, the
// entry files, the saved callback, the messages and the stored save time.
TEST_P(FrmAddPressTest, ActsOnThePressOfAnyButton) {
    const PressCase& c = GetParam();
    Open();
    if (c.outcome == Outcome::Saves) {
        // Queued before the press, because the save and its message run inside the press handler.
        // The other outcomes queue nothing, as they must show no message.
        MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    }
    QTest::mousePress(window_, c.button, {}, c.pos);
    // Read between press and release, so it proves that the press alone does the work. The window
    // is hidden by now but not yet deleted, which is why the release below can still be sent to
    // it.
    const bool closedAtOnce = !window_->isVisible();
    QTest::mouseRelease(window_, c.button, {}, c.pos);
    // Carries out the pending deletion, without which window_ would still be non-null in the
    // checks below.
    FlushDeletes();

    switch (c.outcome) {
        case Outcome::Saves: {
            EXPECT_TRUE(closedAtOnce);
            EXPECT_TRUE(window_.isNull());
            const QStringList files = diary_.EntryFiles();
            ASSERT_EQ(files.size(), 1);
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral(R"(^\d{14}\.drf$)")).match(files[0]).hasMatch());
            // Compared with literal bytes rather than with the encoder's result, so this case pins
            // the encoding itself as well as the layout of the file.
            EXPECT_EQ(diary_.ReadBytes(diary_.DiaryPath() + u'/' + files[0]), kDefaultEntryBytes);
            EXPECT_EQ(savedCalls_, 1);
            // Exactly one message: a successful save must not be followed by a warning about the
            // save time.
            ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
            const ShownMessage& m = MessageBoxSeam::Shown()[0];
            EXPECT_EQ(m.text, QStringLiteral("今日の日記の保存に成功しました!"));
            EXPECT_EQ(m.caption, QStringLiteral("Pen Lark"));
            EXPECT_EQ(m.icon, MsgIcon::Information);
            EXPECT_EQ(m.buttons, MsgButtons::Ok);
            EXPECT_TRUE(kLastTimePattern.match(diary_.LastTime()).hasMatch())
                << diary_.LastTime().toStdString();
            break;
        }
        case Outcome::Closes:
            EXPECT_TRUE(closedAtOnce);
            EXPECT_TRUE(window_.isNull());
            EXPECT_TRUE(diary_.EntryFiles().isEmpty());
            EXPECT_EQ(savedCalls_, 0);
            EXPECT_TRUE(MessageBoxSeam::Shown().empty());
            // A cancelled entry must leave no trace in the settings either, so the marker for a
            // missing value is expected.
            EXPECT_EQ(diary_.LastTime(), QStringLiteral("<absent>"));
            break;
        case Outcome::Nothing:
            EXPECT_FALSE(closedAtOnce);
            ASSERT_FALSE(window_.isNull());
            EXPECT_TRUE(window_->isVisible());
            EXPECT_TRUE(diary_.EntryFiles().isEmpty());
            EXPECT_EQ(savedCalls_, 0);
            EXPECT_TRUE(MessageBoxSeam::Shown().empty());
            EXPECT_EQ(diary_.LastTime(), QStringLiteral("<absent>"));
            break;
    }
}

// The edge cases mirror the pointer test, so pressing and pointing must agree on what a hit is:
// (213, 388) and (273, 418) save, while columns 212 and 274 and row 387 do nothing. The button
// kinds show that left, right and middle act alike on the write button.
INSTANTIATE_TEST_SUITE_P(
    Presses, FrmAddPressTest,
    ::testing::Values(PressCase{"WriteLeft", kOnWrite, Qt::LeftButton, Outcome::Saves},
                      PressCase{"WriteRight", kOnWrite, Qt::RightButton, Outcome::Saves},
                      PressCase{"WriteMiddle", kOnWrite, Qt::MiddleButton, Outcome::Saves},
                      PressCase{"WriteFirstHitPixel", {213, 388}, Qt::LeftButton, Outcome::Saves},
                      PressCase{"WriteLastPixel", {273, 418}, Qt::LeftButton, Outcome::Saves},
                      PressCase{"WriteFirstColumn", {212, 400}, Qt::LeftButton, Outcome::Nothing},
                      PressCase{"WriteFirstRow", {240, 387}, Qt::LeftButton, Outcome::Nothing},
                      PressCase{"CancelFirstColumn", {274, 400}, Qt::LeftButton, Outcome::Nothing},
                      PressCase{"LeftCap", {190, 400}, Qt::LeftButton, Outcome::Nothing},
                      PressCase{"RightCap", {350, 400}, Qt::LeftButton, Outcome::Nothing},
                      PressCase{"Page", {300, 300}, Qt::RightButton, Outcome::Nothing},
                      PressCase{"CancelLeft", kOnCancel, Qt::LeftButton, Outcome::Closes},
                      PressCase{"CancelRight", kOnCancel, Qt::RightButton, Outcome::Closes}),
    CaseName());

// Texts put into the two boxes and the file they must give: the title, CR LF, the body with each
// line break as CR LF, and one more CR LF.
struct TypedCase {
    const char* name;
    QString title;
    QString body;      // as it stands in the multi-line box
    QString fileText;  // the whole entry file
    friend void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }
};

class FrmAddTypedTest : public FrmAddTest, public ::testing::WithParamInterface<TypedCase> {};

// Checks the layout of the file for various texts. The expected bytes come from EncodeCp932, so a
// case can be written as readable text.
TEST_P(FrmAddTypedTest, WritesBothTextsAsTheyStandWithCrLf) {
    const TypedCase& c = GetParam();
    Open();
    TitleBox()->setText(c.title);
    BodyBox()->setPlainText(c.body);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    const QStringList files = diary_.EntryFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(diary_.ReadBytes(diary_.DiaryPath() + u'/' + files[0]),
              EncodeCp932(c.fileText).bytes);
}

// The closing CR LF is added even if the body already ends in a break or is empty. "末尾" with two
// breaks goes out with 2 + 1 = 3 CR LF pairs, and an empty body leaves the title followed by two.
// An empty title still takes its line, so the file starts with CR LF. Spaces, tabs and markup
// characters pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, FrmAddTypedTest,
    ::testing::Values(
        TypedCase{"TwoLines", QStringLiteral("晴れ"), QStringLiteral("散歩した。\n夕方は雨。"),
                  QStringLiteral("晴れ\r\n散歩した。\r\n夕方は雨。\r\n")},
        TypedCase{"EmptyTitle", QString(), QStringLiteral("本文"), QStringLiteral("\r\n本文\r\n")},
        TypedCase{"EmptyBody", QStringLiteral("題"), QString(), QStringLiteral("題\r\n\r\n")},
        TypedCase{"BodyEndsInLineBreak", QStringLiteral("題"), QStringLiteral("末尾\n\n"),
                  QStringLiteral("題\r\n末尾\r\n\r\n\r\n")},
        // CP932 has no no-break space: it goes out as a plain one.
        TypedCase{"NoBreakSpace", QStringLiteral("題"), QStringLiteral("a\u00A0b"),
                  QStringLiteral("題\r\na b\r\n")},
        // The title box takes it alike.
        TypedCase{"NoBreakSpaceInTitle", QStringLiteral("\u00A0題\u00A0名\u00A0"),
                  QStringLiteral("a\u00A0b"), QStringLiteral(" 題 名 \r\na b\r\n")},
        TypedCase{"MarkupAndSpaces", QStringLiteral(" <b>&</b> "), QStringLiteral("  字下げ\t<br>"),
                  QStringLiteral(" <b>&</b> \r\n  字下げ\t<br>\r\n")}),
    CaseName());

// Types the breaks instead of setting them. Return starts a new paragraph, while Shift+Return puts
// a line separator character inside the current one; both must reach the file as the same CR LF.
TEST_F(FrmAddTest, TypedLineBreaksGoOutAsCrLf) {
    Open();
    // The default text has to go first, or the typed characters would stand next to it in the
    // saved body.
    BodyBox()->clear();
    BodyBox()->setFocus();
    TypeText(BodyBox(), QStringLiteral("朝"));
    QTest::keyClick(BodyBox(), Qt::Key_Return);
    TypeText(BodyBox(), QStringLiteral("昼"));
    QTest::keyClick(BodyBox(), Qt::Key_Return,
                    Qt::ShiftModifier);  // a line break inside the paragraph
    TypeText(BodyBox(), QStringLiteral("夜"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    const QStringList files = diary_.EntryFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(diary_.ReadBytes(diary_.DiaryPath() + u'/' + files[0]),
              EncodeCp932(QStringLiteral("無題\r\n朝\r\n昼\r\n夜\r\n")).bytes);
}

TEST_F(FrmAddTest, LastTimeIsWrittenOnlyAfterTheMessageIsClosed) {
    Open();
    // A real modal box this time: its own event loop runs inside the press,
    // after the window has closed.
    struct {
        bool found = false;
        QString text;
        QString caption;
        QString lastTime;
        bool windowVisible = true;
        qsizetype files = -1;
        int saved = -1;
        QDateTime answeredAt;
    } seen;
    // Has to be set up before the click, since the click does not return until the box is
    // answered. No answer is queued in this test, so a real message box opens.
    WhenShown<QMessageBox> answer([&](QMessageBox* box) {
        seen.found = true;
        seen.text = box->text();
        seen.caption = box->windowTitle();
        seen.lastTime = diary_.LastTime();
        // The pointer is tested first because the window has closed by this time and might also
        // have been deleted.
        seen.windowVisible = window_ && window_->isVisible();
        seen.files = diary_.EntryFiles().size();
        seen.saved = savedCalls_;
        // Taken just before the answer, as the earliest moment at which the save time may be
        // written.
        seen.answeredAt = QDateTime::currentDateTime();
        // Ends the box's own event loop. Without this click the mouse click below would not
        // return.
        box->buttons().constFirst()->click();
    });
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);

    // Fatal, because if no box appeared the remaining fields hold their starting values and say
    // nothing about the save.
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, QStringLiteral("今日の日記の保存に成功しました!"));
    EXPECT_EQ(seen.caption, QStringLiteral("Pen Lark"));
    // While the message is up: the entry is written, the listing refreshed,
    // the window closed, and lasttime not yet written.
    EXPECT_EQ(seen.files, 1);
    EXPECT_EQ(seen.saved, 1);
    EXPECT_FALSE(seen.windowVisible);
    EXPECT_EQ(seen.lastTime, QStringLiteral("<absent>"));

    const QString lastTime = diary_.LastTime();
    ASSERT_TRUE(kLastTimePattern.match(lastTime).hasMatch()) << lastTime.toStdString();
    const QDateTime stored = QDateTime::fromString(lastTime, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    QDateTime answered = seen.answeredAt;
    // The stored time has whole seconds, so the milliseconds are cut off before comparing. An
    // answer at 10:00:05.700 and a stored 10:00:05 would otherwise look as if the time had been
    // written before the answer.
    answered.setTime(
        QTime(answered.time().hour(), answered.time().minute(), answered.time().second()));
    EXPECT_GE(stored, answered);
    const QDateTime named =
        QDateTime::fromString(diary_.EntryFiles()[0].left(14), QStringLiteral("yyyyMMddHHmmss"));
    // The file name carries the time of the entry in its first 14 digits. It was given before the
    // message came up, so it can equal the stored save time but not lie after it.
    EXPECT_LE(named, stored);

    FlushDeletes();
    EXPECT_TRUE(window_.isNull());
}

// A save that must be refused, either because the folder cannot be made or because a text holds
// characters CP932 lacks, with the parts that the message has to contain.
struct FailCase {
    const char* name;
    bool blockedFolder;  // the diary folder cannot exist
    QString title;
    QString body;
    QStringList named;  // what the message must name
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class FrmAddFailTest : public FrmAddTest, public ::testing::WithParamInterface<FailCase> {};

// A refused save must cost the user nothing: the window stays open with both texts unchanged, no
// entry, callback or save time results, and one message gives the reason.
TEST_P(FrmAddFailTest, KeepsTheWindowAndEverythingTyped) {
    const FailCase& c = GetParam();
    // A diary folder under a plain file cannot be created, not even by root.
    QFile blocker(diary_.dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path runs through the plain file as if it were a folder, so creating the diary folder
    // fails for every user. The settings stay those of the working diary, which leaves the entry
    // store as the sole cause of the failure.
    EntryStore blockedStore(blocker.fileName() + QStringLiteral("/diary"));
    AppServices blocked{blockedStore, diary_.settings};
    // Both choices are existing objects of the same type, so the expression refers to one of them
    // and can bind to Open's non-const reference.
    Open(c.blockedFolder ? blocked : diary_.services);

    TitleBox()->setText(c.title);
    BodyBox()->setPlainText(c.body);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    // If the refused save had wrongly scheduled the window for deletion, it would happen here and
    // the next check would see a null pointer.
    FlushDeletes();

    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(TitleBox()->text(), c.title);
    EXPECT_EQ(BodyBox()->toPlainText(), c.body);
    EXPECT_TRUE(diary_.EntryFiles().isEmpty());
    EXPECT_EQ(savedCalls_, 0);
    EXPECT_EQ(diary_.LastTime(), QStringLiteral("<absent>"));

    ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
    const ShownMessage& m = MessageBoxSeam::Shown()[0];
    // Besides the wording, the icon must differ from the one used for success, so that a failure
    // cannot be taken for a finished save.
    EXPECT_NE(m.text, QStringLiteral("今日の日記の保存に成功しました!"));
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("日記を保存できませんでした。")))
        << m.text.toStdString();
    EXPECT_NE(m.icon, MsgIcon::Information);
    // Said once, not once by the window and again by the store.
    EXPECT_EQ(m.text.count(QStringLiteral("できませんでした")), 1) << m.text.toStdString();
    for (const QString& part : c.named) {
        EXPECT_TRUE(m.text.contains(part)) << part.toStdString() << " in " << m.text.toStdString();
    }
}

// The emoji lies outside the 16-bit range and takes two QChars, yet must be named as the single
// character U+1F600. In the counted case the characters run from U+AC00 to U+AC18; the twentieth
// is U+AC00 + 19 = U+AC13, which leaves 25 - 20 = 5 for the count at the end.
INSTANTIATE_TEST_SUITE_P(
    Failures, FrmAddFailTest,
    ::testing::Values(
        FailCase{"EmojiInTitle",
                 false,
                 QStringLiteral("旅行😀"),
                 QStringLiteral("本文\n"),
                 {QStringLiteral("😀"), QStringLiteral("U+1F600")}},
        FailCase{"HangulInBody",
                 false,
                 QStringLiteral("題"),
                 QStringLiteral("한글です"),
                 {QStringLiteral("「한」(U+D55C)"), QStringLiteral("「글」(U+AE00)")}},
        // 25 distinct characters: the first 20 are named, the rest counted.
        FailCase{"ManyCharactersAreCounted",
                 false,
                 QStringLiteral("題"),
                 QString::fromUcs4(std::array<char32_t, 25>{0xAC00, 0xAC01, 0xAC02, 0xAC03, 0xAC04,
                                                            0xAC05, 0xAC06, 0xAC07, 0xAC08, 0xAC09,
                                                            0xAC0A, 0xAC0B, 0xAC0C, 0xAC0D, 0xAC0E,
                                                            0xAC0F, 0xAC10, 0xAC11, 0xAC12, 0xAC13,
                                                            0xAC14, 0xAC15, 0xAC16, 0xAC17, 0xAC18}
                                       .data(),
                                   25),
                 {QStringLiteral("(U+AC00)"), QStringLiteral("(U+AC13)、ほか 5 文字")}},
        FailCase{"NoDiaryFolder",
                 true,
                 QStringLiteral("題"),
                 QStringLiteral("本文"),
                 {QStringLiteral("日記を保存できませんでした。日記フォルダーが見つかりません。"),
                  QStringLiteral("書いた内容はこの画面にそのまま残っています")}}),
    CaseName());

// A refused save must not block the next one. The same window is used twice, first with a
// character that CP932 cannot hold and then without it.
TEST_F(FrmAddTest, AfterAFailedSaveTheFixedTextSaves) {
    Open();
    TitleBox()->setText(QStringLiteral("旅行😀"));
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    ASSERT_TRUE(diary_.EntryFiles().isEmpty());

    TitleBox()->setText(QStringLiteral("旅行"));
    // Each message uses up one queued answer, so the second save needs its own.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    const QStringList files = diary_.EntryFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(diary_.store.ReadEntryTitle(files[0]), QStringLiteral("旅行"));
    // The list of shown messages goes on growing within a test: index 0 is the refusal and index 1
    // the success.
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[1].text, QStringLiteral("今日の日記の保存に成功しました!"));
    EXPECT_EQ(savedCalls_, 1);
    EXPECT_TRUE(kLastTimePattern.match(diary_.LastTime()).hasMatch());
}

// Splits the two things a save writes. The entry goes to a working diary while the settings cannot
// be written, so the save counts as done and the user gets a warning after the success message.
TEST_F(FrmAddTest, ASaveTimeThatCannotBeRecordedIsReportedAfterTheSuccess) {
    // The settings file would have to live under a plain file.
    QFile blocker(diary_.dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore settings(blocker.fileName() + QStringLiteral("/penlark/at.ini"));
    AppServices services{diary_.store, settings};
    Open(services);
    // Two answers for the two messages of this one save, the success first and the warning second.
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    FlushDeletes();

    // The entry is saved and the window gone; then the user is told that
    // the time of the save was not recorded, and where it would have been.
    EXPECT_TRUE(window_.isNull());
    EXPECT_EQ(diary_.EntryFiles().size(), 1);
    EXPECT_EQ(savedCalls_, 1);
    ASSERT_EQ(MessageBoxSeam::Shown().size(), 2u);
    EXPECT_EQ(MessageBoxSeam::Shown()[0].text, QStringLiteral("今日の日記の保存に成功しました!"));
    const ShownMessage& m = MessageBoxSeam::Shown()[1];
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("日記は保存しましたが、")))
        << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(QStringLiteral("記録できませんでした")));
    EXPECT_TRUE(m.text.contains(settings.Path())) << m.text.toStdString();
    EXPECT_EQ(m.caption, QStringLiteral("Pen Lark"));
    EXPECT_EQ(m.icon, MsgIcon::Warning);
    // Reads through the same unwritable store: nothing was recorded, so the default given here
    // comes back.
    EXPECT_EQ(settings.ReadSetting(kSettingLastTime, QStringLiteral("<absent>")),
              QStringLiteral("<absent>"));
}

// Qt passes a mouse event that a child widget ignores on to its parent. Here the parent acts on
// presses, so the boxes and their parts have to keep such events to themselves.
TEST_F(FrmAddTest, PointerEventsOverTheTextBoxesStayWithThem) {
    Open();
    QSignalSpy moves(window_.data(), &DrawingSurface::PointerMoved);
    QSignalSpy presses(window_.data(), &DrawingSurface::Pressed);

    // The viewport and the scroll bar are widgets of their own inside the multi-line box and
    // receive mouse events separately, so they are listed beside the box.
    QWidget* targets[] = {TitleBox(), BodyBox(), BodyBox()->viewport(),
                          BodyBox()->verticalScrollBar()};
    for (QWidget* target : targets) {
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseMove(target, QPoint(8, 5));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(8, 5));
        // A middle click is sent as well, because the window acts on a press of that button as
        // much as on the left one.
        QTest::mouseClick(target, Qt::MiddleButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(presses.count(), 0);
    EXPECT_EQ(window_->ButtonHot(), -1);

    // The same press on the window's own surface does reach it.
    QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(300, 300));
    // Also shows that the spy was really connected, without which the zero counts above would
    // prove nothing.
    EXPECT_EQ(presses.count(), 1);
}

TEST_F(FrmAddTest, FocusStartsInTitleAndTabMovesBetweenTheBoxes) {
    Open();
    // Qt reports a focus widget only for an active window, so the checks below would see null if
    // they ran before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    EXPECT_EQ(QApplication::focusWidget(), TitleBox());

    // Goes forward twice and back twice, which shows that the order wraps round at both ends and
    // holds just the two boxes. QPlainTextEdit by default takes Tab as text, so the body box
    // relies on being set to give it up.
    QTest::keyClick(TitleBox(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), BodyBox());
    QTest::keyClick(BodyBox(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), TitleBox());
    QTest::keyClick(TitleBox(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), BodyBox());
    QTest::keyClick(BodyBox(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), TitleBox());
    // Tab never lands in the text itself.
    EXPECT_EQ(TitleBox()->text(), QStringLiteral("無題"));
    EXPECT_EQ(BodyBox()->toPlainText(), QStringLiteral("本文をここに書いてください\n"));
}

// A close request from the window system (not the window's own buttons)
// asks first; only a Yes discards what was typed, and nothing is written.
TEST_F(FrmAddTest, CloseRequestFromOutsideAsksBeforeDiscarding) {
    // The refusal comes first. Each turn opens its own window and must leave it deleted, since the
    // next Open() overwrites window_.
    for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        SCOPED_TRACE(answer == MsgAnswer::Yes ? "Yes" : "No");
        // Clears the messages of the previous turn, so that the count of one below holds for both
        // answers.
        MessageBoxSeam::Reset();
        Open();
        TitleBox()->setText(QStringLiteral("書きかけ"));
        MessageBoxSeam::QueueAnswer(answer);
        // The close request a close key or the task switcher sends arrives
        // from the window system, as a spontaneous event.
        QCloseEvent request;
        // The flag marking an event as coming from the window system cannot be set through
        // QEvent's public interface, so Qt's test helper class sets it.
        QSpontaneKeyEvent::setSpontaneous(&request);
        // Goes through notify directly, because sendEvent would clear the spontaneous flag and the
        // window would take the request for one of its own.
        QCoreApplication::instance()->notify(window_, &request);
        if (request.isAccepted()) {
            // Deletion on close is done by QWidget's own close handling, which a bare close event
            // bypasses. The test therefore does that part itself once the window has accepted the
            // request.
            window_->deleteLater();
        }
        FlushDeletes();

        ASSERT_EQ(MessageBoxSeam::Shown().size(), 1u);
        EXPECT_EQ(MessageBoxSeam::Shown()[0].text, kDiscardQuestion);
        EXPECT_EQ(MessageBoxSeam::Shown()[0].buttons, MsgButtons::YesNo);
        if (answer == MsgAnswer::No) {
            ASSERT_FALSE(window_.isNull());
            EXPECT_TRUE(window_->isVisible());
            EXPECT_EQ(TitleBox()->text(), QStringLiteral("書きかけ"));
            // A close by the program is not spontaneous, so it asks nothing and needs no queued
            // answer.
            window_->close();
            FlushDeletes();
        }
        EXPECT_TRUE(window_.isNull());
        EXPECT_TRUE(diary_.EntryFiles().isEmpty());
    }
}

TEST_F(FrmAddTest, InputMethodTextReachesBothBoxes) {
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    // The casts give both entries the common type that the braced list needs.
    for (QWidget* box : {static_cast<QWidget*>(TitleBox()), static_cast<QWidget*>(BodyBox())}) {
        EXPECT_TRUE(box->testAttribute(Qt::WA_InputMethodEnabled))
            << box->objectName().toStdString();
        box->setFocus();
        // Shows the reading as an unfinished conversion first, as a real input method does before
        // it commits.
        QInputMethodEvent preedit(QStringLiteral("にっき"), {});
        QCoreApplication::sendEvent(box, &preedit);
        // This event carries no preedit text, so it removes the unfinished reading while it
        // inserts the committed word. That is why the reading must not be found in the box
        // afterwards.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日記"));
        QCoreApplication::sendEvent(box, &commit);
    }
    // Into the untouched default text, the input method's text takes its
    // place.
    EXPECT_EQ(TitleBox()->text(), QStringLiteral("日記"));
    // Looser than the check on the title: this one accepts the word anywhere in the body.
    EXPECT_TRUE(BodyBox()->toPlainText().contains(QStringLiteral("日記")));
    EXPECT_FALSE(BodyBox()->toPlainText().contains(QStringLiteral("にっき")));
}

// A conversion still under way (shown in the box, not yet confirmed) when
// 書く is pressed: the drawn button takes no focus, so no focus change hands
// the text to the box. What the box shows is what is saved.
struct PendingCase {
    const char* name;
    const char* box;  // where the conversion is under way
    QString before;   // the box's text, the cursor after `cursor` characters
    int cursor;
    QString pending;
    QString fileText;
    friend void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }
};

class FrmAddPendingTest : public FrmAddTest, public ::testing::WithParamInterface<PendingCase> {
  protected:
    // Puts the box's text and cursor in place, gives it the focus and sends
    // the input method's pending text, as an input method shows a conversion.
    QWidget* StartConversion(const PendingCase& c) {
        // The name in the case must be that of one of the two boxes; with another name the pointer
        // would be null when it is used below.
        QWidget* box = window_->findChild<QWidget*>(QString::fromLatin1(c.box));
        if (auto* line = qobject_cast<QLineEdit*>(box)) {
            line->setText(c.before);
            line->setCursorPosition(c.cursor);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(box)) {
            edit->setPlainText(c.before);
            QTextCursor at = edit->textCursor();
            // textCursor() returns a copy, so moving it has no effect on the box until it is set
            // back.
            at.setPosition(c.cursor);
            edit->setTextCursor(at);
        }
        // Focus is given before the pending text is sent, since a later change of text or focus
        // could end the conversion that the test needs open.
        box->setFocus();
        // Places the input method's cursor after the last pending character and makes it visible,
        // through a length of 1.
        QList<QInputMethodEvent::Attribute> shown{QInputMethodEvent::Attribute(
            QInputMethodEvent::Cursor, int(c.pending.size()), 1, QVariant())};
        QInputMethodEvent preedit(c.pending, shown);
        QCoreApplication::sendEvent(box, &preedit);
        return box;
    }
    // The one entry file's text.
    std::string SavedText() const {
        const QStringList files = diary_.EntryFiles();
        return files.size() == 1
                   ? DecodeCp932(diary_.ReadBytes(diary_.DiaryFile(files[0]))).toStdString()
                   : std::string();
    }
};

// Presses the write button with the conversion still open and expects the pending characters in
// the file at the cursor's place, not at the end of the box.
TEST_P(FrmAddPendingTest, TextStillInTheInputMethodIsSaved) {
    const PendingCase& c = GetParam();
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    StartConversion(c);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    // The click goes straight to the window and moves no focus, so the window itself has to bring
    // in the pending text before it reads the boxes.
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    ASSERT_EQ(diary_.EntryFiles().size(), 1);
    EXPECT_EQ(SavedText(), c.fileText.toStdString());
}

// Saves twice with one conversion. The refused save already commits the pending text to its box;
// if it stayed pending as well, the second save would write it a second time.
TEST_P(FrmAddPendingTest, ARefusedSaveKeepsTheCommittedTextInTheBoxOnce) {
    const PendingCase& c = GetParam();
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    // The other box holds a character CP932 cannot hold: the save is refused.
    const bool inTitle = QByteArrayView(c.box) == "titleBox";
    if (inTitle) {
        BodyBox()->setPlainText(QStringLiteral("😀"));
    } else {
        TitleBox()->setText(QStringLiteral("😀"));
    }
    // Comes after the other box has been filled, so that nothing disturbs the conversion between
    // its start and the click.
    StartConversion(c);
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    ASSERT_TRUE(diary_.EntryFiles().isEmpty());
    ASSERT_FALSE(window_.isNull());
    QString shown = c.before;
    // Builds the expected text by hand: "朝夜" with "昼" inserted at 1 gives "朝昼夜".
    shown.insert(c.cursor, c.pending);
    EXPECT_EQ((inTitle ? TitleBox()->text() : BodyBox()->toPlainText()).toStdString(),
              shown.toStdString());

    // Once the character is gone the next save writes the text, once.
    if (inTitle) {
        // Puts back the default text of the other box, including its final line break, because the
        // expected file is the same one as in the test without a refusal.
        BodyBox()->setPlainText(QStringLiteral("本文をここに書いてください\n"));
    } else {
        TitleBox()->setText(QStringLiteral("無題"));
    }
    MessageBoxSeam::QueueAnswer(MsgAnswer::Ok);
    QTest::mouseClick(window_, Qt::LeftButton, {}, kOnWrite);
    ASSERT_EQ(diary_.EntryFiles().size(), 1);
    EXPECT_EQ(SavedText(), c.fileText.toStdString());
}

// The cursor counts characters, line breaks included. In the last case the first line takes
// positions 0 to 2 and its break is at 3, so 4 is the empty second line, and the pending text
// fills it without adding a line.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FrmAddPendingTest,
    ::testing::Values(
        PendingCase{"TitleAtTheEnd", "titleBox", QStringLiteral("旅行"), 2,
                    QStringLiteral("テスト"),
                    QStringLiteral("旅行テスト\r\n本文をここに書いてください\r\n\r\n")},
        PendingCase{"TitleInTheMiddle", "titleBox", QStringLiteral("朝夜"), 1, QStringLiteral("昼"),
                    QStringLiteral("朝昼夜\r\n本文をここに書いてください\r\n\r\n")},
        PendingCase{"BodyAtTheEnd", "bodyBox", QStringLiteral("散歩"), 2, QStringLiteral("した"),
                    QStringLiteral("無題\r\n散歩した\r\n")},
        PendingCase{"BodyOnASecondLine", "bodyBox", QStringLiteral("一行目\n\n三行目"), 4,
                    QStringLiteral("二行目"),
                    QStringLiteral("無題\r\n一行目\r\n二行目\r\n三行目\r\n")}),
    CaseName());

}  // namespace
