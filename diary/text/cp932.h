#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// CP932 (Windows-31J) through glibc iconv. Note that iconv's table is not a
// perfect round trip for a few characters: U+301C 〜 and U+FF5E both write
// as 81 60, which reads back as U+FF5E (likewise U+2212 -> U+FF0D, U+00A5 ->
// "\"). Such characters count as storable.
struct Cp932Encoded {
    QByteArray bytes;
    QString unencodable;  // each character CP932 cannot hold, once, in order of appearance
    bool Ok() const { return unencodable.isEmpty(); }
};

// Characters CP932 cannot hold are left out of bytes and listed.
Cp932Encoded EncodeCp932(const QString& text);
// Same, but each such character becomes an HTML numeric character reference.
QByteArray EncodeCp932WithReferences(const QString& text);
// Invalid byte sequences become U+FFFD; decoding goes on after them.
QString DecodeCp932(QByteArrayView bytes);

// Length of the longest prefix of bytes that does not end inside a
// two-byte character: used to cut a bounded read on a character boundary.
qsizetype Cp932CompletePrefix(QByteArrayView bytes);
