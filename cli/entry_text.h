#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class EntryStore;

// One entry as the command line shows and exports it.
struct EntryText {
    QString name;
    QString title;
    QStringList bodyLines;  // every line after the title
    // The body as it was typed: its lines joined by LF.
    QString Body() const { return bodyLines.join(u'\n'); }
};
EntryText ReadEntryText(const EntryStore& store, const QString& name);

// name, date ("2003-05-14") and time ("21:07:09") from the name (null for a
// name of another form), and title.
QJsonObject EntryJson(const QString& name, const QString& title);

// "2003/05/14 21:07  晴れ": a line of the list.
QString ListLine(const QString& name, const QString& title);
