/*
 * Makes permission bits testable in a process running as root by moving the work into a forked
 * child that drops to kNobody. A program is first copied to a folder open to others, then the
 * child tests access or asks the caller's question. One byte of exit code carries the answer back,
 * so each function keeps its own small code table. Without root nothing is forked.
 */
#include "support/Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "support/TestFiles.h"

namespace sleevit::test {
namespace fs = std::filesystem;

fs::path ReachableCopy(const fs::path& program) {
    // One folder for the whole process, removed with it.
    static const auto folder = std::make_unique<TempDir>();
    // Keyed by the path as given, so a repeated request returns the first copy without touching
    // the disk.
    static std::map<fs::path, fs::path> copies;
    if (const auto found = copies.find(program); found != copies.end()) return found->second;
    fs::permissions(folder->Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const fs::path copy = folder->Path() / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    copies[program] = copy;
    return copy;
}

std::optional<std::string> WhyNoUnprivilegedRun(const std::vector<fs::path>& paths) {
    if (geteuid() != 0) return std::nullopt;
    std::vector<std::string> names;
    // The strings are built before the fork, which leaves the child little to do beyond system
    // calls.
    for (const fs::path& path : paths) names.push_back(path.string());
    // The child reports by its exit code: 0 all well, 1 the switch failed, 2 + i path i is out of reach.
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The groups go first and the user last: after setuid the process no longer has the right
        // to change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
        for (size_t i = 0; i < names.size() && i < 100; ++i)
            if (access(names[i].c_str(), X_OK) != 0) _exit(static_cast<int>(2 + i));
        // _exit skips static destructors, so the child does not remove the parent's temporary
        // folder.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and counts as a failed switch.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (code == 0) return std::nullopt;
    if (code == 1)
        return "running as root, and this system does not let the test switch to user 65534, so permission "
               "bits cannot be tested";
    return "user 65534 cannot reach " + names[static_cast<size_t>(code - 2)] +
           " (a folder on the way is closed to others), so permission bits cannot be tested here";
}

std::optional<bool> AnswerAsNobody(const std::function<bool()>& question) {
    if (geteuid() != 0) return question();
    // The child answers by its exit code: 0 no, 1 yes, 2 the switch failed.
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        _exit(question() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
    return WEXITSTATUS(status) == 1;
}

}  // namespace sleevit::test
