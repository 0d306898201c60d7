// The web page: escaping, the lines of a body, dates, the page's frame, and
// its write through the checks and the safe replacement of the exports.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <functional>
#include <string>
#include <vector>

#include "diary/store/entry_store.h"
#include "export/html_diary.h"
#include "export/web_page.h"
#include "tests/support/diary_test_support.h"

namespace {

using diary_test::RawNames;
using diary_test::ReadAll;
using diary_test::Sjis;
using diary_test::TempFolder;
using diary_test::WriteRaw;

// Builds diary pages from raw entry files in a temporary folder and compares the HTML with the
// exact text expected. The first group of tests calls BuildWebPage and takes the page apart in
// memory, by article or by tag. The second, on a derived fixture with one entry already in place,
// goes through WriteWebPage and looks at the file, its permissions and the rest of the folder. The
// listing is read anew for each build, so an entry only has to be on disk before the call.
class WebPageTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(folder_.Valid()); }

    // Writes the bytes as given. Japanese text has to go through Sjis first, while plain ASCII can
    // be passed directly. The assertion ends only this helper, and the test that called it goes
    // on.
    void PutEntry(const QString& name, const QByteArray& content) {
        ASSERT_TRUE(WriteRaw(folder_.File(name), content)) << name.toStdString();
    }
    // The page of the whole diary, as text.
    QString Page(const QString& title = QStringLiteral("日記帳")) const {
        return QString::fromUtf8(BuildWebPage(store_, title, store_.ReadListing()));
    }
    // The <article> elements of a page, in order.
    static QStringList Articles(const QString& page) {
        // Elements are found by their exact tag lines, so an article without its closing line ends
        // the search and is left out. The callers then see too small a count.
        QStringList articles;
        qsizetype from = 0;
        while ((from = page.indexOf(QStringLiteral("<article>\n"), from)) >= 0) {
            const qsizetype end = page.indexOf(QStringLiteral("</article>\n"), from);
            if (end < 0) {
                break;
            }
            // 11 is the length of the closing tag, 10 characters, plus its line break. Each piece
            // therefore ends with the line break that the expected texts also carry.
            articles << page.mid(from, end + 11 - from);
            // Going on from the closing tag is enough: its slash keeps it from matching the
            // opening tag that is searched for next.
            from = end;
        }
        return articles;
    }

    // Has to stay above store_, because members are set up in the order of their declaration and
    // store_ takes its path from here. It is also destroyed after store_.
    TempFolder folder_;
    EntryStore store_{folder_.Path()};
};

// What an entry file holds, and the article the page gives for it.
struct ArticleCase {
    // Shown by SCOPED_TRACE when the case fails.
    const char* what;
    // The file name alone decides the date line: 14 digits that form a real date and time give a
    // time element, and other names are shown as text.
    QString name;
    QString file;  // the entry file's text, stored as CP932
    QString article;
};

TEST_F(WebPageTest, EachEntryIsOneArticleWithItsTextEscapedAndItsLinesKept) {
    // The time for 20030514210709: the attribute keeps the seconds, 21:07:09, while the visible
    // text stops at the minute, 21:07.
    const QString kTime = QStringLiteral(
        "<p class=\"when\"><time datetime=\"2003-05-14T21:07:09\">2003/05/14 21:07</time></p>\n");
    // The first line of a file becomes the heading and the rest the text block. For
    // "t\na\rb\r\n\tc  d\r\n" that means heading t and the lines a, b and the tabbed one, as LF,
    // CR and CRLF each end a line. A blank line straight after the title is kept, so that block
    // opens with a line break. At the end, a line of spaces counts as blank and goes too. In
    // 20030230250000 neither 30 February nor hour 25 exists, so the file name is shown instead.
    const ArticleCase cases[] = {
        {"a title that looks like a tag", QStringLiteral("20030514210709.drf"),
         QStringLiteral("Math <x>\r\n1 < 2\r\n"),
         QStringLiteral("<article>\n<h2>Math &lt;x&gt;</h2>\n") + kTime +
             QStringLiteral("<div class=\"text\">1 &lt; 2</div>\n</article>\n")},
        {"a comparison that looks like a tag", QStringLiteral("20030514210709.drf"),
         QStringLiteral("比較\r\nif a<b and c>d\r\n"),
         QStringLiteral("<article>\n<h2>比較</h2>\n") + kTime +
             QStringLiteral("<div class=\"text\">if a&lt;b and c&gt;d</div>\n</article>\n")},
        {"a script", QStringLiteral("20030514210709.drf"),
         QStringLiteral("<script>alert(1)</script>\r\n<script src=\"x.js\"></script>\r\n"),
         QStringLiteral("<article>\n<h2>&lt;script&gt;alert(1)&lt;/script&gt;</h2>\n") + kTime +
             QStringLiteral("<div class=\"text\">&lt;script src=&quot;x.js&quot;&gt;&lt;/"
                            "script&gt;</div>\n</article>\n")},
        {"ampersands and quotes", QStringLiteral("20030514210709.drf"),
         QStringLiteral("Tom & \"Jerry\" 'n'\r\n&amp; &lt; &#60; \"'\r\n"),
         QStringLiteral("<article>\n<h2>Tom &amp; &quot;Jerry&quot; &#39;n&#39;</h2>\n") + kTime +
             QStringLiteral("<div class=\"text\">&amp;amp; &amp;lt; &amp;#60; "
                            "&quot;&#39;</div>\n</article>\n")},
        {"blank lines within are kept, those at the end are not",
         QStringLiteral("20030514210709.drf"),
         QStringLiteral("晴れ\r\n\r\n朝、散歩した。\r\n\r\n\r\n　夜は雨。\r\n  \r\n\r\n"),
         QStringLiteral("<article>\n<h2>晴れ</h2>\n") + kTime +
             QStringLiteral("<div class=\"text\">\n朝、散歩した。\n\n\n　夜は雨。</div>\n"
                            "</article>\n")},
        {"lone LF and CR end lines too; tabs and spaces stay", QStringLiteral("20030514210709.drf"),
         QStringLiteral("t\na\rb\r\n\tc  d\r\n"),
         QStringLiteral("<article>\n<h2>t</h2>\n") + kTime +
             QStringLiteral("<div class=\"text\">a\nb\n\tc  d</div>\n</article>\n")},
        {"control characters show as replacement characters", QStringLiteral("20030514210709.drf"),
         QStringLiteral("a\x01z\r\nb\x1b[0mc\x7f\r\n"),
         QStringLiteral("<article>\n<h2>a\uFFFDz</h2>\n") + kTime +
             QStringLiteral("<div class=\"text\">b\uFFFD[0mc\uFFFD</div>\n</article>\n")},
        {"a title only: no text block", QStringLiteral("20030514210709.drf"),
         QStringLiteral("題だけ\r\n"),
         QStringLiteral("<article>\n<h2>題だけ</h2>\n") + kTime + QStringLiteral("</article>\n")},
        {"no title: no heading", QStringLiteral("20030514210709.drf"),
         QStringLiteral("\r\n本文だけ\r\n"),
         QStringLiteral("<article>\n") + kTime +
             QStringLiteral("<div class=\"text\">本文だけ</div>\n</article>\n")},
        {"the code page's extension rows and half-width kana", QStringLiteral("20030514210709.drf"),
         QStringLiteral("①髙﨑\r\nｶﾅ～∥\r\n"),
         QStringLiteral("<article>\n<h2>①髙﨑</h2>\n") + kTime +
             QStringLiteral("<div class=\"text\">ｶﾅ～∥</div>\n</article>\n")},
        {"a name of another form is shown as it is", QStringLiteral("memo <1>.drf"),
         QStringLiteral("メモ\r\n"),
         QStringLiteral("<article>\n<h2>メモ</h2>\n<p class=\"when\">memo &lt;1&gt;.drf</p>\n"
                        "</article>\n")},
        {"a date that does not exist is no time", QStringLiteral("20030230250000.drf"),
         QStringLiteral("t\r\n"),
         QStringLiteral(
             "<article>\n<h2>t</h2>\n<p class=\"when\">20030230250000.drf</p>\n</article>\n")},
    };
    for (const ArticleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the folder to itself. The last two use other file names, so an entry
        // left from the case before would give a second article and fail the size check.
        for (const std::string& name : RawNames(folder_.Path())) {
            unlink(QFile::encodeName(folder_.File(QString::fromStdString(name))).constData());
        }
        PutEntry(c.name, Sjis(c.file));
        const QStringList articles = Articles(Page());
        // Fatal, since articles[0] below must not be read from an empty list.
        ASSERT_EQ(articles.size(), 1);
        EXPECT_EQ(articles[0].toStdString(), c.article.toStdString());
    }
}

// Whatever the entries hold, the page's markup is the page's own: every tag
// is one the page writes, and it holds no script.
TEST_F(WebPageTest, HostileTextsAddNoMarkup) {
    // The texts try to close the page's own elements early, to open new ones, to add attributes,
    // and to start a comment or a CDATA section.
    const QStringList hostile = {
        QStringLiteral("<ScRiPt>alert(1)</sCrIpT>"),
        QStringLiteral("</div></article><script>document.title='x'</script>"),
        QStringLiteral("<img src=x onerror=\"alert(1)\">"),
        QStringLiteral("<a href='javascript:alert(1)'>click</a>"),
        QStringLiteral("<!-- comment --><![CDATA[ x ]]>"),
        QStringLiteral("</style><style>body{display:none}</style>"),
        QStringLiteral("</title><meta http-equiv=\"refresh\" content=\"0\">"),
        QStringLiteral("<iframe srcdoc=\"&lt;script&gt;\"></iframe>"),
    };
    // The number is padded to two digits and fills the seconds, giving 20030101080000 to
    // 20030101080007. All are real times, so each entry gets a time element, which the counts
    // below rely on.
    for (int i = 0; i < hostile.size(); ++i) {
        // The same text serves as title and as body, so the heading and the text block are both
        // put to the test.
        PutEntry(QStringLiteral("200301010800%1.drf").arg(i, 2, 10, QLatin1Char('0')),
                 Sjis(hostile[i] + QStringLiteral("\r\n") + hostile[i] + QStringLiteral("\r\n")));
    }
    // Joined as the page title, the texts also reach the title element and the top heading.
    const QString page = Page(hostile.join(u' '));
    // Case is ignored because one of the texts writes the tag in mixed case. Escaped text does not
    // match, as its bracket has become an entity.
    EXPECT_FALSE(page.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    // The names are compared with their case. The doctype is listed with its exclamation mark
    // because the pattern below takes everything after the bracket up to a space, slash or closing
    // bracket; a comment that got through would be caught as "!--".
    const QSet<QString> own = {
        QStringLiteral("!DOCTYPE"), QStringLiteral("html"),    QStringLiteral("head"),
        QStringLiteral("meta"),     QStringLiteral("title"),   QStringLiteral("style"),
        QStringLiteral("body"),     QStringLiteral("header"),  QStringLiteral("h1"),
        QStringLiteral("main"),     QStringLiteral("article"), QStringLiteral("h2"),
        QStringLiteral("p"),        QStringLiteral("time"),    QStringLiteral("div"),
        QStringLiteral("footer"),   QStringLiteral("a")};
    static const QRegularExpression tag(QStringLiteral("<(/?)([^\\s>/]+)"));
    QMap<QString, int> counts;
    for (const QRegularExpressionMatch& m : tag.globalMatch(page)) {
        EXPECT_TRUE(own.contains(m.captured(2))) << m.captured(0).toStdString();
        // The slash is part of the key, so opening tags count under "div" and closing ones under
        // "/div".
        counts[m.captured(1) + m.captured(2)] += 1;
    }
    // One article, heading, time and text block per entry, each closed.
    for (const QString& element : {QStringLiteral("article"), QStringLiteral("h2"),
                                   QStringLiteral("time"), QStringLiteral("div")}) {
        // With eight entries each count must be 8. This works only while the frame around the
        // articles uses none of these four elements itself.
        EXPECT_EQ(counts.value(element), hostile.size()) << element.toStdString();
        EXPECT_EQ(counts.value(QStringLiteral("/") + element), hostile.size())
            << element.toStdString();
    }
    EXPECT_EQ(counts.value(QStringLiteral("a")), 1);  // the footer's link
    // The entries also hold style and title tags, so a count above one would mean that one of them
    // came through as markup.
    EXPECT_EQ(counts.value(QStringLiteral("style")), 1);
    EXPECT_EQ(counts.value(QStringLiteral("title")), 1);
}

TEST_F(WebPageTest, PageIsUtf8Html5ForPhonesAndDarkScreens) {
    PutEntry(QStringLiteral("20030514210709.drf"), Sjis(QStringLiteral("晴れ\r\n散歩\r\n")));
    const QByteArray bytes =
        BuildWebPage(store_, QStringLiteral("私の <日記> & \"記録\""), store_.ReadListing());
    // A decoder object is used because it remembers invalid bytes, where fromUtf8 would quietly
    // put replacement characters. Decoding happens as the result is turned into a QString, so
    // hasError has to be asked after that.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString page = utf8(bytes);
    EXPECT_FALSE(utf8.hasError());
    // The charset has to be declared before the title, which is the first place where Japanese
    // text can appear.
    EXPECT_TRUE(
        page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n"
                                       "<meta charset=\"utf-8\">\n")))
        << page.left(120).toStdString();
    // The entry was stored with CRLF, so this also shows that its line ends were changed to LF.
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<title>私の &lt;日記&gt; &amp; &quot;記録&quot;"
                                     "</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>私の &lt;日記&gt; &amp; &quot;記録&quot;</h1>")));
    // The rules are searched for as exact text, so even a change of spacing in the style sheet
    // fails here. The pre-wrap rule is what makes line breaks and runs of spaces visible, as the
    // text blocks hold plain line breaks and no br elements.
    for (const QString& rule :
         {QStringLiteral("color-scheme: light dark"),
          QStringLiteral("@media (prefers-color-scheme: dark)"), QStringLiteral("max-width: 40rem"),
          QStringLiteral("line-height: 1.8"), QStringLiteral("white-space: pre-wrap")}) {
        EXPECT_TRUE(page.contains(rule)) << rule.toStdString();
    }
    // The policy stops the browser from loading or running anything except inline styles, which
    // the page's own style element needs.
    EXPECT_TRUE(
        page.contains(QStringLiteral("content=\"default-src 'none'; "
                                     "style-src 'unsafe-inline'\"")));
    // The address stands inside an attribute, so it is expected in escaped form as well.
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"") + EscapeWebText(HomePageAddress()) +
                              QStringLiteral("\">Penlark</a>")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</footer>\n</body>\n</html>\n")));

    // An empty title leaves the heading out, not an empty one in.
    const QString untitled = Page(QString());
    EXPECT_TRUE(untitled.contains(QStringLiteral("<title></title>")));
    EXPECT_FALSE(untitled.contains(QStringLiteral("<h1>")));
}

TEST_F(WebPageTest, NewestEntryComesFirstWithItsDateAndTime) {
    // The files are written in the order old, new, mid, so neither the order of creation nor its
    // reverse can pass for newest first.
    PutEntry(QStringLiteral("20030514210709.drf"), "old\r\n");
    PutEntry(QStringLiteral("20031231235959.drf"), "new\r\n");
    PutEntry(QStringLiteral("20030601000000.drf"), "mid\r\n");
    const QStringList articles = Articles(Page());
    ASSERT_EQ(articles.size(), 3);
    // The middle entry lies at midnight, which must show as 00:00 and not be dropped as a missing
    // time.
    const struct {
        const char* title;
        const char* time;
    } expected[] = {
        {"new", "<time datetime=\"2003-12-31T23:59:59\">2003/12/31 23:59</time>"},
        {"mid", "<time datetime=\"2003-06-01T00:00:00\">2003/06/01 00:00</time>"},
        {"old", "<time datetime=\"2003-05-14T21:07:09\">2003/05/14 21:07</time>"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(articles[i].contains(QStringLiteral("<h2>%1</h2>").arg(expected[i].title)))
            << articles[i].toStdString();
        EXPECT_TRUE(articles[i].contains(QString::fromLatin1(expected[i].time)))
            << articles[i].toStdString();
    }
    // A subset gives only its own entries, in the same order.
    const QString two = QString::fromUtf8(
        BuildWebPage(store_, QStringLiteral("t"),
                     {QStringLiteral("20030514210709.drf"), QStringLiteral("20031231235959.drf")}));
    // The names were passed oldest first, so the page does its own sorting. The third entry is
    // still on disk but was not named, and stays out.
    ASSERT_EQ(Articles(two).size(), 2);
    EXPECT_TRUE(Articles(two)[0].contains(QStringLiteral("<h2>new</h2>")));
}

TEST_F(WebPageTest, EscapingCoversEveryCharacterThatMeansMarkup) {
    // Each character is escaped exactly once: the ampersand of an entity already in the text
    // becomes &amp;amp;, while the entities made for brackets and quotes are not escaped again.
    EXPECT_EQ(EscapeWebText(u"<a href=\"x\" title='y'>&amp;</a>"),
              QStringLiteral("&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;"));
    // Tab, line feed, form feed, wide and no-break spaces and characters beyond 16 bits pass
    // unchanged.
    EXPECT_EQ(EscapeWebText(u"\t\n\f keep \u00A0\u3000 日本語 😀"),
              QStringLiteral("\t\n\f keep \u00A0\u3000 日本語 😀"));
    // The length is given because the second character is a null, which would otherwise end the
    // view. A carriage return is replaced here like other control characters, although in an
    // entry's body it ends a line.
    EXPECT_EQ(EscapeWebText(QStringView(u"\r\u0000\u0085\u009f", 4)),
              QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD"));
}

// Adds one entry before each test, so that a successful write reports a count of 1 and the
// folder's exact contents are known.
class WebPageWriteTest : public WebPageTest {
  protected:
    void SetUp() override {
        // Has to be called by hand, since this override replaces the base version and its check of
        // the folder.
        WebPageTest::SetUp();
        PutEntry(QStringLiteral("20030514210709.drf"), Sjis(QStringLiteral("晴れ\r\n散歩\r\n")));
    }
    // Uses the same title and listing that the tests pass to BuildWebPage, so file and page can be
    // compared byte for byte. Left out, mayReplace is an empty function and nobody is asked.
    WebPageResult Write(const QString& path,
                        const std::function<bool(const QString&)>& mayReplace = {}) const {
        return WriteWebPage(store_, path, QStringLiteral("日記帳"), store_.ReadListing(),
                            mayReplace);
    }
};

TEST_F(WebPageWriteTest, ARelativePathIsTakenInTheDiaryFolder) {
    const WebPageResult result = Write(QStringLiteral("web.html"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.count, 1);
    // The listing is read again with web.html already in the folder, so the two match only if the
    // page itself is not taken for an entry.
    EXPECT_EQ(ReadAll(folder_.File(QStringLiteral("web.html"))),
              BuildWebPage(store_, QStringLiteral("日記帳"), store_.ReadListing()));
    // The process's working directory must not receive the page.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("web.html"))));
    // Nothing but the page beside the entry.
    EXPECT_EQ(RawNames(folder_.Path()),
              (std::vector<std::string>{"20030514210709.drf", "web.html"}));
}

TEST_F(WebPageWriteTest, TheExportChecksRefuseAndWriteNothing) {
    folder_.MakeFolder(QStringLiteral("folder.html"));
    const QByteArray entry = ReadAll(folder_.File(QStringLiteral("20030514210709.drf")));
    // Blanks alone count as no name, and the .drf ending is refused in either case. The name of an
    // existing entry ends in .drf too but gets its own reason, so that check has to come before
    // the one for the ending.
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {QStringLiteral("  "), QStringLiteral("ファイル名が入力されていません")},
        {QStringLiteral("page.drf"), QStringLiteral("日記フォルダーの中に「.drf」で終わる名前")},
        {QStringLiteral("PAGE.DRF"), QStringLiteral("日記フォルダーの中に「.drf」で終わる名前")},
        {QStringLiteral("20030514210709.drf"), QStringLiteral("同じ名前の日記があります")},
        {QStringLiteral("folder.html"), QStringLiteral("同じ名前のフォルダーがあります")},
        {QStringLiteral("no/such/page.html"), QStringLiteral("保存先のフォルダーが見つかりません")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        int asked = 0;
        // Answers yes, so a refusal can only come from the checks and not from the caller.
        const WebPageResult result = Write(c.path, [&asked](const QString&) {
            ++asked;
            return true;
        });
        EXPECT_FALSE(result.ok);
        // Declined is kept for a caller who answers no; a failed check reports an error instead.
        EXPECT_FALSE(result.declined);
        EXPECT_EQ(result.count, 0);
        EXPECT_EQ(asked, 0);  // refused before any question
        // Only the beginning is compared: the common sentence followed by the reason. The message
        // may go on after that.
        EXPECT_TRUE(
            result.error.startsWith(QStringLiteral("ページを作成できませんでした。") + c.reason))
            << result.error.toStdString();
    }
    EXPECT_EQ(ReadAll(folder_.File(QStringLiteral("20030514210709.drf"))), entry);
    EXPECT_EQ(RawNames(folder_.Path()),
              (std::vector<std::string>{"20030514210709.drf", "folder.html"}));
}

TEST_F(WebPageWriteTest, AnExistingFileIsReplacedOnlyWhenTheCallerSaysSo) {
    const QString out = folder_.File(QStringLiteral("web.html"));
    ASSERT_TRUE(WriteRaw(out, "old page"));
    // Read and write for the owner, read for the group: with a common umask of 022 a new file
    // would get 0644, so a lost mode would show below.
    chmod(QFile::encodeName(out).constData(), 0640);

    QStringList asked;
    WebPageResult result = Write(QStringLiteral("web.html"), [&asked](const QString& path) {
        asked << path;
        return false;
    });
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.declined);
    // Saying no is not an error, so a caller has to look at declined before showing a message.
    EXPECT_TRUE(result.error.isEmpty());
    // The question comes once and carries the full path, though the caller gave a relative one.
    EXPECT_EQ(asked, QStringList{out});
    EXPECT_EQ(ReadAll(out), QByteArray("old page"));
    EXPECT_EQ(RawNames(folder_.Path()),
              (std::vector<std::string>{"20030514210709.drf", "web.html"}));

    result = Write(QStringLiteral("web.html"), [](const QString&) { return true; });
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(ReadAll(out), BuildWebPage(store_, QStringLiteral("日記帳"), store_.ReadListing()));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(out).constData(), &st), 0);
    // The mask drops the file type and leaves the permission bits, which must be those of the file
    // that was replaced.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file asks nothing; without a question an existing one is replaced.
    asked.clear();
    // The answer would be no, so success alone already shows that the question was not put.
    ASSERT_TRUE(Write(QStringLiteral("new.html"), [&asked](const QString& path) {
                    asked << path;
                    return false;
                }).ok);
    EXPECT_TRUE(asked.isEmpty());
    // The old text is put back first, or the comparison at the end could not tell whether the file
    // was replaced.
    ASSERT_TRUE(WriteRaw(out, "old page"));
    ASSERT_TRUE(Write(QStringLiteral("web.html")).ok);
    EXPECT_NE(ReadAll(out), QByteArray("old page"));
}

TEST_F(WebPageWriteTest, ANewPageTakesItsPermissionsFromTheUmask) {
    // The umask belongs to the whole process, so it is restored straight after the write, before
    // an assertion can leave the test.
    const mode_t before = umask(027);
    const WebPageResult result = Write(QStringLiteral("web.html"));
    umask(before);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(folder_.File(QStringLiteral("web.html"))).constData(), &st),
              0);
    // 0666 without the bits of 027 is 0640. A file left at 0600, readable by its owner only, would
    // fail.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(WebPageWriteTest, AnEmptyListingWritesNothing) {
    const QString out = folder_.File(QStringLiteral("web.html"));
    ASSERT_TRUE(WriteRaw(out, "old page"));
    // No question is passed, and without one an existing file would be replaced. The old page can
    // survive only because the listing is empty.
    const WebPageResult result = WriteWebPage(store_, out, QStringLiteral("t"), {});
    // Success with a count of 0 means nothing was written, so a caller cannot take ok alone as a
    // sign that the page exists.
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(ReadAll(out), QByteArray("old page"));
}

}  // namespace
