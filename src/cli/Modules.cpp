#include "cli/Modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>

#include "platform/AppPaths.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit::cli {

void* LoadModuleEntry(const std::string& moduleName, const std::string& entryName) {
    namespace fs = std::filesystem;
    // Found from the program's folder, so that an installed tree works under any prefix.
    const fs::path beside = AppDir() / moduleName;
    const fs::path installed = AppDir() / SLEEVIT_MODULES_FROM_BIN / moduleName;
    const fs::path module = fs::exists(beside) || !fs::exists(installed) ? beside : installed;
    // Never closed: the process ends with the command.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = handle ? dlsym(handle, entryName.c_str()) : nullptr;
    if (!entry) {
        const char* why = dlerror();
        std::cerr << "sleevit-cli: "
                  << ReadablePath(Format(Msg::err_module, {module.string(), why ? why : "?"})) << '\n';
    }
    return entry;
}

}  // namespace sleevit::cli
