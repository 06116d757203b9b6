#pragma once
// The folders of a collection and what library work takes from each: its MP3 files and the cover
// pictures that stand beside them.
#include <filesystem>
#include <stop_token>
#include <string_view>
#include <vector>

namespace sleevit {

struct CollectionFolder {
    std::filesystem::path Folder;
    // Sorted by name.
    std::vector<std::filesystem::path> Mp3Files;
    // Files named cover, folder, front, album or albumart* with .jpg, .jpeg or .png, any case;
    // sorted by name.
    std::vector<std::filesystem::path> CoverImages;
};

// Whether a file of this name is an album's cover picture beside its files.
bool IsCoverImageName(std::string_view fileName);

// Every folder under the given ones (themselves included) that holds an MP3 file or a cover
// picture, sorted by path. Links to folders are not followed, so no folder is walked twice and a
// link back up the tree cannot loop; a file reached by several names (a link, a hard link, a folder
// given twice) is listed once, under the first. What cannot be read is left out. A stop request
// ends the walk early with what it found.
std::vector<CollectionFolder> WalkCollection(const std::vector<std::filesystem::path>& folders,
                                             std::stop_token stop = {});

}  // namespace sleevit
