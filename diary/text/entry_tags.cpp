/*
 * Finds tags in text: a mark at the start or after a break, followed by a run of characters that
 * are not breaks. ForEachTagWord is the one scanner, and the other functions collect, compare or
 * check the words it hands out. FoldTag gives the form in which tags are compared, so the folded
 * tags from SplitTagSearch or TagArgument can be matched by CarriesTags against an entry's words.
 */
#include "diary/text/entry_tags.h"

#include <QChar>
#include <QSet>

namespace {

bool IsMark(char32_t c) {
    return c == U'#' || c == U'＃' || c == U'@' || c == U'＠';
}

// What ends a tag word and may stand before a mark: white space, line ends
// and other controls, and punctuation but the connectors ("_", "‿").
bool IsBreak(char32_t c) {
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Punctuation_Connector) {
        return false;
    }
    // The marks are punctuation and so breaks themselves: a second mark ends a word.
    return QChar::isSpace(c) || QChar::isPunct(c) || category == QChar::Other_Control;
}

// The code point at i of text and the code units it takes.
char32_t CodePointAt(QStringView text, qsizetype i, qsizetype* units) {
    // i must lie inside text. A lone surrogate is returned as it is, with one unit, so a scan
    // moves on at every step.
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

// Calls take(word) for each tag word of text, in order.
template <typename Take>
void ForEachTagWord(QStringView text, const Take& take) {
    bool afterBreak = true;  // the start of the text counts as one
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype units = 1;
        const char32_t c = CodePointAt(text, i, &units);
        // A mark inside a word starts no tag: "a#b" has none.
        if (!IsMark(c) || !afterBreak) {
            afterBreak = IsBreak(c);
            i += units;
            continue;
        }
        const qsizetype from = i + units;
        qsizetype to = from;
        while (to < text.size()) {
            qsizetype wordUnits = 1;
            if (IsBreak(CodePointAt(text, to, &wordUnits))) {
                break;
            }
            to += wordUnits;
        }
        // "##a" gives "a", since the first mark has an empty word and counts as a break for the
        // second. "#a#b" gives only "a", since its second mark follows a word character.
        if (to > from) {
            take(text.sliced(from, to - from));
            // What follows the word stands after a word character.
            afterBreak = false;
        } else {
            afterBreak = true;  // the mark itself is punctuation
        }
        i = to;
    }
}

bool IsQuote(QChar c) {
    return c == u'"' || c == u'“' || c == u'”' || c == u'＂';
}

// The tag a word of a search text is whole: one mark and one tag word.
QString WholeTag(QStringView word) {
    if (word.isEmpty()) {
        return {};
    }
    qsizetype markUnits = 1;
    if (!IsMark(CodePointAt(word, 0, &markUnits))) {
        return {};
    }
    const QStringList words = TagWords(word);
    // The one tag word must fill all that follows the mark. "#a,b" yields "a", one unit where
    // three are needed, and so is no whole tag.
    if (words.size() != 1 || words.front().size() != word.size() - markUnits) {
        return {};
    }
    return FoldTag(words.front());
}

}  // namespace

QStringList TagWords(QStringView text) {
    QStringList words;
    ForEachTagWord(text, [&words](QStringView word) { words.append(word.toString()); });
    return words;
}

QString FoldTag(QStringView word) {
    // Compatibility normalization makes full-width and half-width forms equal, and case folding
    // the letter cases: "ＡＢＣ" becomes "abc".
    return word.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QStringList EntryTags(QStringView text) {
    QStringList tags;
    ForEachTagWord(text, [&tags](QStringView word) {
        const QString tag = FoldTag(word);
        // Compared after folding, so "#Cat #cat" gives one tag, at its first place.
        if (!tags.contains(tag)) {
            tags.append(tag);
        }
    });
    return tags;
}

bool CarriesTags(QStringView text, const QStringList& folded) {
    if (folded.isEmpty()) {
        return true;
    }
    // The tags must come already folded. Duplicates fall together in the set, and whatever is left
    // at the end was not found.
    QSet<QString> missing(folded.cbegin(), folded.cend());
    ForEachTagWord(text, [&missing](QStringView word) {
        // Once all are found the scan still runs on, but without the cost of folding.
        if (!missing.isEmpty()) {
            missing.remove(FoldTag(word));
        }
    });
    return missing.isEmpty();
}

TagSearch SplitTagSearch(const QString& text) {
    TagSearch split;
    QStringList kept;
    bool changed = false;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text.at(i).isSpace()) {
            ++i;
        }
        qsizetype end = i;
        while (end < text.size() && !text.at(end).isSpace()) {
            ++end;
        }
        // Only white space was left.
        if (end == i) {
            break;
        }
        const QStringView word = QStringView(text).sliced(i, end - i);
        i = end;
        if (const QString tag = WholeTag(word); !tag.isEmpty()) {
            if (!split.tags.contains(tag)) {
                split.tags.append(tag);
            }
            changed = true;
            continue;
        }
        // Quotes around a whole tag make it plain text to search for: "#cat" in quotes is kept as
        // #cat, without them. The size check leaves at least one character between the quotes.
        if (word.size() > 2 && IsQuote(word.front()) && IsQuote(word.back()) &&
            !WholeTag(word.sliced(1, word.size() - 2)).isEmpty()) {
            kept.append(word.sliced(1, word.size() - 2).toString());
            changed = true;
            continue;
        }
        kept.append(word.toString());
    }
    // Untouched text keeps its own spacing; otherwise the kept words are joined by single spaces,
    // so "a  #cat b" gives the tag "cat" and the text "a b".
    split.text = changed ? kept.join(u' ') : text;
    return split;
}

QString TagArgument(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    qsizetype markUnits = 1;
    if (IsMark(CodePointAt(trimmed, 0, &markUnits))) {
        return WholeTag(trimmed);
    }
    // The mark is optional, so "cat" and "#cat" give the same tag. "cat dog" gives nothing, as its
    // tag word ends at the space.
    return WholeTag(QString(u'#') + trimmed.toString());
}
