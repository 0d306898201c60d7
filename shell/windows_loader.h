#pragma once

// Loads the windows' module and runs its main; gives the exit status. When
// the module cannot be loaded, says why on standard error (in Japanese) and
// gives 1.
int RunWindows(int argc, char** argv);
