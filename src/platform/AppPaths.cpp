#include "platform/AppPaths.h"

namespace sleevit {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

std::filesystem::path AppDir() {
    return ExecutablePath().parent_path();
}

}  // namespace sleevit
