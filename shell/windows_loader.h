#pragma once

// Loads the windows' module and runs its main; gives the exit status. When
// the module cannot be loaded, says why on standard error (in Japanese) and
// gives 1.
int RunWindows(int argc, char** argv);

// The windows' module's image check (PenlarkPictureReadable), loaded on its
// first use; when the module cannot be loaded, every file counts as no
// readable image.
bool PictureReadableThroughModule(const char* path);
