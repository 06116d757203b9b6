#include "platform/ProcessTempFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace sleevit {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLockSuffix = ".lock";
// Names a process tries after its own id when that one is taken: a cleaner holds a lock for a
// moment, and a program in another process-id namespace may share the folder. Far more than that
// means someone is blocking the folder.
constexpr int kMaxNames = 100;
// Nobody else looks into a program's temp files.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kLockFileMode = 0600;

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<pid>" or "<pid>-<n>": the names this class gives its folders, and the only ones it removes.
bool IsFolderName(std::string_view name) {
    const auto dash = name.find('-');
    return dash == std::string_view::npos
               ? AllDigits(name)
               : AllDigits(name.substr(0, dash)) && AllDigits(name.substr(dash + 1));
}

std::string LockFileName(const std::string& name) { return name + std::string(kLockSuffix); }

enum class LockOutcome { Ours, NotOurs, NoLocks };

// Locks "<name>.lock" without waiting, creating it when missing and never through a link. NotOurs
// when another program holds it, or removed it between our open and our lock (as a cleaner does).
LockOutcome LockName(int root, const std::string& name, FileDescriptor& lock) {
    const std::string lockName = LockFileName(name);
    FileDescriptor file(openat(root, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                               kLockFileMode));
    struct stat info {};
    if (!file || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return LockOutcome::NotOurs;
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? LockOutcome::NotOurs : LockOutcome::NoLocks;
    if (!NameLeadsTo(root, lockName, file.Get())) return LockOutcome::NotOurs;
    lock = std::move(file);
    return LockOutcome::Ours;
}

// A real folder (no link) that belongs to this user: another user's files are never ours to remove.
bool IsOwnFolder(int root, const std::string& name) {
    struct stat info {};
    return fstatat(root, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid();
}

void RemoveOwnFolder(const fs::path& root, int rootFd, const std::string& name) {
    if (!IsOwnFolder(rootFd, name)) return;
    std::error_code ignored;
    fs::remove_all(root / name, ignored);
}

// Removes what ended programs left: every folder, and lock file, whose lock nobody holds.
void RemoveAbandoned(const fs::path& root, int rootFd) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.ends_with(kLockSuffix)) name.resize(name.size() - kLockSuffix.size());
        if (IsFolderName(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
        FileDescriptor lock;
        if (LockName(rootFd, name, lock) != LockOutcome::Ours) continue;
        RemoveOwnFolder(root, rootFd, name);
        // The lock file goes while we hold it, so nobody takes the name through the old file.
        unlinkat(rootFd, LockFileName(name).c_str(), 0);
    }
}

}  // namespace

ProcessTempFolder::ProcessTempFolder(fs::path root) : root_(std::move(root)) {
    if (root_.empty()) return;
    std::error_code ignored;
    fs::create_directories(root_, ignored);
    const std::string id = std::to_string(getpid());
    // Where nothing could be made, writing into the folder fails later and says so.
    path_ = root_ / id;
    const FileDescriptor rootFd(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) return;
    RemoveAbandoned(root_, rootFd.Get());
    for (int n = 0; n < kMaxNames; ++n) {
        const std::string name = n == 0 ? id : id + "-" + std::to_string(n);
        FileDescriptor lock;
        const LockOutcome outcome = LockName(rootFd.Get(), name, lock);
        if (outcome == LockOutcome::NotOurs) continue;
        // A folder under a name whose lock is ours was left by an ended program with the same id.
        if (outcome == LockOutcome::Ours) RemoveOwnFolder(root_, rootFd.Get(), name);
        mkdirat(rootFd.Get(), name.c_str(), kFolderMode);
        // A link or another user's folder may stand under the name: then it is not ours to use.
        if (!IsOwnFolder(rootFd.Get(), name)) continue;
        name_ = name;
        path_ = root_ / name;
        lock_ = std::move(lock);
        return;
    }
}

ProcessTempFolder::~ProcessTempFolder() {
    if (name_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (!lock_) return;
    const FileDescriptor rootFd(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string lockName = LockFileName(name_);
    if (rootFd && NameLeadsTo(rootFd.Get(), lockName, lock_.Get()))
        unlinkat(rootFd.Get(), lockName.c_str(), 0);
}

}  // namespace sleevit
