#include "platform/UnicodeFileUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// Lock kind for the sharing bits of an open mode (bits 4-7).
int LockFor(uint16_t mode) {
    if (mode == fmCreate) return LOCK_EX;
    switch ((mode >> 4) & 0x0F) {
        case 0:
        case 1:
            return LOCK_EX;
        case 2:
            return LOCK_SH;
        default:
            return 0;
    }
}

// Takes the lock of `mode` on `fd` or closes it; returns the handle or kInvalidHandle.
int LockOrClose(int fd, uint16_t mode) {
    const int lock = LockFor(mode);
    if (fd >= 0 && lock != 0 && flock(fd, lock | LOCK_NB) != 0) {
        close(fd);
        return kInvalidHandle;
    }
    return fd < 0 ? kInvalidHandle : fd;
}

}  // namespace

std::string NativePath(const std::u16string& fileName) { return Utf16ToUtf8(fileName); }

int64_t THandleStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = read(handle_.Get(), out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = write(handle_.Get(), in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Seek(int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    return lseek(handle_.Get(), offset, whence);
}

int64_t THandleStream::Size() {
    struct stat info {};
    return fstat(handle_.Get(), &info) == 0 ? info.st_size : -1;
}

void THandleStream::SetSize(int64_t size) {
    if (ftruncate(handle_.Get(), size) != 0) throw EWriteError();
    if (Position() > size) Seek(size, SeekOrigin::Begin);
}

void THandleStream::Flush() {
    if (fsync(handle_.Get()) != 0) throw EWriteError();
}

TUnicodeFileStream::TUnicodeFileStream(const std::u16string& fileName, uint16_t mode)
    : THandleStream(mode == fmCreate ? WideFileCreate(fileName) : WideFileOpen(fileName, mode)) {
    if (Handle() >= 0) return;
    if (mode == fmCreate)
        throw EFCreateError(FormatMessage("Datei %s kann nicht erstellt werden", NativePath(fileName)));
    throw EFOpenError(FormatMessage("Datei %s kann nicht geöffnet werden", NativePath(fileName)));
}

int WideFileCreate(const std::u16string& fileName) {
    // Truncate only once the lock is ours, so a file someone else holds is never emptied.
    const int fd =
        LockOrClose(open(NativePath(fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666), fmCreate);
    if (fd >= 0 && ftruncate(fd, 0) != 0) {
        close(fd);
        return kInvalidHandle;
    }
    return fd;
}

int WideFileOpen(const std::u16string& fileName, uint16_t mode) {
    int access = O_RDONLY;
    if ((mode & 3) == fmOpenWrite) access = O_WRONLY;
    if ((mode & 3) == fmOpenReadWrite) access = O_RDWR;
    // Without O_NONBLOCK opening a pipe would wait for a writer forever.
    const int fd = open(NativePath(fileName).c_str(), access | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            close(fd);
            return kInvalidHandle;
        }
    }
    return LockOrClose(fd, mode);
}

int64_t WideFileGetAttr(const std::u16string& fileName) {
    struct stat info {};
    return stat(NativePath(fileName).c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mode) : -1;
}

bool WideFileSetAttr(const std::u16string& fileName, int64_t attributes) {
    return chmod(NativePath(fileName).c_str(), static_cast<mode_t>(attributes) & 07777) == 0;
}

bool WideCopyOwner(const std::u16string& model, const std::u16string& fileName) {
    struct stat info {};
    if (stat(NativePath(model).c_str(), &info) != 0) return false;
    return chown(NativePath(fileName).c_str(), info.st_uid, info.st_gid) == 0;
}

bool WideFileExists(const std::u16string& fileName) {
    const int64_t attributes = WideFileGetAttr(fileName);
    return attributes >= 0 && !S_ISDIR(static_cast<mode_t>(attributes));
}

bool WideDeleteFile(const std::u16string& fileName) { return unlink(NativePath(fileName).c_str()) == 0; }

bool WideRenameFile(const std::u16string& oldName, const std::u16string& newName) {
    return std::rename(NativePath(oldName).c_str(), NativePath(newName).c_str()) == 0;
}

size_t WideLastDelimiter(const std::u16string& delimiters, const std::u16string& s) {
    for (size_t i = s.size(); i > 0; --i)
        if (s[i - 1] != 0 && delimiters.find(s[i - 1]) != std::u16string::npos) return i;
    return 0;
}

std::u16string WideChangeFileExt(const std::u16string& fileName, const std::u16string& extension) {
    // "/" is this platform's separator; "\" and ":" are kept for paths written the other way.
    const size_t at = WideLastDelimiter(u"./\\:", fileName);
    if (at > 0 && fileName[at - 1] == u'.') return fileName.substr(0, at - 1) + extension;
    return fileName + extension;
}

uint16_t SwapBytes16(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

std::optional<FileIdentity> WideFileIdentity(const std::u16string& fileName) {
    struct stat info {};
    if (stat(NativePath(fileName).c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), info.st_size,
                         int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace sleevit
