#include <QFile>

#include "cli/command_line.h"
#include "cli/picture_check.h"
#include "shell/windows_loader.h"

// The program itself links Qt Core and the command line only; the windows
// and the toolkit's desktop libraries are loaded when no command is given.
int main(int argc, char* argv[]) {
    if (CommandLineWanted(argc, argv)) {
        SetCliPictureCheck([](const QString& path) {
            return PictureReadableThroughModule(QFile::encodeName(path).constData());
        });
        return RunCommandLine(argc, argv);
    }
    return RunWindows(argc, argv);
}
