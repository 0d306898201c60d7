#include "diary/facts/entry_facts.h"

#include <QString>
#include <limits>

#include "diary/text/character_count.h"
#include "diary/text/cp932.h"
#include "diary/text/entry_tags.h"

EntryFacts FactsOfText(QStringView text) {
    EntryFacts facts;
    // Line ends are white space: the title and the body count as one text.
    facts.characters =
        qint32(qMin<qsizetype>(CountCharacters(text), std::numeric_limits<qint32>::max()));
    facts.tags = EntryTags(text);
    return facts;
}

EntryFacts FactsOfFile(QByteArrayView bytes) {
    return FactsOfText(DecodeCp932(bytes));
}
