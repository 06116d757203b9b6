#include "embed/TempFolder.h"

#include <fnmatch.h>

#include <functional>

#include "imaging/ImagePreparation.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// Calls `visit` for every directory entry matching the mask whose name is a JPEG file name.
void ForEachJpegEntry(const fs::path& mask, const std::function<void(const fs::directory_entry&)>& visit) {
    const std::string pattern = mask.filename().string();
    const fs::path folder = mask.has_parent_path() ? mask.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Hidden files are dot files here, so a leading dot must match "*" as any other character.
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0 && IsJpegFileName(name))
            visit(*it);
    }
}

}  // namespace

std::vector<std::string> ListJpegFiles(const fs::path& mask) {
    std::vector<std::string> names;
    ForEachJpegEntry(mask, [&](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (!entry.is_directory(ignored)) names.push_back(entry.path().filename().string());
    });
    return names;
}

void DeleteJpegFiles(const fs::path& mask) {
    ForEachJpegEntry(mask, [](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (entry.symlink_status(ignored).type() == fs::file_type::regular) fs::remove(entry.path(), ignored);
    });
}

void EmptyTempFolder(const fs::path& tempFolder) { DeleteJpegFiles(tempFolder / "*.*"); }

}  // namespace sleevit
