#pragma once

#include <QString>

// The store's CR LF line ends, and any lone CR or LF, as the single line
// breaks of text shown or handed on outside the file.
inline QString ToLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
