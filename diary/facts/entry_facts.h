#pragma once

#include <QByteArrayView>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

// What the statistics and the tags need of one entry's text.
struct EntryFacts {
    qint32 characters = 0;  // CountCharacters of title and body
    QStringList tags;       // EntryTags of title and body: folded, each once
    bool operator==(const EntryFacts&) const = default;
};

// The facts of an entry's whole text (title, line ends and body).
EntryFacts FactsOfText(QStringView text);
// The same for an entry file's CP932 bytes.
EntryFacts FactsOfFile(QByteArrayView bytes);
