#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <initializer_list>
#include <vector>

// One option a command takes: "--from" with a value, "--json" without.
struct OptionRule {
    const char* name;
    bool takesValue;
};

// A command's arguments once their options have been picked out. Values
// stay the bytes they were given as, so that a file name reaches the file
// system unchanged while a text is read in the locale's encoding.
class Arguments {
  public:
    // Options may stand anywhere before "--"; "--name=value" and "--name
    // value" are both taken. error() names the first thing not understood.
    Arguments(const std::vector<QByteArray>& args, std::initializer_list<OptionRule> rules);

    const QString& Error() const { return error_; }
    bool Has(const char* name) const { return given_.contains(QByteArray(name)); }
    QByteArray Value(const char* name) const { return values_.value(QByteArray(name)); }
    // Every value an option given more than once took, in order.
    QList<QByteArray> Values(const char* name) const { return allValues_.value(QByteArray(name)); }
    const std::vector<QByteArray>& Positional() const { return positional_; }

  private:
    QSet<QByteArray> given_;
    QHash<QByteArray, QByteArray> values_;
    QHash<QByteArray, QList<QByteArray>> allValues_;
    std::vector<QByteArray> positional_;
    QString error_;
};

// A file name as given on the command line, relative ones taken from
// folder, as the bytes the file system takes.
QByteArray PathBytes(const QByteArray& arg, const QString& folder);

// The same as a QString that opens that very file. Qt reads file names as
// UTF-8, so a path of other bytes (a name from another locale) could not be
// carried: such a file, or the folder of a file not yet there, is reached
// through a descriptor held open until the program ends (/proc/self/fd/N).
QString PathArgument(const QByteArray& arg, const QString& folder);
