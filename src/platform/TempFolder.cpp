/*
 * Makes folders for temporary files and removes them through open descriptors. MakeIn and
 * MakePrivate each create and open a folder, then hand it to Adopt, which fills the object whose
 * destructor empties and removes it. A failure before Adopt leaves no object, so no destructor
 * runs for that folder.
 */
#include "platform/TempFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {

namespace fs = std::filesystem;

namespace {

// Nobody else looks into a program's temporary files.
constexpr mode_t kFolderMode = 0700;

// O_NOFOLLOW makes the open fail if a link stands at the name by now.
FileDescriptor OpenFolderAt(int parent, const std::string& name) {
    return FileDescriptor(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor Duplicate(int fd) { return FileDescriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

}  // namespace

std::optional<TempFolder> TempFolder::MakeIn(int parent, const fs::path& parentPath, const std::string& name,
                                             std::error_code& cause) {
    // mkdirat fails on a name that exists, so a folder already there is not taken over by mistake.
    if (mkdirat(parent, name.c_str(), kFolderMode) != 0) {
        cause = LastSystemError();
        return std::nullopt;
    }
    FileDescriptor folder = OpenFolderAt(parent, name);
    if (!folder) {
        cause = LastSystemError();
        return std::nullopt;
    }
    return Adopt(parent, parentPath, name, std::move(folder));
}

TempFolder TempFolder::Adopt(int parent, const fs::path& parentPath, const std::string& name,
                             FileDescriptor folder) {
    TempFolder made;
    // The object needs a descriptor of its own: MakePrivate closes its parent descriptor on
    // return, while the destructor still works relative to the parent.
    made.parent_ = Duplicate(parent);
    made.name_ = name;
    made.folder_ = std::move(folder);
    made.path_ = parentPath / name;
    return made;
}

TempFolder TempFolder::MakePrivate() {
    std::error_code error;
    const fs::path parent = fs::temp_directory_path(error);
    if (error) throw Exception(Format(Msg::err_temp_folder, {"$TMPDIR"}), error);
    std::string pattern = (parent / "sleevit-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw Exception(Format(Msg::err_temp_folder, {ReadablePath(parent.string())}), LastSystemError());
    // mkdtemp has written the chosen name over the X's, so the name is read back from the pattern.
    const std::string name = fs::path(pattern).filename().string();
    // Held from now on: the folder is found again by its descriptors, never by its path.
    const FileDescriptor parentFolder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor folder = parentFolder ? OpenFolderAt(parentFolder.Get(), name) : FileDescriptor();
    if (!folder) {
        // Taken before rmdir, which may overwrite errno with its own failure.
        const std::error_code cause = LastSystemError();
        rmdir(pattern.c_str());
        throw Exception(Format(Msg::err_temp_folder, {ReadablePath(parent.string())}), cause);
    }
    return Adopt(parentFolder.Get(), parent, name, std::move(folder));
}

TempFolder::~TempFolder() {
    // An object that holds no folder, such as one moved from, must not remove anything.
    if (!folder_) return;
    const int folder = folder_.Get();
    for (const std::string& name : NamesInFolder(folder)) {
        struct stat info {};
        // Looked at without following, a link to a folder counts as a link and is unlinked itself.
        // A real folder stays, and AT_REMOVEDIR below then fails because it removes only empty
        // folders.
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
    // Only while the name still leads to the folder we emptied.
    if (NameLeadsTo(parent_.Get(), name_, folder)) unlinkat(parent_.Get(), name_.c_str(), AT_REMOVEDIR);
}

fs::path FileInTempFolder(const fs::path& folder, std::string_view name) {
    if (folder.empty())
        throw EFCreateError(Format(Msg::err_create, {ReadablePath(name)}), FileErrc::NoTempFolder);
    // Expects a relative name: joining an absolute one would give that name alone, without the
    // folder.
    return folder / name;
}

}  // namespace sleevit
