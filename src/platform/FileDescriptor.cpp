/*
 * Ownership of a descriptor moves by swapping in -1, which marks an object that has nothing to
 * close. The free functions borrow the caller's descriptor and leave it open.
 */
#include "platform/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace sleevit {

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FileDescriptor::Close() {
    if (fd_ < 0) return true;
    // fd_ becomes -1 before the result is known, so a failed close is not repeated: Linux has
    // freed the number by then, and another file may have it.
    return ::close(std::exchange(fd_, -1)) == 0;
}

bool NameLeadsTo(int folder, const std::string& name, int fd) {
    struct stat atName {
    }, open{};
    // An inode number is unique only within its device, so both must match; a failed stat counts
    // as no match.
    return fstatat(folder, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
           atName.st_dev == open.st_dev && atName.st_ino == open.st_ino;
}

std::vector<std::string> NamesInFolder(int folder) {
    std::vector<std::string> names;
    // Opening "." anew gives a separate read position, which a dup would share with `folder`.
    FileDescriptor reading(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* listing = reading ? fdopendir(reading.Get()) : nullptr;
    if (listing == nullptr) return names;
    // Released only once fdopendir has succeeded; before that, the destructor closes it.
    reading.Release();  // the listing closes it
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(listing);
    return names;
}

std::optional<std::string> ReadToEnd(int fd, size_t maxBytes) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return bytes;
        // Tested before appending: with maxBytes 5000, reads of 4096 and 904 bytes pass, but 4096
        // and 905 return nothing.
        if (bytes.size() + static_cast<size_t>(count) > maxBytes) return std::nullopt;
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

}  // namespace sleevit
