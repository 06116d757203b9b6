/*
 * Picks files by a wildcard pattern combined with a JPEG name test, once for a path walked by a
 * directory iterator and once for a folder that is already open. Both ways go through
 * IsJpegMatching, so listing and deleting judge a name alike. Deletion works relative to the
 * folder's descriptor and builds no path.
 */
#include "embed/JpegFiles.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/ImagePreparation.h"
#include "platform/FileDescriptor.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// Hidden files are dot files here, so a leading dot must match "*" as any other character.
bool IsJpegMatching(const std::string& pattern, const std::string& name) {
    // With FNM_NOESCAPE a backslash in the pattern is an ordinary character.
    return fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0 && IsJpegFileName(name);
}

}  // namespace

std::vector<std::string> ListJpegFiles(const fs::path& mask) {
    const std::string pattern = mask.filename().string();
    // A bare "*.jpg" has no parent path and means the current folder.
    const fs::path folder = mask.has_parent_path() ? mask.parent_path() : fs::path(".");
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code ignored;
        // A failed type check counts as "no folder", so a dangling link is still listed.
        if (IsJpegMatching(pattern, name) && !it->is_directory(ignored)) names.push_back(std::move(name));
    }
    return names;
}

void DeleteJpegFiles(int folder, std::string_view pattern) {
    if (folder < 0) return;
    const std::string mask(pattern);
    for (const std::string& name : NamesInFolder(folder)) {
        struct stat info {};
        if (IsJpegMatching(mask, name) && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
}

void EmptyTempFolder(int folder) { DeleteJpegFiles(folder, "*.*"); }

}  // namespace sleevit
