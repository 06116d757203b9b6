#pragma once
// The MP3 files a user hands over by dropping files and folders on the file list.
#include <filesystem>
#include <functional>
#include <stop_token>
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

// Which named files a walk takes.
enum class NamedFiles {
    Mp3Only,  // as a drop: only files named .mp3
    Any,      // as the command line: every file named, whatever its name (a file manager hands
              // over audio files by their type)
};

// The same files handed over one by one, in the same order, as the walk finds them; a stop
// request ends the walk. The files inside folders are always the MP3 files.
void WalkMp3Files(const std::vector<std::filesystem::path>& dropped,
                  const std::function<void(std::string)>& onFile, std::stop_token stop = {},
                  NamedFiles named = NamedFiles::Mp3Only);

}  // namespace sleevit
