#include "cli/arguments.h"

#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <vector>

#include "cli/terminal.h"
#include "diary/files/unique_fd.h"

namespace {

// An option's name in a message, as the locale reads it.
QString Shown(const QByteArray& name) {
    return LocaleCodec().Shown(name);
}

// Whether the bytes come back the same from Qt's QString form of a file
// name (Qt reads every name as UTF-8, other bytes as U+FFFD).
bool CarriedByQString(const QByteArray& path) {
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

// "/proc/self/fd/N" for a descriptor kept open until the program ends: a
// path in plain ASCII to what the descriptor was opened on.
QString HeldPath(UniqueFd fd) {
    static std::vector<UniqueFd> held;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd.Get());
    held.push_back(std::move(fd));
    return path;
}

}  // namespace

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
        const qsizetype equals = arg.startsWith("--") ? arg.indexOf('=') : -1;
        const QByteArray name = equals < 0 ? arg : arg.left(equals);
        const OptionRule* rule = find(name);
        if (rule == nullptr) {
            if (error_.isEmpty()) {
                error_ = QStringLiteral("知らないオプションです: %1").arg(Shown(name));
            }
            continue;
        }
        given_.insert(name);
        if (!rule->takesValue) {
            if (equals >= 0 && error_.isEmpty()) {
                error_ = QStringLiteral("%1 は値をとりません").arg(Shown(name));
            }
            continue;
        }
        if (equals >= 0) {
            values_.insert(name, arg.mid(equals + 1));
            allValues_[name].append(values_.value(name));
        } else if (i + 1 < args.size()) {
            values_.insert(name, args[++i]);
            allValues_[name].append(values_.value(name));
        } else if (error_.isEmpty()) {
            error_ = QStringLiteral("%1 の後に値を書いてください").arg(Shown(name));
        }
    }
}

QByteArray PathBytes(const QByteArray& arg, const QString& folder) {
    if (arg.startsWith('/')) {
        return arg;
    }
    QByteArray path = QFile::encodeName(folder);
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path + arg;
}

QString PathArgument(const QByteArray& arg, const QString& folder) {
    const QByteArray path = PathBytes(arg, folder);
    if (CarriedByQString(path)) {
        return QDir::cleanPath(QFile::decodeName(path));
    }
    // The folder, when the name in it can be carried: the file need not be
    // there yet, and a link at the name stays a link. Else the file itself.
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf('/');
    const QByteArray name = trimmed.mid(slash + 1);
    if (CarriedByQString(name)) {
        const QByteArray folderPath = slash == 0 ? QByteArray("/") : trimmed.left(slash);
        UniqueFd folderFd(open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folderFd.Valid()) {
            return HeldPath(std::move(folderFd)) + u'/' + QFile::decodeName(name);
        }
    } else {
        UniqueFd whole(open(path.constData(), O_PATH | O_CLOEXEC));
        if (whole.Valid()) {
            return HeldPath(std::move(whole));
        }
    }
    // Nothing there to reach: the path as near as a QString comes.
    return QDir::cleanPath(QFile::decodeName(path));
}
