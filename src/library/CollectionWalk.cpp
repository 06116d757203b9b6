/*
 * Lists a collection's folders with their MP3 files and cover pictures in two passes. The first
 * walks each root and gathers names by spelling alone; the second sorts them, looks up which file
 * each leads to, and groups by parent folder those not met before. A stop request ends just the
 * first pass, so what was gathered is still sorted and grouped.
 */
#include "library/CollectionWalk.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "jobs/Mp3Files.h"
#include "platform/Text.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// A file's identity on its device: which file a name leads to.
using FileKey = std::pair<dev_t, ino_t>;

std::optional<FileKey> RegularFileKey(const fs::path& path) {
    // stat follows links, so a link to a file gets its target's key and counts as the same file. A
    // dangling link, or a folder named like an MP3 file, gives no key.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileKey{info.st_dev, info.st_ino};
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    // The size test comes first because the subtraction would wrap for a text shorter than the
    // ending.
    return text.size() >= end.size() && EqualsIgnoreAsciiCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

bool IsCoverImageName(std::string_view fileName) {
    std::string_view stem;
    for (const std::string_view extension : {".jpg", ".jpeg", ".png"})
        if (EndsWithIgnoringCase(fileName, extension))
            stem = fileName.substr(0, fileName.size() - extension.size());
    // Empty both for a name without a picture extension and for a bare ".jpg".
    if (stem.empty()) return false;
    for (const std::string_view name : {"cover", "folder", "front", "album"})
        if (EqualsIgnoreAsciiCase(stem, name)) return true;
    constexpr std::string_view kAlbumArt = "albumart";
    // Only this name may be a mere beginning: "AlbumArt_Large.jpg" passes, "folder2.jpg" does not.
    return stem.size() >= kAlbumArt.size() &&
           EqualsIgnoreAsciiCase(stem.substr(0, kAlbumArt.size()), kAlbumArt);
}

std::vector<CollectionFolder> WalkCollection(const std::vector<fs::path>& folders, std::stop_token stop) {
    std::vector<fs::path> names;
    for (const fs::path& root : folders) {
        std::error_code error;
        // Links to folders are not followed (the folder named itself may be one).
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
        // An error ends the walk of this root alone; the next root starts with a fresh error code.
        for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            if (stop.stop_requested()) break;
            const std::string name = it->path().filename().string();
            if (IsMp3FileName(name) || IsCoverImageName(name)) names.push_back(it->path());
        }
    }
    // In path order, so that of several names of one file the same one is kept every time.
    std::sort(names.begin(), names.end());
    // The map's order makes the result sorted by path, and files arriving in sorted order keep
    // each list sorted.
    std::map<fs::path, CollectionFolder> found;
    std::set<FileKey> seen;
    for (const fs::path& file : names) {
        const auto key = RegularFileKey(file);
        // Tested before the folder's entry is made, so a folder holding nothing but further names
        // of files already listed does not appear.
        if (!key || !seen.insert(*key).second) continue;
        CollectionFolder& folder = found[file.parent_path()];
        folder.Folder = file.parent_path();
        (IsMp3FileName(file.filename().string()) ? folder.Mp3Files : folder.CoverImages).push_back(file);
    }
    std::vector<CollectionFolder> walked;
    walked.reserve(found.size());
    for (auto& [path, folder] : found) walked.push_back(std::move(folder));
    return walked;
}

}  // namespace sleevit
