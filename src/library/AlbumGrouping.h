#pragma once
// Which files make one album: files of one folder with the same album name (files without one
// form an album named after the folder); discs in sibling folders ("CD1", "Disc 2", ..., or the
// same album name and album artist with a disc number set) join into one; a compilation stays
// one album, never split by track artist.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "library/Album.h"
#include "library/CollectionWalk.h"

namespace sleevit {

// A folder of the collection with its files read (in the folder's order).
struct ReadFolder {
    CollectionFolder Folder;
    std::vector<TrackFile> Files;
};

// Whether a folder of this name holds one disc of an album: "CD1", "CD 2", "Disc 3", "disk_4",
// "Part 2", also followed by more words ("CD1 - Live").
bool IsDiscFolderName(std::string_view name);

// Whether an album artist stands for many artists ("Various Artists", "Various", "VA", any case).
bool IsVariousArtists(std::string_view artist);

// The albums of folders that share one parent folder (`parent`, when it holds files or pictures
// itself), in the folders' order. Their files are set, and their covers with the paths of the
// cover pictures beside the files (for discs joined into one album: those of every disc folder
// and of the parent); the covers' details, the states and findings are left to the caller.
std::vector<Album> GroupAlbums(const std::vector<ReadFolder>& siblings, const CollectionFolder* parent);

}  // namespace sleevit
