#pragma once
// The MP3 files a user hands over by dropping files and folders on the file list.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sleevit {

// True when the file name ends in ".mp3" in any case.
bool IsMp3FileName(std::string_view fileName);

// Each dropped MP3 file as it is, in the order given; each dropped folder as the MP3 files
// inside it and its subfolders, sorted by path. Other files, folders reached through a link and
// what cannot be read are left out. Paths are in the system code page.
std::vector<std::string> CollectMp3Files(const std::vector<std::filesystem::path>& dropped);

}  // namespace sleevit
