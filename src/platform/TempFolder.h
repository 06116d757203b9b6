#pragma once
// A folder this process made for its temporary files, removed with them when the object goes.
//
// The folder and the folder it lies in are held open from the moment it is made, and every removal
// works relative to them: nothing is reached through a link, and a folder renamed or replaced on
// the way cannot turn a removal towards files that are not ours.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileDescriptor.h"

namespace sleevit {

class TempFolder {
public:
    // Makes the folder `name` for its user alone in the folder open at `parent`, whose path is
    // `parentPath`. Nothing, with the cause, when it cannot: EEXIST when the name is taken.
    static std::optional<TempFolder> MakeIn(int parent, const std::filesystem::path& parentPath,
                                            const std::string& name, std::error_code& cause);
    // Takes over the folder `name`, open at `folder`, that an earlier process made in `parent`:
    // it goes with the object.
    static TempFolder Adopt(int parent, const std::filesystem::path& parentPath, const std::string& name,
                            FileDescriptor folder);
    // A folder of a name nobody had, for its user alone, in $TMPDIR (else /tmp). Raises Exception
    // naming that folder and the cause.
    static TempFolder MakePrivate();

    // Removes every entry that is not a folder (a link goes, what it leads to stays), then the
    // folder. A folder someone put inside is left, and the temp folder with it.
    ~TempFolder();
    TempFolder(TempFolder&&) noexcept = default;
    TempFolder& operator=(TempFolder&&) = delete;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder, open for work relative to it.
    int Descriptor() const { return folder_.Get(); }

private:
    TempFolder() = default;

    FileDescriptor parent_;
    std::string name_;
    FileDescriptor folder_;
    std::filesystem::path path_;
};

// `name` inside the temp folder. Raises EFCreateError naming the file when there is no temp folder
// (an empty path), so that nothing lands in the current folder instead.
std::filesystem::path FileInTempFolder(const std::filesystem::path& folder, std::string_view name);

}  // namespace sleevit
