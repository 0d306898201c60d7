// list and the UTF-8 exports read their entries several at a time and
// write them as they go: the output stays byte for byte what the whole
// diary built in one piece gives, whatever the block and window sizes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <vector>

#include "cli/cli_context.h"
#include "cli/entry_stream.h"
#include "cli/entry_text.h"
#include "cli/export_formats.h"
#include "cli/export_jrnl.h"
#include "cli/export_rednotebook.h"
#include "diary/store/entry_store.h"
#include "diary/store/new_entry.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_name.h"
#include "diary/text/line_reader.h"
#include "export/web_page.h"
#include "tests/cli/cli_test_support.h"

namespace {

using cli_test::Sjis;

// The exports as they were made before they streamed: every entry read in
// turn, the whole output built as one text.
void AppendBody(QString& out, const EntryText& entry) {
    // Blank lines are cut only from the end; those at the start or in the middle stay. trimmed()
    // counts the full-width space U+3000 as white space, so for "一行目", "", "三行目", U+3000 the loop
    // stops after "三行目" and keeps the empty second line. An entry of blank lines alone adds
    // nothing.
    qsizetype end = entry.bodyLines.size();
    while (end > 0 && entry.bodyLines.at(end - 1).trimmed().isEmpty()) {
        --end;
    }
    for (qsizetype i = 0; i < end; ++i) {
        out += entry.bodyLines.at(i) + u'\n';
    }
}

// An entry as it was read then: the title and each line decoded apart.
EntryText OneByOne(const EntryStore& store, const QString& name) {
    const QByteArray bytes = store.ReadEntryBytes(name);
    EntryText entry;
    entry.name = name;
    entry.title = DecodeCp932(FirstLine(bytes));
    // Splitting comes before decoding, so a lead byte at the end of a line cannot take the line
    // end after it as its second byte and join two lines.
    for (const QByteArrayView line : SplitLines(AfterFirstLine(bytes))) {
        entry.bodyLines.append(DecodeCp932(line));
    }
    return entry;
}

// Builds the expected output for the streamed exports. It walks names from the back, so a listing
// sorted oldest first comes out newest first. The web page has its own builder and returns early;
// of the other formats only Markdown uses pageTitle.
QByteArray WholeExport(ExportFormat format, const EntryStore& store, const QString& pageTitle,
                       const QStringList& names) {
    if (format == ExportFormat::Web) {
        return BuildWebPage(store, pageTitle, names);
    }
    QString out =
        format == ExportFormat::Markdown ? QStringLiteral("# ") + pageTitle + u'\n' : QString();
    QJsonArray entries;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const EntryText entry = OneByOne(store, names.at(i));
        // A heading ends with its title, or with the time when there is none.
        const QString heading =
            EntryDisplayDate(entry.name) + (entry.title.isEmpty() ? QString() : u' ' + entry.title);
        if (format == ExportFormat::Markdown) {
            out += QStringLiteral("\n## ") + heading + QStringLiteral("\n\n");
            AppendBody(out, entry);
        } else if (format == ExportFormat::Text) {
            // out is empty only before the first entry, since every entry adds at least its
            // heading line. So a blank line stands between entries but not at the top.
            if (!out.isEmpty()) {
                out += u'\n';
            }
            out += QStringLiteral("■ ") + heading + u'\n';
            AppendBody(out, entry);
        } else {
            QJsonObject object = EntryJson(entry.name, entry.title);
            // An entry with no lines after its title gets a null body, not an empty string, so
            // readers of the JSON can tell the two apart.
            object.insert(QStringLiteral("body"),
                          entry.bodyLines.isEmpty() ? QJsonValue() : QJsonValue(entry.Body()));
            entries.append(object);
        }
    }
    if (format == ExportFormat::Json) {
        QJsonObject root;
        // The array goes in only after the loop has filled it: insert stores a copy, so entries
        // appended later would not reach root.
        root.insert(QStringLiteral("entries"), entries);
        return QJsonDocument(root).toJson(QJsonDocument::Indented);
    }
    return out.toUtf8();
}

// Expected output of the list command, last name first like WholeExport, but it reads only the
// titles.
QByteArray WholeList(const EntryStore& store, const QStringList& names, bool json) {
    QJsonArray array;
    QByteArray out;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const QString title = store.ReadEntryTitle(names.at(i));
        if (json) {
            array.append(EntryJson(names.at(i), title));
        } else {
            out += (ListLine(names.at(i), title) + u'\n').toUtf8();
        }
    }
    if (json) {
        // toJson already ends its indented form with a line end; trimming and adding one back
        // leaves exactly one. An empty array gives "[\n]\n".
        return QJsonDocument(array).toJson(QJsonDocument::Indented).trimmed() + '\n';
    }
    return out;
}

// Fixture for comparing streamed output with a reference. Call MakeDiary once in a test and before
// ReadListing: a second call would fail at mkdir, because the folder is already there. Its ASSERT
// lines leave only MakeDiary, not the test that called it.
class StreamTest : public cli_test::CliTest {
  protected:
    // Several hundred entries of every kind a body takes: line ends of each
    // form, blank lines at the end (full-width spaces too), bytes CP932
    // does not hold, a lead byte cut off by a line end, empty files, no
    // body, a name of another form, and one file that cannot be read.
    void MakeDiary(int count) {
        for (int i = 0; i < count; ++i) {
            // Names rise with i and stay distinct up to 3600 entries: twelve entries share a day
            // and differ in the hour, 25 days make a month, and the month moves on every 300.
            // Entry 0 is 20030101000000 and entry 699 is 20030309033933.
            const QString name = QStringLiteral("2003%1%2%3%4%5.drf")
                                     .arg(1 + i / 300 % 12, 2, 10, QLatin1Char('0'))
                                     .arg(1 + i / 12 % 25, 2, 10, QLatin1Char('0'))
                                     .arg(i % 24, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                                     .arg(i * 7 % 60, 2, 10, QLatin1Char('0'));
            QByteArray bytes;
            // Nine kinds share no factor with the block sizes 7 and 64 used below, so over several
            // hundred entries each kind comes to stand at every place in a block, its edges
            // included.
            switch (i % 9) {
                case 0:
                    bytes = Sjis(QStringLiteral("晴れ %1\r\n散歩した。\r\n\r\n").arg(i));
                    break;
                case 1:
                    bytes = Sjis(QStringLiteral("雨\n一行目\n\n三行目\n\u3000\n"));
                    break;
                case 2:
                    bytes = Sjis(QStringLiteral("曇り\r\r本文\r"));
                    break;
                case 3:
                    // Given as raw bytes, since no text encodes to them. The title ends in the
                    // lead byte 0x82 right before the line end, and 0x7F is no valid second byte
                    // after 0x81.
                    bytes = QByteArray("bad \x82\r\nlead \x81\x7F byte \xA0\xFD\r\n");
                    break;
                case 4:
                    bytes = QByteArray();
                    break;
                case 5:
                    bytes = Sjis(QStringLiteral("題だけ"));
                    break;
                case 6:
                    // Quotes, a backslash, a tab, a control character and markup signs: the
                    // characters that JSON or HTML has to escape.
                    bytes = Sjis(QStringLiteral("\"引用\" と \\ と\ttab\r\n<&>\x01\r\n"));
                    break;
                case 7:
                    // The body's length changes with i, and no line end closes it: entry 7 repeats
                    // five characters 8 times, 40 in all.
                    bytes = Sjis(QStringLiteral("長い\r\n") +
                                 QStringLiteral("あいうえお").repeated(i % 50 + 1));
                    break;
                default:
                    bytes = Sjis(QStringLiteral("ｶﾀｶﾅ\r\n\r\n中に空行\r\n\r\n\r\n"));
                    break;
            }
            ASSERT_TRUE(cli_test::WriteAll(DiaryFile(name), bytes));
        }
        ASSERT_TRUE(cli_test::WriteAll(DiaryFile(QStringLiteral("memo.drf")),
                                       Sjis(QStringLiteral("名前の違う日記\r\n本文\r\n"))));
        // A folder under an entry's name reads as a file that cannot be read.
        ASSERT_TRUE(QDir(Diary()).mkdir(QStringLiteral("20030601000000.drf")));
    }
};

TEST_F(StreamTest, ExportsMatchTheWholeDiaryBuiltAtOnceForEveryBlockAndWindow) {
    // The count of writes checked below leans on this size: just over 700 names in blocks of 64
    // make 11 blocks, so one write a block is already more than 10.
    MakeDiary(700);
    const EntryStore store(Diary());
    const QStringList names = store.ReadListing();
    ASSERT_GT(names.size(), 700);
    const QString pageTitle = QStringLiteral("日記帳 \"x\"");
    // The layouts run from one entry at a time on one thread to more threads than the window has
    // places, where blocks may finish out of order and must still be written in order. Empty
    // braces take the defaults of StreamOptions.
    const StreamOptions layouts[] = {
        {.blockSize = 1, .threads = 1, .window = 1},
        {.blockSize = 1, .threads = 4, .window = 1},
        {.blockSize = 7, .threads = 3, .window = 2},
        {.blockSize = 64, .threads = 8, .window = 3},
        {},
    };
    for (const ExportFormat format :
         {ExportFormat::Markdown, ExportFormat::Text, ExportFormat::Json, ExportFormat::Web}) {
        const QByteArray whole = WholeExport(format, store, pageTitle, names);
        for (const StreamOptions& layout : layouts) {
            QByteArray streamed;
            int writes = 0;
            std::vector<TooLargeEntry> tooLarge;
            StreamExport(
                format, store, pageTitle, names, tooLarge,
                [&](QByteArrayView bytes) {
                    // Appending copies the piece. A QByteArrayView owns no bytes, so the view
                    // itself must not be kept after the call.
                    streamed += bytes;
                    ++writes;
                    return true;
                },
                layout);
            const std::string what = "format " + std::to_string(int(format)) + ", blocks of " +
                                     std::to_string(layout.blockSize);
            EXPECT_TRUE(tooLarge.empty()) << what;
            EXPECT_EQ(streamed, whole) << what;
            // Written in pieces, not held whole.
            EXPECT_GT(writes, 10) << what;
        }
    }
}

// jrnl's files and RedNotebook's months come out oldest first, the same
// for every block and window, and in pieces as they are read.
TEST_F(StreamTest, PeerExportsAreTheSameForEveryBlockAndWindow) {
    MakeDiary(700);
    const EntryStore store(Diary());
    const QStringList names = store.ReadListing();
    const StreamOptions layouts[] = {
        {.blockSize = 1, .threads = 1, .window = 1},
        {.blockSize = 7, .threads = 3, .window = 2},
        {.blockSize = 64, .threads = 8, .window = 3},
        {},
    };
    for (const JrnlFormat format : {JrnlFormat::Journal, JrnlFormat::Json}) {
        // There is no whole-diary builder for these formats, so the first layout's output and
        // remarks become the reference for the others. An empty first means that no reference has
        // been taken yet.
        QByteArray first;
        QString firstRemarks;
        for (const StreamOptions& layout : layouts) {
            QByteArray streamed;
            int writes = 0;
            std::vector<TooLargeEntry> tooLarge;
            // Fresh for each run, as the remarks of two layouts in one object could not be
            // compared.
            ExportRemarks remarks;
            StreamJrnlExport(
                format, store, names, tooLarge, remarks,
                [&](QByteArrayView bytes) {
                    streamed += bytes;
                    ++writes;
                    return true;
                },
                layout);
            const std::string what = "format " + std::to_string(int(format)) + ", blocks of " +
                                     std::to_string(layout.blockSize);
            EXPECT_TRUE(tooLarge.empty()) << what;
            EXPECT_GT(writes, 10) << what;
            if (first.isEmpty()) {
                first = streamed;
                firstRemarks = remarks.Text({});
                continue;
            }
            EXPECT_EQ(streamed, first) << what;
            EXPECT_EQ(remarks.Text({}), firstRemarks) << what;
        }
        // Oldest first; the name of another form is left out and named.
        const QByteArray oldest = format == JrnlFormat::Journal ? "[2003-01-01 12:00:00 AM] "
                                                                : "\"date\": \"2003-01-01\"";
        // Entry 0 is at midnight, which a 12-hour clock writes as 12:00:00 AM. March begins with
        // entry 600, as 1 + 600 / 300 is 3.
        EXPECT_LT(first.indexOf(oldest), first.indexOf("2003-03-")) << int(format);
        EXPECT_TRUE(firstRemarks.contains(QStringLiteral("memo.drf"))) << int(format);
    }
    std::map<QString, QByteArray> firstMonths;
    for (const StreamOptions& layout : layouts) {
        // Each layout writes into a folder of its own, such as rednotebook-7-2, so no run meets
        // the month files of the one before.
        const QString folder =
            Work() + QStringLiteral("/rednotebook-%1-%2").arg(layout.blockSize).arg(layout.window);
        std::vector<TooLargeEntry> tooLarge;
        const RedNotebookExport result =
            WriteRedNotebookExport(store, names, QFile::encodeName(folder), tooLarge, layout);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        // Entries 0 to 299 fall in January, 300 to 599 in February and 600 to 699 in March.
        // Neither memo.drf, which has no date, nor the unreadable name in June may add a month.
        EXPECT_EQ(result.written.size(), 3);
        std::map<QString, QByteArray> months;
        for (const QString& month : result.written) {
            months[month] = cli_test::ReadAll(folder + u'/' + month);
        }
        if (firstMonths.empty()) {
            firstMonths = months;
        }
        EXPECT_EQ(months, firstMonths) << layout.blockSize;
    }
}

TEST_F(StreamTest, CommandOutputsMatchTheWholeDiary) {
    MakeDiary(450);
    const EntryStore store(Diary());
    const QStringList names = store.ReadListing();
    // The name that cannot be read must not turn the exit code into a failure. Each comparison
    // below takes io_.out to hold the output of the latest Run alone.
    EXPECT_EQ(Run({"list"}), kExitOk) << Err().toStdString();
    EXPECT_EQ(io_.out, WholeList(store, names, false));
    EXPECT_EQ(Run({"list", "--json"}), kExitOk) << Err().toStdString();
    EXPECT_EQ(io_.out, WholeList(store, names, true));

    const QString target = Work() + QStringLiteral("/out");
    const struct {
        const char* format;
        ExportFormat built;
    } formats[] = {{"markdown", ExportFormat::Markdown},
                   {"text", ExportFormat::Text},
                   {"json", ExportFormat::Json},
                   {"web", ExportFormat::Web}};
    for (const auto& [format, built] : formats) {
        // The commands below pass no title, so this is the page title they must use by themselves.
        const QByteArray whole = WholeExport(built, store, QStringLiteral("日記帳"), names);
        EXPECT_EQ(Run({"export", "--format", format}), kExitOk) << Err().toStdString();
        EXPECT_EQ(io_.out, whole) << format;
        // The relative name must resolve against Work(), where target points. From the second
        // format on, the file is already there and has to be replaced in full.
        EXPECT_EQ(Run({"export", "--format", format, "-o", "out"}), kExitOk) << Err().toStdString();
        EXPECT_EQ(cli_test::ReadAll(target), whole) << format;
    }
}

TEST_F(StreamTest, AnEmptyOrFilteredListStaysAsItWas) {
    // Runs before MakeDiary, while the diary has no entries yet.
    EXPECT_EQ(Run({"list", "--json"}), kExitOk);
    EXPECT_EQ(io_.out, QByteArray("[\n]\n"));
    MakeDiary(40);
    const EntryStore store(Diary());
    QStringList january;
    for (const QString& name : store.ReadListing()) {
        // All 40 numbered entries lie in January, up to day 4, so the filter has to drop just
        // memo.drf and the name in June.
        if (name.startsWith(QStringLiteral("200301"))) {
            january.append(name);
        }
    }
    ASSERT_FALSE(january.isEmpty());
    EXPECT_EQ(Run({"list", "--json", "--from", "2003-01", "--to", "2003-01"}), kExitOk);
    EXPECT_EQ(io_.out, WholeList(store, january, true));
    // With nothing to show, the plain list writes no bytes at all, whereas the JSON list still
    // writes its brackets.
    EXPECT_EQ(Run({"list", "--from", "2004"}), kExitOk);
    EXPECT_EQ(io_.out, QByteArray());
}

// A file that grew past the limit after the export looked at the files'
// states is found by the read itself: a file export then writes nothing,
// and every such entry is named.
TEST_F(StreamTest, AnEntryFoundTooLargeByTheReadStopsTheStream) {
    MakeDiary(100);
    const EntryStore store(Diary());
    QStringList names = store.ReadListing();
    // MakeDiary gives the first day only the hours 00 to 11, so this name is free. It sorts
    // between entries 11 and 12, and newest first 88 of the numbered entries come before it.
    const QString big = QStringLiteral("20030101121212.drf");
    ASSERT_TRUE(cli_test::WriteAll(DiaryFile(big), QByteArray(kEntrySizeLimit + 10, 'a')));
    names.append(big);
    // The export takes names in the order given, so the added one has to be moved to its place by
    // date.
    names.sort();
    std::vector<TooLargeEntry> tooLarge;
    QByteArray streamed;
    StreamExport(ExportFormat::Text, store, {}, names, tooLarge, [&](QByteArrayView bytes) {
        streamed += bytes;
        return true;
    });
    // Must stop the test on failure, since front() on an empty vector is undefined.
    ASSERT_EQ(tooLarge.size(), 1U);
    EXPECT_EQ(tooLarge.front().name, big);
    // Nothing from the block of that entry on.
    EXPECT_LT(streamed.size(), WholeExport(ExportFormat::Text, store, {}, names).size());
}

}  // namespace
