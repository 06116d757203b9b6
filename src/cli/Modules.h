#pragma once
// The commands that need the HTTP and TLS stack (libcurl, OpenSSL, ...) run in modules that
// sleevit-cli loads only when such a command runs, so that every other command starts quickly.
#include <string>

namespace sleevit::cli {

// The entry `entryName` of the module file `moduleName`: beside the program in the build tree, in
// the library folder of an installed one. Nothing, with a message on stderr, when it cannot be
// loaded.
void* LoadModuleEntry(const std::string& moduleName, const std::string& entryName);

template <typename Entry>
Entry* LoadEntry(const std::string& moduleName, const std::string& entryName) {
    return reinterpret_cast<Entry*>(LoadModuleEntry(moduleName, entryName));
}

}  // namespace sleevit::cli
