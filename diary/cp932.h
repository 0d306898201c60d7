#pragma once

#include <QByteArray>
#include <QString>

// CP932 (Windows-31J) through iconv.
struct Cp932Encoded {
    QByteArray bytes;
    QString unencodable;  // each character CP932 cannot hold, once, in order of appearance
    bool ok() const { return unencodable.isEmpty(); }
};

// Characters CP932 cannot hold are left out of bytes and listed.
Cp932Encoded EncodeCp932(const QString& text);
// Same, but each such character becomes an HTML numeric character reference.
QByteArray EncodeCp932WithReferences(const QString& text);
// Invalid byte sequences become U+FFFD; decoding goes on after them.
QString DecodeCp932(const QByteArray& bytes);
