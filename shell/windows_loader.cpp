#include "shell/windows_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/windows_module.h"

namespace {

// The module by its full path, from the program's own file: never searched
// for, so that no library path can put another in its place.
std::string WindowsModulePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return kWindowsModuleFile;  // dlopen then says it is not found
    }
    return (program.parent_path() / PENLARK_WINDOWS_FROM_PROGRAM / kWindowsModuleFile)
        .lexically_normal()
        .string();
}

}  // namespace

int RunWindows(int argc, char** argv) {
    // Loaded for the whole run and never closed: the toolkit's objects and
    // threads live in it until the process ends.
    const std::string path = WindowsModulePath();
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "penlark: 画面の部品を読み込めません（%s）。\n", dlerror());
        return 1;
    }
    // POSIX lets a symbol's address pass through void* to a function pointer.
    const auto windowsMain =
        reinterpret_cast<WindowsMainFunction>(dlsym(module, kWindowsMainSymbol));
    if (windowsMain == nullptr) {
        std::fprintf(stderr, "penlark: 画面の部品 %s に %s がありません。\n", path.c_str(),
                     kWindowsMainSymbol);
        return 1;
    }
    return windowsMain(&argc, argv);
}

bool PictureReadableThroughModule(const char* path) {
    static const PictureReadableFunction readable = [] {
        const std::string module = WindowsModulePath();
        void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
        return handle == nullptr ? PictureReadableFunction(nullptr)
                                 : reinterpret_cast<PictureReadableFunction>(
                                       dlsym(handle, kPictureReadableSymbol));
    }();
    return readable != nullptr && readable(path);
}
