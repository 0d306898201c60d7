#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Tags: a word marked "#", "＃", "@" or "＠" in an entry's title or body. The
// mark stands at the start of the text or after white space or punctuation
// (so the "@" of an e-mail address marks nothing), and the word runs up to
// the next white space or punctuation ("_" belongs to the word):
// "＃散歩今日は晴れ。" is the one tag 散歩今日は晴れ. The text stays as written;
// tags are compared in their folded form.

// The tag words of text as written, without their marks, every one in order
// of appearance.
QStringList TagWords(QStringView text);

// A tag word in the form tags are compared in, the search's own form: NFKC
// (full-width Latin letters and digits as the usual ones, half-width kana as
// full-width ones), then case folded.
QString FoldTag(QStringView word);

// The tags of text, folded, each once, in order of first appearance.
QStringList EntryTags(QStringView text);

// Whether text carries every one of the folded tags.
bool CarriesTags(QStringView text, const QStringList& folded);

// A search text with its tags taken out.
struct TagSearch {
    QString text;      // what is left to look for in the entries' texts
    QStringList tags;  // folded, each once: the entries must carry them all
};
// Each word of text (between white space) that is one mark and one tag word
// whole is a tag; such a word in double quotes ("#散歩") is text to look for,
// without the quotes. A text that holds neither comes back exactly as given.
TagSearch SplitTagSearch(const QString& text);

// The folded tag a command line or a window names: "散歩", "#散歩" and
// "＃散歩" all name 散歩. Empty when the text is no tag word.
QString TagArgument(QStringView text);
