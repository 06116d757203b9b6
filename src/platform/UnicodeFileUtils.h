#pragma once
// Files opened by UTF-16 path with the open modes of the tag library. Sharing is
// emulated with advisory locks: a mode that allows others to read takes a shared lock,
// one that allows nobody anything an exclusive lock; a conflicting lock fails the open
// as a missing file does, with its own cause ("locked by another program").
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileDescriptor.h"
#include "platform/Streams.h"

namespace sleevit {

constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;

// This platform's file interface takes any path, so the wide form is always used.
constexpr bool UseWideAPI = true;

constexpr int kInvalidHandle = -1;

// A stream over an open file descriptor, which it owns and closes.
class THandleStream : public TStream {
public:
    // `fileName` names the file in error messages.
    explicit THandleStream(int handle, std::u16string fileName = {})
        : handle_(handle), fileName_(std::move(fileName)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    // Raises EWriteError with the cause.
    void SetSize(int64_t size) override;
    int64_t Size() override;
    // fsync: the bytes written so far are on disk when this returns; raises EWriteError.
    void Flush() override;
    // fdatasync, raising as Flush does.
    void FlushData() override;
    void StartWriteback() override;
    std::u16string FileName() const override { return fileName_; }
    std::error_code LastError() const override { return lastError_; }
    int CopyDescriptor() const override { return handle_.Get(); }

    int Handle() const { return handle_.Get(); }

private:
    [[noreturn]] void FlushFailed();

    FileDescriptor handle_;
    std::u16string fileName_;
    std::error_code lastError_;
};

class TUnicodeFileStream : public THandleStream {
public:
    // Raises EFCreateError Msg::err_create (mode fmCreate) or
    // EFOpenError Msg::err_open (any other mode), each followed by
    // the cause.
    TUnicodeFileStream(const std::u16string& fileName, uint16_t mode);
};

// The helpers below report failure by their results; this gives the cause of the calling
// thread's last failure among them.
std::error_code WideLastError();

int WideFileCreate(const std::u16string& fileName);
// Opens regular files only: a folder, a device or a pipe of that name fails the open.
int WideFileOpen(const std::u16string& fileName, uint16_t mode);
// File mode bits (st_mode) of the path, or -1 when it cannot be read.
int64_t WideFileGetAttr(const std::u16string& fileName);
bool WideFileExists(const std::u16string& fileName);
bool WideDeleteFile(const std::u16string& fileName);
// Renames over an existing target in one step.
bool WideRenameFile(const std::u16string& oldName, const std::u16string& newName);
std::u16string WideChangeFileExt(const std::u16string& fileName, const std::u16string& extension);
// 1-based index of the last character of `s` found in `delimiters`; 0 when none is.
size_t WideLastDelimiter(const std::u16string& delimiters, const std::u16string& s);
uint16_t SwapBytes16(uint16_t value);

// Why the path is no file that can be read: its system error, EISDIR for a folder, NotAFile for
// a pipe, a device or a socket; nothing for a regular file (links followed).
std::error_code RegularFileError(const std::u16string& fileName);

// What tells one state of a file from another: which file the path names, its length, when
// it was last written and when anything about it last changed (which no program can set back).
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const struct stat& info);
std::optional<FileIdentity> WideFileIdentity(const std::u16string& fileName);

// The platform's 8-bit path of a UTF-16 path, byte for byte the name it was made from.
std::string NativePath(const std::u16string& fileName);
// The UTF-16 path of a native path; NativePath gives back exactly the same bytes.
std::u16string WidePath(std::string_view nativePath);

// A write past the process's file-size limit then fails with EFBIG, reported like a full disk,
// instead of the signal ending the program with the temporary file left behind.
void IgnoreFileSizeSignal();

}  // namespace sleevit
