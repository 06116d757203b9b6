#pragma once
// Cleaning the temp folder of the pictures the program put there.
#include <filesystem>

namespace sleevit {

// Deletes every file matching `mask` (a path whose file name may hold the wildcards * and ?,
// matched case-insensitively) whose extension is ".jpg" or ".jpeg" in any case, read-only and
// hidden files included. Folders, other files and anything that is not a regular file stay; a
// file that cannot be deleted is skipped silently.
void DeleteJpegFiles(const std::filesystem::path& mask);

// Deletes the JPEG files directly inside the folder; the folder itself stays.
void EmptyTempFolder(const std::filesystem::path& tempFolder);

}  // namespace sleevit
