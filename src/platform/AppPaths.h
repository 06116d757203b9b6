#pragma once
#include <filesystem>

namespace sleevit {

// The folder of the running executable (from /proc/self/exe).
std::filesystem::path AppDir();
// The running executable's own path.
std::filesystem::path ExecutablePath();

}  // namespace sleevit
