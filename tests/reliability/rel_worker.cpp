// A stand-in for a second copy of the program, driven line by line over
// stdin by the reliability tests. It works on a diary folder and a settings
// file given on the command line and answers each command on stdout, every
// answer line with a single write() so that a kill never leaves half a line.
//
//   save TAG SEQ KIB             -> "saved NAME" | "failed ERROR"
//   burst TAG FIRST COUNT KIB    -> one save answer per save, then "done"
//   scan                         -> "listing N", N lines "NAME\tTITLE", "end"
//   has NAME                     -> "yes TITLE" | "no"   (after a fresh scan)
//   delete NAME                  -> "deleted" | "failed ERROR" (after a fresh scan)
//   set KEY VALUE                -> "set" | "failed"        (VALUE: the rest of the line)
//   setloop KEY COUNT VALUE      -> "done FAILURES"         (VALUE: the rest of the line)
//   get KEY                      -> "value VALUE" | "absent"
//   edits NAME TAG COUNT         -> COUNT times: the entry read for editing,
//                                   then saved with title TAG-N and body
//                                   "BASE" (the title it was read with):
//                                   "saved TAG-N BASE" | "refused TAG-N BASE"
//                                   | "failed ERROR"; then "done"
//   quit

#include <unistd.h>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "diary/settings/settings_store.h"
#include "diary/store/entry_edit.h"
#include "diary/store/entry_store.h"
#include "tests/reliability/save_content.h"

namespace {

void Answer(const QString& line) {
    QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, p, size_t(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            _exit(2);  // the parent has gone
        }
        p += n;
        left -= n;
    }
}

QString OneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

void Save(EntryStore& store, const rel::SaveId& id) {
    const WriteResult written = store.WriteEntry(rel::SaveTitle(id), rel::SaveBody(id));
    Answer(written.ok ? QStringLiteral("saved ") + written.fileName
                      : QStringLiteral("failed ") + OneLine(written.error));
}

// One editor's turn: read, then replace with what was read as the
// precondition.
void Edit(EntryStore& store, const QString& name, const QString& id) {
    const EditableEntry entry = ReadEntryForEdit(store, name);
    if (!entry.ok) {
        Answer(QStringLiteral("failed ") + OneLine(entry.error));
        return;
    }
    const EditSaveResult saved = SaveEditedEntry(store, entry, id, entry.title);
    if (saved.write.ok) {
        Answer(QStringLiteral("saved %1 %2").arg(id, entry.title));
    } else if (saved.changedOnDisk) {
        Answer(QStringLiteral("refused %1 %2").arg(id, entry.title));
    } else {
        Answer(QStringLiteral("failed ") + OneLine(saved.write.error));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIARY_FOLDER SETTINGS_FILE\n", argv[0]);
        return 2;
    }
    EntryStore store(QString::fromLocal8Bit(argv[1]));
    SettingsStore settings(QString::fromLocal8Bit(argv[2]));
    EntryList list;

    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QString line = QString::fromStdString(raw);
        const QStringList args = line.split(QLatin1Char(' '));
        const QString& command = args.value(0);
        if (command == QStringLiteral("save") && args.size() == 4) {
            Save(store, {args[1], args[2].toInt(), args[3].toInt()});
        } else if (command == QStringLiteral("burst") && args.size() == 5) {
            const int first = args[2].toInt();
            const int count = args[3].toInt();
            for (int seq = first; seq < first + count; ++seq) {
                Save(store, {args[1], seq, args[4].toInt()});
            }
            Answer(QStringLiteral("done"));
        } else if (command == QStringLiteral("scan")) {
            const int count = store.ScanEntries(list);
            Answer(QStringLiteral("listing %1").arg(count));
            for (int i = 0; i < count; ++i) {
                Answer(list.NameAt(i) + QLatin1Char('\t') + OneLine(list.TitleAt(i)));
            }
            Answer(QStringLiteral("end"));
        } else if (command == QStringLiteral("has") && args.size() == 2) {
            const int count = store.ScanEntries(list);
            QString answer = QStringLiteral("no");
            for (int i = 0; i < count; ++i) {
                if (list.NameAt(i) == args[1]) {
                    answer = QStringLiteral("yes ") + OneLine(list.TitleAt(i));
                }
            }
            Answer(answer);
        } else if (command == QStringLiteral("delete") && args.size() == 2) {
            const int count = store.ScanEntries(list);
            int index = -1;
            for (int i = 0; i < count; ++i) {
                if (list.NameAt(i) == args[1]) {
                    index = i;
                }
            }
            const DeleteResult result = store.DeleteEntry(list, index);
            Answer(result.ok ? QStringLiteral("deleted")
                             : QStringLiteral("failed ") + OneLine(result.error));
        } else if (command == QStringLiteral("set") && args.size() >= 3) {
            const QString value = line.section(QLatin1Char(' '), 2);
            Answer(settings.WriteSetting(args[1], value) ? QStringLiteral("set")
                                                         : QStringLiteral("failed"));
        } else if (command == QStringLiteral("setloop") && args.size() >= 4) {
            const QString value = line.section(QLatin1Char(' '), 3);
            int failures = 0;
            const int count = args[2].toInt();
            for (int i = 0; i < count; ++i) {
                if (!settings.WriteSetting(args[1], value)) {
                    ++failures;
                }
            }
            Answer(QStringLiteral("done %1").arg(failures));
        } else if (command == QStringLiteral("get") && args.size() == 2) {
            const QString absent = QStringLiteral("\x01absent");
            const QString value = settings.ReadSetting(args[1], absent);
            Answer(value == absent ? QStringLiteral("absent") : QStringLiteral("value ") + value);
        } else if (command == QStringLiteral("edits") && args.size() == 4) {
            const int count = args[3].toInt();
            for (int n = 0; n < count; ++n) {
                Edit(store, args[1], args[2] + QLatin1Char('-') + QString::number(n));
            }
            Answer(QStringLiteral("done"));
        } else if (command == QStringLiteral("quit")) {
            return 0;
        } else {
            Answer(QStringLiteral("unknown ") + line);
        }
    }
    return 0;
}
