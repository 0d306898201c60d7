#include "cli/command_line.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "cli/arguments.h"
#include "cli/cli_context.h"
#include "cli/crypto_commands.h"
#include "cli/encrypted_read.h"
#include "cli/terminal.h"
#include "cli/usage.h"
#include "diary/settings/settings_store.h"
#include "diary/store/entry_store.h"

namespace {

using Command = std::function<int(CliContext&, const CommandArgs&)>;

const std::map<QByteArray, Command>& Commands() {
    static const std::map<QByteArray, Command> commands = {
        {"list", RunList},           {"show", RunShow},           {"new", RunNew},
        {"search", RunSearch},       {"export", RunExport},       {"import", RunImport},
        {"stats", RunStats},         {"tags", RunTags},           {"history", RunHistory},
        {"restore", RunRestore},     {"delete", RunDelete},       {"edit", RunEdit},
        {"onthisday", RunOnThisDay}, {"conflicts", RunConflicts}, {"resolve", RunResolve},
        {"encrypt", RunEncrypt},     {"decrypt", RunDecrypt},     {"key", RunKey},
        {"attach", RunAttach},
    };
    return commands;
}

int RunCommand(const std::vector<QByteArray>& args, Terminal& io, const CommandLineSetup& setup);

// Has to cover the options RunCommands picks out itself: one missing here would not count as a
// command when it stands first.
bool IsOurOption(QByteArrayView arg) {
    return arg == "--help" || arg == "-h" || arg == "--version" || arg == "--diary" ||
           arg.startsWith("--diary=");
}

}  // namespace

// Returns the usage status itself, so that a command can report and leave in one return statement.
int UsageError(CliContext& context, const QString& what, const char* command) {
    context.io.Error(QStringLiteral("penlark %1: %2。").arg(QString::fromLatin1(command), what));
    context.io.Error(QStringLiteral("使い方は penlark --help で表示されます。"));
    return kExitUsage;
}

bool CommandLineWanted(int argc, char** argv) {
    int next = 1;
    // --diary alone names the folder the windows open.
    if (next < argc && QByteArrayView(argv[next]) == "--diary") {
        next += 2;
    } else if (next < argc && QByteArrayView(argv[next]).startsWith("--diary=")) {
        next += 1;
    }
    if (next >= argc) {
        return next > argc;  // "--diary" without its folder is the command line's to refuse
    }
    const QByteArrayView first(argv[next]);
    return !first.startsWith('-') || IsOurOption(first);
}

int RunCommandLine(int argc, char** argv) {
    // Before anything opens a file that could take a closed descriptor's place.
    ProcessTerminal::HoldStandardDescriptors();
    QCoreApplication app(argc, argv);  // also takes the locale from the environment
    QCoreApplication::setApplicationName(QStringLiteral("penlark"));
    ProcessTerminal io;
    CommandLineSetup setup;
    setup.programFolder = QCoreApplication::applicationDirPath();
    setup.settingsPath = SettingsStore::DefaultPath();
    setup.installKind = ThisInstallKind();
    setup.homeFolder = QDir::homePath();
    // The working folder as the file system names it, reached through a
    // descriptor when Qt could not carry its name.
    setup.workingFolder = QDir::currentPath();
    if (const std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
        here) {
        setup.workingFolder = PathArgument(QByteArray(here.get()), QDir::rootPath());
    }
    return RunCommands(std::vector<QByteArray>(argv + 1, argv + argc), io, setup);
}

int RunCommands(const std::vector<QByteArray>& args, Terminal& io, const CommandLineSetup& setup) {
    io.StartOutput();
    const int status = RunCommand(args, io, setup);
    // Whatever the command wrote must have got there: a reader that went
    // away ends it quietly, any other failure is told.
    io.FinishOutput();
    if (io.Output() == OutputState::Failed) {
        io.Error(OutputFailedText(io.OutputError()));
        return status == kExitUsage ? status : kExitFailed;
    }
    return status;
}

namespace {

int RunCommand(const std::vector<QByteArray>& args, Terminal& io, const CommandLineSetup& setup) {
    // The options of every command, wherever they stand before "--".
    std::vector<QByteArray> rest;
    QByteArray diary;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            help = true;
        } else if (!optionsEnded && arg == "--version") {
            version = true;
        } else if (!optionsEnded && arg.startsWith("--diary=")) {
            diary = arg.mid(8);
        } else if (!optionsEnded && arg == "--diary") {
            if (i + 1 >= args.size()) {
                io.Error(QStringLiteral("penlark: --diary の後に日記フォルダーを書いてください。"));
                return kExitUsage;
            }
            diary = args[++i];
        } else {
            optionsEnded = optionsEnded || arg == "--";
            rest.push_back(arg);
        }
    }
    if (help || (!rest.empty() && rest.front() == "help")) {
        io.WriteOut(io.Codec().Encode(UsageText()));
        return kExitOk;
    }
    if (version) {
        io.Print(VersionText());
        return kExitOk;
    }
    if (rest.empty()) {
        io.Error(QStringLiteral(
            "penlark: コマンドを書いてください。使い方は penlark --help で表示されます。"));
        return kExitUsage;
    }
    const auto command = Commands().find(rest.front());
    if (command == Commands().end()) {
        io.Error(QStringLiteral(
                     "penlark: 知らないコマンドです: %1。使い方は penlark --help で表示されます。")
                     .arg(io.Codec().Shown(rest.front())));
        return kExitUsage;
    }

    QString folder;
    if (diary.isEmpty()) {
        const DiaryLocation location = DefaultDiaryLocation(setup.installKind, setup.programFolder,
                                                            setup.settingsPath, setup.homeFolder);
        if (location.folder.isEmpty()) {
            io.Error(location.error);
            return kExitFailed;
        }
        folder = location.folder;
    } else {
        folder = PathArgument(diary, setup.workingFolder);
    }
    if (!QFileInfo(folder).isDir()) {
        io.Error(QStringLiteral("日記フォルダーが見つかりません: %1")
                     .arg(diary.isEmpty() ? folder : io.Codec().Shown(diary)));
        return kExitFailed;
    }
    EntryStore store(folder);
    // Only the commands that make entry files look whether the diary's new
    // entries are to be sealed: the look may read the whole folder.
    const bool makesEntries = rest.front() == "new" || rest.front() == "import" ||
                              rest.front() == "restore" || rest.front() == "resolve";
    if (const QString refusal = makesEntries ? SealNewEntriesOfEncryptedDiary(store) : QString();
        !refusal.isEmpty()) {
        io.Error(refusal);
        return kExitFailed;
    }
    // The settings file never lands in the diary folder, whichever folder that is.
    SettingsStore settings(setup.settingsPath, store.Folder());
    // The history takes its computer id and retention from the settings
    // the first time a change keeps a version.
    store.History().UseSettings(&settings);
    CliContext context{store, settings, io, setup.workingFolder};
    CommandArgs commandArgs(rest.begin() + 1, rest.end());
    if (const int status = UnlockEncryptedDiary(context, rest.front(), commandArgs); status >= 0) {
        return status;
    }
    return command->second(context, commandArgs);
}

}  // namespace
