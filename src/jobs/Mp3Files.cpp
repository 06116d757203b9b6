#include "jobs/Mp3Files.h"

#include <algorithm>

#include "platform/Text.h"

namespace sleevit {
namespace fs = std::filesystem;

namespace {

// Hands over the MP3 files inside the folder and its subfolders sorted by path, as it goes: the
// entries of each folder in the order of their paths, a folder's name counting with the separator
// after it, so that a folder's files come where a sort of all paths puts them.
void WalkFolder(const fs::path& folder, const std::function<void(std::string)>& onFile,
                std::stop_token stop) {
    struct Entry {
        std::string Key;
        fs::path Path;
        bool Folder;
    };
    std::vector<Entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const std::string name = it->path().filename().string();
        // Links to folders are not followed, so a link back up the tree cannot loop.
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            entries.push_back({name + '/', it->path(), true});
        else if (it->is_regular_file(typeError) && IsMp3FileName(name))
            entries.push_back({name, it->path(), false});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Key < b.Key; });
    for (const Entry& entry : entries) {
        if (stop.stop_requested()) return;
        if (entry.Folder)
            WalkFolder(entry.Path, onFile, stop);
        else
            onFile(entry.Path.string());
    }
}

}  // namespace

bool IsMp3FileName(std::string_view fileName) {
    constexpr std::string_view kExtension = ".mp3";
    return fileName.size() > kExtension.size() &&
           EqualsIgnoreAsciiCase(fileName.substr(fileName.size() - kExtension.size()), kExtension);
}

std::vector<std::string> CollectMp3Files(const std::vector<fs::path>& dropped) {
    std::vector<std::string> files;
    WalkMp3Files(dropped, [&files](std::string file) { files.push_back(std::move(file)); });
    return files;
}

void WalkMp3Files(const std::vector<fs::path>& dropped, const std::function<void(std::string)>& onFile,
                  std::stop_token stop, NamedFiles named) {
    for (const fs::path& path : dropped) {
        if (stop.stop_requested()) return;
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status))
            WalkFolder(path, onFile, stop);
        else if (fs::is_regular_file(status) &&
                 (named == NamedFiles::Any || IsMp3FileName(path.filename().string())))
            onFile(path.string());
    }
}

}  // namespace sleevit
