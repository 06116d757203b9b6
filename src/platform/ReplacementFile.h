#pragma once
// Replacing a file so that at every moment its name holds either the complete old file or the
// complete new one: the new contents go into a temporary file beside it, which then takes its
// place with one rename. The steps stay separate, so a caller can check between them or batch
// the slow ones across files:
//
//   ReplacementFile file = ReplacementFile::Create(target);  // beside the file, exclusively
//   file.OpenStream()->WriteBuffer(...);                      // the new contents
//   file.MakeDurable();                                       // on disk before it takes the name
//   if (!file.CommitReplacing(identity)) ...                  // the swap, unless the old file changed
//   file.MakeRenameDurable();                                 // the folder flushed: the rename is on disk
//
// Until Commit, destroying the object removes the temporary file.
//
// The temporary file is "<name><suffix>" ("song.mp3.$$$"), or "<name>.<n><suffix>" while
// another save holds that one. It is created exclusively and never through a link, carries the
// owner, permissions and extended attributes (ACLs included) of the file it replaces, set on
// its open descriptor, and is locked for as long as it lives: a leftover of a crashed save is a
// regular file of the saved file's owner that nobody holds locked, and the next save of the same
// file removes it. Anything else at a temporary name (a link, a folder, another user's file) is
// passed over for the next name.
// A target that is a symbolic link is resolved: the file it leads to is replaced and the link
// stays. A hard-linked file is replaced under the one name only; its other names keep the old
// file.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/FileDescriptor.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

// The temporary file could not be made. Its message is Msg::err_create ("File %s cannot be created")
// with the file it tried to create (the target itself when it failed before naming one) and
// the cause.
class ETempFileError : public EFCreateError {
public:
    ETempFileError(std::u16string tempName, std::error_code cause);
    const std::u16string& TempName() const { return tempName_; }

private:
    std::u16string tempName_;
};

struct ReplaceOptions {
    // Ends the temporary file's name, so that a user recognises a leftover.
    std::string TempSuffix = ".$$$";
    // Permissions of a file that did not exist before; the umask applies.
    mode_t NewFileMode = 0666;
    // ReplaceFileContents flushes the new file to disk before the rename. A file that need not
    // survive a crash (a picture in the temp folder) is spared the wait.
    bool Durable = true;
    // Create-new mode, for a file this run makes (a downloaded cover): the target is taken as
    // named, a link there is never followed, and nothing is copied from what stands there. The
    // file takes its name with CommitNew.
    bool NewFile = false;
};

class ReplacementFile {
public:
    // Raises ETempFileError.
    static ReplacementFile Create(const std::u16string& target, const ReplaceOptions& options = {});
    ~ReplacementFile();
    ReplacementFile(ReplacementFile&& other) noexcept = default;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The file that is replaced: the target, or the file a link there leads to.
    const std::u16string& Target() const { return target_; }
    const std::u16string& TempName() const { return tempPath_; }

    // A stream that writes the temporary file (from its start, on a descriptor of its own).
    std::unique_ptr<THandleStream> OpenStream() const;
    // Raises EWriteError with the cause.
    void MakeDurable();
    // Whether the file to be replaced is still the one described: the same file, unchanged.
    // Nothing stands for "no file there".
    bool TargetIs(const std::optional<FileIdentity>& expected) const;
    // The temporary file takes the target's place. Raises EFileReplaceError (the target then
    // stays as it was), also when the temporary file's name no longer leads to our file.
    void Commit();
    // The same, but only while the target is still the file described (nothing: no file there):
    // false, with the target as it is, when another program changed or replaced it since. Where
    // the file system can swap two names in one step, the old file is checked once more after the
    // swap, at the temporary name, and swapped back when it changed meanwhile, so that no write
    // before the swap is lost; the old file then goes. Elsewhere the check comes right before a
    // plain rename, and a write in the instant between them is not caught.
    bool CommitReplacing(const std::optional<FileIdentity>& expected);
    // For a file that must come into being once only: the temporary file takes the target's
    // name only while no file has it; false, with nothing changed, when one does. Raises
    // EFileReplaceError as Commit does.
    bool CommitAsNew();
    // Create-new mode's commit: the temporary file takes the target's name when no file has it,
    // or replaces by rename a regular file of the same user there; anything else at the name (a
    // link, a folder, another user's file) is left alone and the next free name
    // "<stem>.<n><extension>" ("cover1.1.jpg") is taken instead. Returns the name taken, which
    // Target() gives from then on. Raises EFileReplaceError as Commit does.
    const std::u16string& CommitNew();
    // The temporary file, which after Commit is the file under the target's name.
    FileIdentity Identity() const;
    // Which folder the rename changes (device and inode), so that a batch flushes each folder once.
    std::pair<uint64_t, uint64_t> FolderId() const;
    // Flushes the folder after Commit, so that the rename survives a power loss. Raises
    // FolderFlushError.
    void MakeRenameDurable() const;
    // The same, giving the cause of a failure.
    std::error_code FlushFolder() const;
    // A failed folder flush, for this file: it holds its new version, which a power loss may undo.
    EWriteError FolderFlushError(std::error_code cause) const;

private:
    ReplacementFile() = default;
    bool NameLeadsToOurFile(const std::string& name) const;
    // After the swap: removes the old file, now at the temporary name, if it is still the one
    // described; else swaps back and gives false.
    bool KeepSwapUnlessChanged(const FileIdentity& expected);

    // The target's folder; every name below is looked up in it, so the temporary file stays
    // beside the target even if a folder on the way is renamed.
    FileDescriptor folder_;
    std::string folderPath_;
    std::string targetName_;
    std::string tempName_;
    std::u16string target_;
    std::u16string tempPath_;
    // Holds the lock that marks the temporary file as ours.
    FileDescriptor file_;
    bool committed_ = false;
};

// For the interruption tests: called right after CommitReplacing swapped the names, before it
// checks the old file. Set before any save runs.
using SwapObserver = void (*)();
void SetSwapObserver(SwapObserver observer);

// Replaces the file with `bytes`: every step above (MakeDurable as the options say). Raises as
// they do.
void ReplaceFileContents(const std::u16string& target, std::span<const uint8_t> bytes,
                         const ReplaceOptions& options = {});

}  // namespace sleevit
