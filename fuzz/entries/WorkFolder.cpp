/*
 * Creates one folder with a unique name under the system's temporary directory at the first
 * request, and writes fuzz inputs into files there. The folder is held by a function-local static,
 * so callers in one process share it, and a file written twice under one name keeps the later
 * input.
 */
#include "entries/WorkFolder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace sleevit::fuzz {
namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sleevit-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern holds the real folder name only after
        // this call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create the fuzz work folder");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& WorkFolder() {
    static const TemporaryFolder folder;
    return folder.Path();
}

std::filesystem::path WriteWorkFile(std::string_view name, FuzzInput input) {
    const std::filesystem::path path = WorkFolder() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    file.close();
    // Closing flushes the buffer, so this one check after it covers a failed open, write or flush.
    if (!file) throw std::runtime_error("cannot write " + path.string());
    return path;
}

}  // namespace sleevit::fuzz
