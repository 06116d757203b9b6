#include "platform/ReplacementFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"

namespace sleevit {
namespace {

// How many numbered names a save tries when others are taken. Each is held by a live save or
// is no file of ours (a link, a folder); far more than that means someone is blocking us.
constexpr int kMaxTempNames = 100;
// The longest file name most file systems take, when the folder does not say.
constexpr long kDefaultNameMax = 255;
// A new file's first permissions, until the model's are set: nobody else reads along.
constexpr mode_t kPrivateMode = 0600;

struct ResolvedTarget {
    std::string folder;  // "." for a bare name
    std::string name;
    std::optional<struct stat> existing;
};

[[noreturn]] void FailCreate(const std::string& path, std::error_code cause) {
    throw ETempFileError(WidePath(path), cause);
}

// The path split into folder and name, as it stands. `shown` names it in a failure.
ResolvedTarget Split(const std::string& path, const std::string& shown) {
    ResolvedTarget target;
    const size_t slash = path.rfind('/');
    target.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    target.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (target.name.empty() || target.name == "." || target.name == "..")
        FailCreate(shown, std::make_error_code(std::errc::is_a_directory));
    return target;
}

// The file a path leads to: links followed, split into folder and name.
ResolvedTarget Resolve(const std::string& path) {
    std::string resolved = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) FailCreate(path, LastSystemError());
        resolved = real;
        free(real);
    }
    ResolvedTarget target = Split(resolved, path);
    if (lstat(resolved.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            FailCreate(path, S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                                   : make_error_code(FileErrc::NotAFile));
        target.existing = info;
    } else if (errno != ENOENT) {
        FailCreate(path, LastSystemError());
    }
    return target;
}

// "<name><suffix>", then "<name>.<n><suffix>"; the name is shortened (never inside a UTF-8
// sequence) where the whole would be longer than the folder allows.
std::string TempNameFor(const std::string& name, int index, const std::string& suffix, size_t nameMax) {
    const std::string tail = (index == 0 ? std::string() : "." + std::to_string(index)) + suffix;
    std::string base = name;
    if (base.size() + tail.size() > nameMax) {
        size_t keep = nameMax > tail.size() ? nameMax - tail.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
        base.resize(keep);
    }
    return base + tail;
}

// Removes the file of that name when it is what a crashed save leaves: a regular file of the
// owner the saved file has (a save gives its temporary file that owner), whose lock nobody holds.
// A live save holds the lock on its file from creation to rename. Anything else is passed over.
bool RemoveLeftover(int folder, const std::string& name, uid_t owner) {
    FileDescriptor file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner)
        return false;
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    return NameLeadsTo(folder, name, file.Get()) && unlinkat(folder, name.c_str(), 0) == 0;
}

// Creates the name exclusively, never through a link, and locks it. EEXIST when the name is
// taken, also when a cleaner got hold of the new file before our lock did (the cleaner then
// removes it).
std::error_code CreateLocked(int folder, const std::string& name, mode_t mode, FileDescriptor& file) {
    file = FileDescriptor(
        openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    const std::error_code taken = std::make_error_code(std::errc::file_exists);
    if (!file) return errno == ELOOP ? taken : LastSystemError();  // ELOOP: a link stands there
    if (flock(file.Get(), LOCK_EX | LOCK_NB) == 0 && NameLeadsTo(folder, name, file.Get())) return {};
    file = FileDescriptor();
    return taken;
}

std::vector<char> AttributeNames(const std::string& path) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return {};
        names.resize(static_cast<size_t>(size));
        const ssize_t got = llistxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            return names;
        }
        if (errno != ERANGE) return {};  // ERANGE: the list grew meanwhile
    }
}

// Extended attributes, POSIX ACLs among them (system.posix_acl_*). One the file system or our
// rights refuse is skipped: the contents, the owner and the permissions matter more.
void CopyAttributes(const std::string& model, int file) {
    const std::vector<char> names = AttributeNames(model);
    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        const ssize_t size = lgetxattr(model.c_str(), name, nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<size_t>(size));
        const ssize_t got = lgetxattr(model.c_str(), name, value.data(), value.size());
        if (got >= 0) fsetxattr(file, name, value.data(), static_cast<size_t>(got), 0);
    }
}

// The new file takes the old one's place, so it takes its owner, attributes and permissions.
// The owner first: changing it clears set-id bits. Only an administrator can give a file away;
// anyone else keeps it theirs, with the old group where they belong to it.
std::error_code CopyOwnerAndAttributes(const std::string& model, const struct stat& info, int file) {
    if (fchown(file, info.st_uid, info.st_gid) != 0 &&
        fchown(file, static_cast<uid_t>(-1), info.st_gid) != 0) {
        // Neither the owner nor the group is ours to give: the file stays ours.
    }
    CopyAttributes(model, file);
    return fchmod(file, info.st_mode & 07777) == 0 ? std::error_code() : LastSystemError();
}

// "<stem>.<n><extension>": "cover1.2.jpg" for "cover1.jpg"; a name without extension ends in ".<n>".
std::string NumberedName(const std::string& name, int index) {
    const size_t dot = name.rfind('.');
    const size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, stemEnd) + "." + std::to_string(index) + name.substr(stemEnd);
}

// A regular file of this user under that name (a link not followed): one a new file may replace.
bool IsOwnRegularFile(int folder, const std::string& name) {
    struct stat info {};
    return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == geteuid();
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "." ? name : folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

ETempFileError::ETempFileError(std::u16string tempName, std::error_code cause)
    : EFCreateError(Format(Msg::err_create, {ReadableName(tempName)}), cause),
      tempName_(std::move(tempName)) {}

ReplacementFile ReplacementFile::Create(const std::u16string& target, const ReplaceOptions& options) {
    IgnoreFileSizeSignal();
    const std::string path = NativePath(target);
    const ResolvedTarget resolved = options.NewFile ? Split(path, path) : Resolve(path);
    const long folderNameMax = pathconf(resolved.folder.c_str(), _PC_NAME_MAX);
    const auto nameMax = static_cast<size_t>(folderNameMax > 0 ? folderNameMax : kDefaultNameMax);
    ReplacementFile replacement;
    replacement.folder_ = FileDescriptor(open(resolved.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!replacement.folder_)
        FailCreate(Joined(resolved.folder, TempNameFor(resolved.name, 0, options.TempSuffix, nameMax)),
                   LastSystemError());
    replacement.folderPath_ = resolved.folder;
    replacement.targetName_ = resolved.name;
    replacement.target_ = WidePath(Joined(resolved.folder, resolved.name));

    const mode_t mode = resolved.existing ? kPrivateMode : options.NewFileMode;
    const uid_t owner = resolved.existing ? resolved.existing->st_uid : geteuid();
    const int folder = replacement.folder_.Get();
    std::string name;
    for (int index = 0; index < kMaxTempNames && !replacement.file_; ++index) {
        name = TempNameFor(resolved.name, index, options.TempSuffix, nameMax);
        std::error_code cause = CreateLocked(folder, name, mode, replacement.file_);
        if (cause == std::errc::file_exists && RemoveLeftover(folder, name, owner))
            cause = CreateLocked(folder, name, mode, replacement.file_);
        if (cause && cause != std::errc::file_exists) FailCreate(Joined(resolved.folder, name), cause);
    }
    if (!replacement.file_) FailCreate(Joined(resolved.folder, name), FileErrc::TooManyTries);
    replacement.tempName_ = name;
    replacement.tempPath_ = WidePath(Joined(resolved.folder, name));
    if (resolved.existing) {
        const std::error_code cause = CopyOwnerAndAttributes(Joined(resolved.folder, resolved.name),
                                                             *resolved.existing, replacement.file_.Get());
        if (cause) FailCreate(Joined(resolved.folder, name), cause);
    }
    return replacement;
}

ReplacementFile::~ReplacementFile() {
    // Removed while our lock still marks it ours, and only if the name still leads to it.
    if (file_ && !committed_ && NameLeadsToOurFile(tempName_)) unlinkat(folder_.Get(), tempName_.c_str(), 0);
}

bool ReplacementFile::NameLeadsToOurFile(const std::string& name) const {
    return NameLeadsTo(folder_.Get(), name, file_.Get());
}

std::unique_ptr<THandleStream> ReplacementFile::OpenStream() const {
    FileDescriptor copy(fcntl(file_.Get(), F_DUPFD_CLOEXEC, 0));
    if (!copy) throw EWriteError(Format(Msg::err_write) + ": " + ReadableName(tempPath_), LastSystemError());
    auto stream = std::make_unique<THandleStream>(copy.Release(), tempPath_);
    stream->SetPosition(0);
    return stream;
}

void ReplacementFile::MakeDurable() {
    if (fsync(file_.Get()) != 0)
        throw EWriteError(Format(Msg::err_write) + ": " + ReadableName(tempPath_), LastSystemError());
}

bool ReplacementFile::TargetIs(const std::optional<FileIdentity>& expected) const {
    struct stat info {};
    if (fstatat(folder_.Get(), targetName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return !expected && errno == ENOENT;
    return expected && IdentityOf(info) == *expected;
}

void ReplacementFile::Commit() {
    const std::string shown = ReadableName(target_);
    if (!NameLeadsToOurFile(tempName_))
        throw EFileReplaceError(Format(Msg::err_replace, {shown}), FileErrc::TempTaken);
    if (renameat(folder_.Get(), tempName_.c_str(), folder_.Get(), targetName_.c_str()) != 0)
        throw EFileReplaceError(Format(Msg::err_replace, {shown}), LastSystemError());
    committed_ = true;
}

namespace {

std::atomic<SwapObserver> swapObserver{nullptr};

// renameat2 answers so where the file system (or the kernel) cannot swap or guard a rename.
bool NoAtomicRename(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// The same file with the same contents as far as its identity tells. The time of the last change
// is left out: the swap itself sets it.
bool SameContents(const FileIdentity& found, const FileIdentity& expected) {
    return found.Device == expected.Device && found.Inode == expected.Inode && found.Size == expected.Size &&
           found.ModifiedNs == expected.ModifiedNs;
}

}  // namespace

void SetSwapObserver(SwapObserver observer) { swapObserver = observer; }

bool ReplacementFile::CommitReplacing(const std::optional<FileIdentity>& expected) {
    if (!TargetIs(expected)) return false;
    const std::string shown = ReadableName(target_);
    if (!NameLeadsToOurFile(tempName_))
        throw EFileReplaceError(Format(Msg::err_replace, {shown}), FileErrc::TempTaken);
    const int folder = folder_.Get();
    const char* temp = tempName_.c_str();
    const char* target = targetName_.c_str();
    if (!expected) {
        // Nothing was there, and nothing that came meanwhile is overwritten.
        if (renameat2(folder, temp, folder, target, RENAME_NOREPLACE) == 0) {
            committed_ = true;
            return true;
        }
        if (errno == EEXIST) return false;
    } else if (renameat2(folder, temp, folder, target, RENAME_EXCHANGE) == 0) {
        committed_ = true;
        if (const SwapObserver observer = swapObserver) observer();
        return KeepSwapUnlessChanged(*expected);
    }
    if (!NoAtomicRename(errno)) throw EFileReplaceError(Format(Msg::err_replace, {shown}), LastSystemError());
    Commit();
    return true;
}

bool ReplacementFile::KeepSwapUnlessChanged(const FileIdentity& expected) {
    const FileDescriptor old(
        openat(folder_.Get(), tempName_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (old && fstat(old.Get(), &info) == 0 && SameContents(IdentityOf(info), expected)) {
        if (NameLeadsTo(folder_.Get(), tempName_, old.Get())) unlinkat(folder_.Get(), tempName_.c_str(), 0);
        return true;
    }
    // Another program wrote into the file meanwhile: its version takes the name back.
    if (renameat2(folder_.Get(), tempName_.c_str(), folder_.Get(), targetName_.c_str(), RENAME_EXCHANGE) != 0)
        throw EFileReplaceError(Format(Msg::err_replace, {ReadableName(target_)}), LastSystemError());
    committed_ = false;
    return false;
}

bool ReplacementFile::CommitAsNew() {
    const std::string shown = ReadableName(target_);
    if (!NameLeadsToOurFile(tempName_))
        throw EFileReplaceError(Format(Msg::err_replace, {shown}), FileErrc::TempTaken);
    if (linkat(folder_.Get(), tempName_.c_str(), folder_.Get(), targetName_.c_str(), 0) != 0) {
        if (errno == EEXIST) return false;
        throw EFileReplaceError(Format(Msg::err_replace, {shown}), LastSystemError());
    }
    unlinkat(folder_.Get(), tempName_.c_str(), 0);
    committed_ = true;
    return true;
}

const std::u16string& ReplacementFile::CommitNew() {
    const std::string shown = ReadableName(target_);
    if (!NameLeadsToOurFile(tempName_))
        throw EFileReplaceError(Format(Msg::err_replace, {shown}), FileErrc::TempTaken);
    const int folder = folder_.Get();
    for (int index = 0; index < kMaxTempNames; ++index) {
        const std::string name = index == 0 ? targetName_ : NumberedName(targetName_, index);
        // A link never replaces a name that is taken, and never follows a link standing there.
        if (linkat(folder, tempName_.c_str(), folder, name.c_str(), 0) == 0) {
            unlinkat(folder, tempName_.c_str(), 0);
        } else if (errno != EEXIST) {
            throw EFileReplaceError(Format(Msg::err_replace, {shown}), LastSystemError());
        } else if (!IsOwnRegularFile(folder, name)) {
            continue;
        } else if (renameat(folder, tempName_.c_str(), folder, name.c_str()) != 0) {
            throw EFileReplaceError(Format(Msg::err_replace, {shown}), LastSystemError());
        }
        committed_ = true;
        targetName_ = name;
        target_ = WidePath(Joined(folderPath_, name));
        return target_;
    }
    throw EFileReplaceError(Format(Msg::err_replace, {shown}), FileErrc::TooManyTries);
}

FileIdentity ReplacementFile::Identity() const {
    struct stat info {};
    fstat(file_.Get(), &info);
    return IdentityOf(info);
}

std::pair<uint64_t, uint64_t> ReplacementFile::FolderId() const {
    struct stat info {};
    fstat(folder_.Get(), &info);
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

void ReplacementFile::MakeRenameDurable() const {
    if (const std::error_code cause = FlushFolder()) throw FolderFlushError(cause);
}

std::error_code ReplacementFile::FlushFolder() const {
    // The folder is held for lookups only (O_PATH); flushing needs it opened for reading.
    const FileDescriptor folder(openat(folder_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder && fsync(folder.Get()) == 0 ? std::error_code() : LastSystemError();
}

EWriteError ReplacementFile::FolderFlushError(std::error_code cause) const {
    return EWriteError(Format(Msg::err_folder_flush, {ReadableName(target_), ReadablePath(folderPath_)}),
                       cause);
}

void ReplaceFileContents(const std::u16string& target, std::span<const uint8_t> bytes,
                         const ReplaceOptions& options) {
    ReplacementFile file = ReplacementFile::Create(target, options);
    file.OpenStream()->WriteBuffer(bytes);
    if (options.Durable) file.MakeDurable();
    file.Commit();
}

}  // namespace sleevit
