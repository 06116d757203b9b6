/*
 * Opens, locks, reads, writes and inspects files through POSIX calls, with UTF-16 names turned
 * into native bytes by NativePath. Opening yields a plain descriptor: the file is opened, locked
 * as the mode asks and, unless it is being created, checked to be a regular file. A failed open
 * returns kInvalidHandle and leaves its cause in a thread-local variable, from which
 * TUnicodeFileStream builds its exception. Once open, a stream keeps the cause of its own failures
 * in lastError_.
 */
#include "platform/UnicodeFileUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// Set by Failed alone and not cleared by success, so it has meaning only right after a create or
// open has returned kInvalidHandle on the same thread.
thread_local std::error_code lastError;

// Records why the call failed and gives its failure result.
int Failed(std::error_code cause) {
    lastError = cause;
    return kInvalidHandle;
}

// Lock kind for the sharing bits of an open mode (bits 4-7).
int LockFor(uint16_t mode) {
    // Must come first: the sharing bits of 0xFFFF are 15, which the switch below would take as no
    // lock at all.
    if (mode == fmCreate) return LOCK_EX;
    // A mode without sharing bits counts as exclusive. fmShareDenyWrite (0x20) gives 2 and a
    // shared lock; fmShareDenyNone (0x40) gives 4 and none.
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
int LockOrClose(FileDescriptor fd, uint16_t mode) {
    // An open that failed arrives as an empty descriptor, so errno has to be read before another
    // call can change it.
    if (!fd) return Failed(LastSystemError());
    const int lock = LockFor(mode);
    // LOCK_NB makes a conflict fail at once instead of waiting for the other holder. The lock
    // lasts as long as the open file, so closing the handle gives it up.
    if (lock != 0 && flock(fd.Get(), lock | LOCK_NB) != 0)
        return Failed(errno == EWOULDBLOCK ? make_error_code(FileErrc::Locked) : LastSystemError());
    return fd.Release();
}

std::error_code KindError(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return std::make_error_code(std::errc::is_a_directory);
    return FileErrc::NotAFile;
}

bool WritesTo(uint16_t mode) { return mode == fmCreate || (mode & 3) != fmOpenRead; }

}  // namespace

std::string NativePath(const std::u16string& fileName) { return Utf16ToPath(fileName); }

std::u16string WidePath(std::string_view nativePath) { return PathToUtf16(nativePath); }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

// Repeats because read may deliver less than asked for. With 60 bytes left and a count of 100 it
// returns 60 and sets EndedEarly, so a short result always comes with a cause.
int64_t THandleStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    lastError_.clear();
    while (done < count) {
        const ssize_t n = read(handle_.Get(), out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) lastError_ = LastSystemError();
        if (n == 0) lastError_ = FileErrc::EndedEarly;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Goes on after a partial write from where it stopped. A failure does not raise here: the caller
// has to compare the result with count.
int64_t THandleStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    lastError_.clear();
    while (done < count) {
        const ssize_t n = write(handle_.Get(), in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) lastError_ = LastSystemError();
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

// Asks the descriptor instead of seeking to the end, so the position stays where it is.
int64_t THandleStream::Size() {
    struct stat info {};
    return fstat(handle_.Get(), &info) == 0 ? info.st_size : -1;
}

void THandleStream::SetSize(int64_t size) {
    if (ftruncate(handle_.Get(), size) != 0) {
        lastError_ = LastSystemError();
        throw EWriteError(Format(Msg::err_write) + ": " + ReadableName(fileName_), lastError_);
    }
    // ftruncate does not move the position. Left beyond the new end, the next write would leave a
    // gap of zeros between the two.
    if (Position() > size) Seek(size, SeekOrigin::Begin);
}

void THandleStream::Flush() {
    if (fsync(handle_.Get()) != 0) FlushFailed();
}

void THandleStream::FlushData() {
    if (fdatasync(handle_.Get()) != 0) FlushFailed();
}

void THandleStream::FlushFailed() {
    // Must come before the message is built, as that work may change errno.
    lastError_ = LastSystemError();
    throw EWriteError(Format(Msg::err_write) + ": " + ReadableName(fileName_), lastError_);
}

// Offset and length 0 mean the whole file. This only starts the writing and ignores the result, so
// it is no replacement for Flush, which waits.
void THandleStream::StartWriteback() { sync_file_range(handle_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE); }

TUnicodeFileStream::TUnicodeFileStream(const std::u16string& fileName, uint16_t mode)
    : THandleStream(mode == fmCreate ? WideFileCreate(fileName) : WideFileOpen(fileName, mode), fileName) {
    // This changes the signal's handling for the whole process, not just for this stream.
    if (WritesTo(mode)) IgnoreFileSizeSignal();
    if (Handle() >= 0) return;
    const std::string shown = ReadableName(fileName);
    if (mode == fmCreate) throw EFCreateError(Format(Msg::err_create, {shown}), WideLastError());
    throw EFOpenError(Format(Msg::err_open, {shown}), WideLastError());
}

std::error_code WideLastError() { return lastError; }

int WideFileCreate(const std::u16string& fileName) {
    // Truncate only once the lock is ours, so a file someone else holds is never emptied.
    const int fd = LockOrClose(
        FileDescriptor(open(NativePath(fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)), fmCreate);
    // The lock check has already released the descriptor, so it is closed by hand here, and the
    // cause is saved before close can replace errno.
    if (fd >= 0 && ftruncate(fd, 0) != 0) {
        const std::error_code cause = LastSystemError();
        close(fd);
        return Failed(cause);
    }
    return fd;
}

int WideFileOpen(const std::u16string& fileName, uint16_t mode) {
    int access = O_RDONLY;
    if ((mode & 3) == fmOpenWrite) access = O_WRONLY;
    if ((mode & 3) == fmOpenReadWrite) access = O_RDWR;
    // Without O_NONBLOCK opening a pipe would wait for a writer forever.
    FileDescriptor fd(open(NativePath(fileName).c_str(), access | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return Failed(LastSystemError());
    struct stat info {};
    // Asks about the opened descriptor and not the path, which could name another file by now.
    if (fstat(fd.Get(), &info) != 0) return Failed(LastSystemError());
    if (const auto kind = KindError(info.st_mode)) return Failed(kind);
    // The flag was needed for the opening only; from here on the handle reads and writes in the
    // ordinary way.
    if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return Failed(LastSystemError());
    return LockOrClose(std::move(fd), mode);
}

int64_t WideFileGetAttr(const std::u16string& fileName) {
    struct stat info {};
    return stat(NativePath(fileName).c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mode) : -1;
}

// Anything but a folder counts, so a pipe or device exists here although WideFileOpen refuses it.
// A link whose target is gone does not exist.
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
    // Only a dot after the last separator starts an extension: "cover.jpg" is cut at 5 to "cover",
    // while "a.b/c" ends its search at the slash and just gets the extension added. The caller
    // supplies the dot in `extension`.
    if (at > 0 && fileName[at - 1] == u'.') return fileName.substr(0, at - 1) + extension;
    return fileName + extension;
}

// The shift is done in int, and the cast drops what lies above 16 bits: 0x1234 gives 0x123412 and
// then 0x3412.
uint16_t SwapBytes16(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

std::error_code RegularFileError(const std::u16string& fileName) {
    struct stat info {};
    if (stat(NativePath(fileName).c_str(), &info) != 0) return LastSystemError();
    return KindError(info.st_mode);
}

FileIdentity IdentityOf(const struct stat& info) {
    // Seconds and nanoseconds are joined into one 64-bit number, so 2 s and 5 ns become 2000000005
    // and two times compare as plain integers.
    constexpr int64_t kNsPerSecond = 1'000'000'000;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), info.st_size,
                        int64_t{info.st_mtim.tv_sec} * kNsPerSecond + info.st_mtim.tv_nsec,
                        int64_t{info.st_ctim.tv_sec} * kNsPerSecond + info.st_ctim.tv_nsec};
}

std::optional<FileIdentity> WideFileIdentity(const std::u16string& fileName) {
    struct stat info {};
    if (stat(NativePath(fileName).c_str(), &info) != 0) return std::nullopt;
    return IdentityOf(info);
}

}  // namespace sleevit
