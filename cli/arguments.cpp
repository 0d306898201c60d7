/*
 * Sorts one command's raw arguments into options, values and positionals in a single pass over the
 * rules, and resolves file names. Parsing goes on after a mistake but keeps only the first
 * message, so a caller checks Error() before using the rest.
 */
#include "cli/arguments.h"

#include <QDir>
#include <QFile>

Arguments::Arguments(const std::vector<QByteArray>& args, std::initializer_list<OptionRule> rules) {
    auto find = [&rules](const QByteArray& name) -> const OptionRule* {
        for (const OptionRule& rule : rules) {
            if (name == rule.name) {
                return &rule;
            }
        }
        return nullptr;
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (optionsEnded || arg == "-" || !arg.startsWith('-')) {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only a "--" option is cut at "=": "--from=2003" is looked up as "--from", while "-o=x"
        // is looked up whole.
        const qsizetype equals = arg.startsWith("--") ? arg.indexOf('=') : -1;
        const QByteArray name = equals < 0 ? arg : arg.left(equals);
        const OptionRule* rule = find(name);
        if (rule == nullptr) {
            if (error_.isEmpty()) {
                error_ = QStringLiteral("知らないオプションです: %1").arg(QString::fromUtf8(name));
            }
            continue;
        }
        given_.insert(name);
        if (!rule->takesValue) {
            if (equals >= 0 && error_.isEmpty()) {
                error_ = QStringLiteral("%1 は値をとりません").arg(QString::fromUtf8(name));
            }
            continue;
        }
        if (equals >= 0) {
            values_.insert(name, arg.mid(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so "-o -" gives -o the value "-";
            // ++i keeps it from being read again. A repeated option replaces the earlier value.
            values_.insert(name, args[++i]);
        } else if (error_.isEmpty()) {
            error_ = QStringLiteral("%1 の後に値を書いてください").arg(QString::fromUtf8(name));
        }
    }
}

QString PathArgument(const QByteArray& arg, const QString& folder) {
    return QDir::cleanPath(QDir(folder).absoluteFilePath(QFile::decodeName(arg)));
}
