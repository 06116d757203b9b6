#pragma once
// The one owner of an open file descriptor, and small POSIX file helpers on top of it.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sleevit {

// An open file descriptor, closed with the object.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and tells whether the close (the last chance for a write error) succeeded.
    bool Close();
    // Hands the descriptor over to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// True when the name in the folder (a link not followed) is the file open at fd: nobody has
// removed or replaced it since it was opened.
bool NameLeadsTo(int folder, const std::string& name, int fd);

// The names in the open folder ("." and ".." left out), read through a descriptor of their own
// so that `folder` keeps its place; what could be read when reading fails.
std::vector<std::string> NamesInFolder(int folder);

// Everything left in the file, or nothing on a read error or when it holds more than maxBytes.
std::optional<std::string> ReadToEnd(int fd, size_t maxBytes);

}  // namespace sleevit
