#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Splits file bytes into lines. A line ends at CR LF, at a lone LF or at a
// lone CR; the line end is not part of the line. The end of the data also
// ends the last line. Empty data has no lines. "a\r\n" is one line, "a\r\nb"
// two, "a\r\n\r\n" two (the second empty), "a\r\rb" three.
// CP932 trail bytes are never CR or LF, so splitting the raw bytes is safe.
QList<QByteArrayView> SplitLines(QByteArrayView data);

// The first line of data, without its end.
QByteArrayView FirstLine(QByteArrayView data);

// Everything after the first line and its end.
QByteArrayView AfterFirstLine(QByteArrayView data);

// Every line of data, each followed by CR LF: the body text of an entry when
// data is what follows the title line.
QByteArray LinesWithCrLf(QByteArrayView data);
