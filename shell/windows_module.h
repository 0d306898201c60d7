#pragma once

// The windows live in a module of their own, loaded only when the program
// starts without a command, so that the command line starts with Qt Core
// alone. These are the names the program and the module share.

// The module's file, in the folder PENLARK_WINDOWS_FROM_PROGRAM (set by the
// build) relative to the folder that holds the program.
inline constexpr char kWindowsModuleFile[] = "libpenlark_windows.so";

// The module's one exported function: the windows' main, given main's
// arguments. argc is a pointer because the application object keeps a
// reference to it for the whole run.
inline constexpr char kWindowsMainSymbol[] = "PenlarkWindowsMain";
using WindowsMainFunction = int (*)(int* argc, char** argv);

// Its second: whether a file is an image Qt's image plugins read
// (shell/picture_reader.h), for the command line's attach, which links no
// Qt Gui of its own.
inline constexpr char kPictureReadableSymbol[] = "PenlarkPictureReadable";
using PictureReadableFunction = bool (*)(const char* path);
