#pragma once
// The JPEG files of a folder: listed for the local picture browser, deleted from the temp folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sleevit {

// The names of the files matching `mask` (a path whose file name may hold the wildcards * and ?,
// matched case-insensitively) whose extension is ".jpg" or ".jpeg" in any case, hidden files
// included and folders left out, in the order the file system gives them. A folder that cannot be
// read gives what could be read, possibly nothing.
std::vector<std::string> ListJpegFiles(const std::filesystem::path& mask);

// Deletes every JPEG file of the folder open at `folder` whose name matches `pattern` (wildcards
// as above), read-only files included. Anything that is not a regular file stays (a link is not
// followed); a file that cannot be deleted is skipped silently. Nothing happens for -1.
void DeleteJpegFiles(int folder, std::string_view pattern);

// Deletes the JPEG files directly inside the temp folder open at `folder`; the folder itself stays.
void EmptyTempFolder(int folder);

}  // namespace sleevit
