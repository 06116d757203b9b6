#include "embed/TempFolder.h"

#include <fnmatch.h>

#include "embed/ImagePreparation.h"

namespace sleevit {
namespace fs = std::filesystem;

void DeleteJpegFiles(const fs::path& mask) {
    const std::string pattern = mask.filename().string();
    const fs::path folder = mask.has_parent_path() ? mask.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Hidden files are dot files here, so a leading dot must match "*" as any other character.
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) != 0 || !IsJpegFileName(name))
            continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::regular) fs::remove(it->path(), ignored);
    }
}

void EmptyTempFolder(const fs::path& tempFolder) { DeleteJpegFiles(tempFolder / "*.*"); }

}  // namespace sleevit
