#include "jobs/Mp3Files.h"

#include <algorithm>

#include "platform/Text.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Mp3FilesInFolder(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // Links to folders are not followed, so a link back up the tree cannot loop.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsMp3FileName(it->path().filename().string()))
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

bool IsMp3FileName(std::string_view fileName) {
    constexpr std::string_view kExtension = ".mp3";
    return fileName.size() > kExtension.size() &&
           EqualsIgnoreAsciiCase(fileName.substr(fileName.size() - kExtension.size()), kExtension);
}

std::vector<std::string> CollectMp3Files(const std::vector<fs::path>& dropped) {
    std::vector<std::string> files;
    for (const fs::path& path : dropped) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status)) {
            const auto inside = Mp3FilesInFolder(path);
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(status) && IsMp3FileName(path.filename().string())) {
            files.push_back(path.string());
        }
    }
    return files;
}

}  // namespace sleevit
