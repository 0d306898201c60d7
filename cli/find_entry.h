#pragma once

#include <QString>
#include <QStringList>

// The entry of listing that text names: a file name, with or without
// ".drf", or the start of one given as a date and time; empty, with error
// set, when none or several are. shown is the text for a message.
QString FindEntry(const QStringList& listing, const QString& text, const QString& shown,
                  QString& error);
