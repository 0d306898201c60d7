// LoadOpenPgpBackend in the program and the windows' module: the OpenPGP
// module loaded by its full path, from the program's own file, as the
// windows' module is; never searched for, so that no library path can put
// another in its place.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "diary/crypto/openpgp_engine.h"

namespace {

std::string ModulePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return kOpenPgpModuleFile;  // dlopen then says it is not found
    }
    return (program.parent_path() / PENLARK_MODULES_FROM_PROGRAM / kOpenPgpModuleFile)
        .lexically_normal()
        .string();
}

const OpenPgpBackend* LoadModule() {
    // Loaded for the whole run and never closed: the contexts it makes are
    // its code.
    const std::string path = ModulePath();
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "penlark: 暗号の部品を読み込めません（%s）。\n", dlerror());
        return nullptr;
    }
    // POSIX lets a symbol's address pass through void* to a function pointer.
    const auto backendOf =
        reinterpret_cast<OpenPgpModuleFunction>(dlsym(module, kOpenPgpModuleSymbol));
    const OpenPgpBackend* backend = backendOf != nullptr ? backendOf() : nullptr;
    if (backend == nullptr || backend->version != kOpenPgpBackendVersion) {
        std::fprintf(stderr, "penlark: 暗号の部品 %s はこのプログラムのものではありません。\n",
                     path.c_str());
        return nullptr;
    }
    return backend;
}

}  // namespace

const OpenPgpBackend* LoadOpenPgpBackend() {
    // Once for the whole run, whichever thread asks first.
    static const OpenPgpBackend* const backend = LoadModule();
    return backend;
}
