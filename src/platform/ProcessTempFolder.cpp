#include "platform/ProcessTempFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {

namespace fs = std::filesystem;

namespace {

// What every window's folder is named with; no other entry of the root is ever looked into.
constexpr std::string_view kFolderPrefix = "sleevit-";
// Created new by the window that made the folder: the mark that the folder is a window's.
constexpr const char* kMarkName = ".sleevit-temp-folder";
constexpr mode_t kMarkMode = 0600;
// The folders on the way to the root, when the program makes them.
constexpr mode_t kRootMode = 0700;
// Names a window tries after its own id when that one is taken (by a window of another process-id
// namespace sharing the root). Far more than that means someone is blocking the root.
constexpr int kMaxNames = 100;

// The group the usual umask rules give a user alone (named after the user) counts as the user.
bool IsPrivateGroup(gid_t group) {
    const passwd* user = getpwuid(geteuid());
    if (user == nullptr) return false;
    const std::string userName = user->pw_name;
    const struct group* entry = getgrgid(group);
    return entry != nullptr && userName == entry->gr_name;
}

// Why a folder on the way to the root is not ours to keep files in; nothing when it is.
std::error_code WhyNotOurs(int folder) {
    struct stat info {};
    if (fstat(folder, &info) != 0) return LastSystemError();
    if (info.st_uid != geteuid()) return FileErrc::ForeignOwner;
    if ((info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(info.st_gid)))
        return FileErrc::OthersMayWrite;
    return {};
}

bool IsOwn(int fd, mode_t type) {
    struct stat info {};
    return fstat(fd, &info) == 0 && (info.st_mode & S_IFMT) == type && info.st_uid == geteuid();
}

bool IsLinkAt(int folder, const fs::path& name) {
    struct stat info {};
    return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

struct OpenedRoot {
    FileDescriptor Folder;
    // The folder that could not be used, and why.
    fs::path AtFault;
    std::error_code Cause;
};

// Opens the root, making the folders that are missing. The base is the user's
// and is reached as the system leads there; the folders inside are the program's and are never
// reached through a link.
OpenedRoot OpenRoot(const TempRoot& root) {
    if (root.Base.empty()) return {{}, root.Inside, make_error_code(std::errc::no_such_file_or_directory)};
    // A fresh account may have no cache folder yet.
    CreatePrivateFolder(root.Base);
    FileDescriptor folder(open(root.Base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return {{}, root.Base, LastSystemError()};
    fs::path at = root.Base;
    for (const fs::path& part : root.Inside) {
        at /= part;
        if (mkdirat(folder.Get(), part.c_str(), kRootMode) != 0 && errno != EEXIST)
            return {{}, at, LastSystemError()};
        FileDescriptor next(
            openat(folder.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            return {
                {}, at, IsLinkAt(folder.Get(), part) ? make_error_code(FileErrc::IsLink) : LastSystemError()};
        if (const std::error_code why = WhyNotOurs(next.Get())) return {{}, at, why};
        folder = std::move(next);
    }
    if (root.Inside.empty())
        if (const std::error_code why = WhyNotOurs(folder.Get())) return {{}, at, why};
    return {std::move(folder), at, {}};
}

// Removes the folders of ended windows: named as a window names its folder, holding the mark a
// window made, both this user's, and nobody holding the lock.
void RemoveLeftovers(int root, const fs::path& rootPath) {
    for (const std::string& name : NamesInFolder(root)) {
        if (!name.starts_with(kFolderPrefix)) continue;
        FileDescriptor folder(openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder || !IsOwn(folder.Get(), S_IFDIR)) continue;
        const FileDescriptor mark(
            openat(folder.Get(), kMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!mark || !IsOwn(mark.Get(), S_IFREG)) continue;
        // A running window holds the lock; the system let go of an ended one's.
        if (flock(folder.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        // Emptied and removed at once, while our lock keeps other cleaners out.
        const TempFolder leftover = TempFolder::Adopt(root, rootPath, name, std::move(folder));
    }
}

// Makes, locks and marks this window's folder; nothing, with the cause, when it cannot.
std::optional<TempFolder> MakeMarkedFolder(int root, const fs::path& rootPath, std::error_code& cause) {
    const std::string id = std::string(kFolderPrefix) + std::to_string(getpid());
    for (int n = 0; n < kMaxNames; ++n) {
        const std::string name = n == 0 ? id : id + "-" + std::to_string(n);
        std::optional<TempFolder> folder = TempFolder::MakeIn(root, rootPath, name, cause);
        if (!folder && cause == std::errc::file_exists) continue;
        if (!folder) return std::nullopt;
        // Locked before it is marked, so that no cleaner ever sees the mark with the lock free.
        // Where the file system has no locks, nobody can remove the folder while the window runs.
        if (flock(folder->Descriptor(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        const FileDescriptor mark(openat(folder->Descriptor(), kMarkName,
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMarkMode));
        if (!mark) {
            cause = LastSystemError();
            return std::nullopt;
        }
        return folder;
    }
    cause = FileErrc::NoFreeName;
    return std::nullopt;
}

}  // namespace

ProcessTempFolder::ProcessTempFolder(const TempRoot& root) {
    OpenedRoot opened = OpenRoot(root);
    if (opened.Folder) {
        RemoveLeftovers(opened.Folder.Get(), root.Path());
        std::optional<TempFolder> made = MakeMarkedFolder(opened.Folder.Get(), root.Path(), opened.Cause);
        if (made) {
            folder_.emplace(std::move(*made));
            inRoot_ = true;
            return;
        }
    }
    atFault_ = opened.AtFault;
    cause_ = opened.Cause;
    try {
        folder_.emplace(TempFolder::MakePrivate());
    } catch (const Exception& error) {
        privateFailure_ = error.Message();
    }
}

std::string ProcessTempFolder::Notice() const {
    if (inRoot_) return {};
    const std::string unused =
        WithCause(Format(Msg::err_temp_root, {ReadablePath(atFault_.string())}), cause_) + ".";
    if (folder_)
        return unused + " " + Format(Msg::note_temp_private, {ReadablePath(folder_->Path().string())});
    return unused + " " + privateFailure_ + ". " + MessageText(Msg::note_no_temp_folder);
}

const fs::path& ProcessTempFolder::Path() const {
    static const fs::path none;
    return folder_ ? folder_->Path() : none;
}

int ProcessTempFolder::Descriptor() const { return folder_ ? folder_->Descriptor() : -1; }

}  // namespace sleevit
