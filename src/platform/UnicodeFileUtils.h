#pragma once
// Files opened by UTF-16 path with the open modes of the tag library. Sharing is
// emulated with advisory locks: a mode that allows others to read takes a shared lock,
// one that allows nobody anything an exclusive lock; a conflicting lock fails the open
// exactly as a missing file does.
#include <cstdint>
#include <optional>
#include <string>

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
    explicit THandleStream(int handle) : handle_(handle) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t Size() override;
    // fsync: the bytes written so far are on disk when this returns; raises EWriteError.
    void Flush() override;

    int Handle() const { return handle_.Get(); }

private:
    FileDescriptor handle_;
};

class TUnicodeFileStream : public THandleStream {
public:
    // Raises EFCreateError "Datei %s kann nicht erstellt werden" (mode fmCreate) or
    // EFOpenError "Datei %s kann nicht geöffnet werden" (any other mode).
    TUnicodeFileStream(const std::u16string& fileName, uint16_t mode);
};

int WideFileCreate(const std::u16string& fileName);
// Opens regular files only: a folder, a device or a pipe of that name fails the open.
int WideFileOpen(const std::u16string& fileName, uint16_t mode);
// File mode bits (st_mode) of the path, or -1 when it cannot be read.
int64_t WideFileGetAttr(const std::u16string& fileName);
// Sets the permission bits of `attributes` (as WideFileGetAttr returns them); true on success.
bool WideFileSetAttr(const std::u16string& fileName, int64_t attributes);
// Gives `fileName` the owner and group of `model` where we may (an administrator may; anyone
// else only keeps their own files theirs); true when they match afterwards.
bool WideCopyOwner(const std::u16string& model, const std::u16string& fileName);
bool WideFileExists(const std::u16string& fileName);
bool WideDeleteFile(const std::u16string& fileName);
// Renames over an existing target in one step.
bool WideRenameFile(const std::u16string& oldName, const std::u16string& newName);
std::u16string WideChangeFileExt(const std::u16string& fileName, const std::u16string& extension);
// 1-based index of the last character of `s` found in `delimiters`; 0 when none is.
size_t WideLastDelimiter(const std::u16string& delimiters, const std::u16string& s);
uint16_t SwapBytes16(uint16_t value);

// What tells one state of a file from another: which file the path names, its length and
// when it was last written.
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> WideFileIdentity(const std::u16string& fileName);

// The platform's 8-bit path of a UTF-16 path (UTF-8 here).
std::string NativePath(const std::u16string& fileName);

}  // namespace sleevit
