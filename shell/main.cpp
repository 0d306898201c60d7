#include "cli/command_line.h"
#include "shell/windows_loader.h"

// The program itself links Qt Core and the command line only; the windows
// and the toolkit's desktop libraries are loaded when no command is given.
int main(int argc, char* argv[]) {
    if (CommandLineWanted(argc, argv)) {
        return RunCommandLine(argc, argv);
    }
    return RunWindows(argc, argv);
}
