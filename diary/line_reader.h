#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Splits file bytes into lines. A line ends at CR LF, at a lone LF or at a
// lone CR; the line end is not part of the line. The end of the data also
// ends the last line. Empty data has no lines.
QList<QByteArrayView> SplitLines(QByteArrayView data);

// The first line of data, without its end.
QByteArrayView FirstLine(QByteArrayView data);
