/*
 * Forks and execs the program under test, then follows that child with signals and waitpid until
 * its end becomes an outcome. An end that WaitUntilStopped sees is kept in endStatus_, because a
 * child can be reaped just once, and Wait then reads it from there. Kill and Continue belong
 * before Wait, which sets pid_ to -1, a value that kill takes as every process it may signal.
 */
#include "reliability/CliProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "platform/AppPaths.h"

namespace sleevit::test {
namespace fs = std::filesystem;

fs::path CliProgram() {
    // The test programs are built into the same folder as sleevit-cli.
    return AppDir() / "sleevit-cli";
}

CliProcess::CliProcess(const std::vector<std::string>& args, fs::path errFile, std::optional<uid_t> asUser,
                       const std::string& testSeam, const fs::path& chosen)
    : errFile_(std::move(errFile)) {
    // Everything the child needs is prepared before fork: after it only exec-safe calls run.
    const fs::path built = chosen.empty() ? CliProgram() : chosen;
    const std::string program = (asUser ? ReachableCopy(built) : built).string();
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must not change from here on.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string errPath = errFile_.string();
    std::vector<std::string> settings;
    // An inherited SLEEVIT_TEST is dropped, so the child stops only where testSeam says; an empty
    // testSeam leaves it unset.
    for (char** setting = environ; *setting != nullptr; ++setting)
        if (std::string_view(*setting).rfind("SLEEVIT_TEST=", 0) != 0) settings.emplace_back(*setting);
    if (!testSeam.empty()) settings.push_back("SLEEVIT_TEST=" + testSeam);
    std::vector<char*> envp;
    for (auto& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int null = open("/dev/null", O_RDWR);
        // A failure before exec shows up as an exit code: 126 for the redirections, 125 for the
        // user change, 127 for exec itself.
        if (err < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        // The user goes last, since after giving up root the child could no longer change its
        // groups.
        if (asUser && (setgroups(0, nullptr) != 0 || setgid(*asUser) != 0 || setuid(*asUser) != 0))
            _exit(125);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
}

CliProcess::~CliProcess() {
    // SIGKILL ends even a stopped child, and the wait keeps it from staying a zombie.
    if (pid_ > 0 && !endStatus_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void CliProcess::Kill() { kill(pid_, SIGKILL); }

bool CliProcess::WaitUntilStopped() {
    int status = 0;
    // Without WUNTRACED this would block for as long as the child stays stopped.
    if (waitpid(pid_, &status, WUNTRACED) != pid_) throw std::runtime_error("waitpid failed");
    if (WIFSTOPPED(status)) return true;
    endStatus_ = status;
    return false;
}

void CliProcess::Continue() { kill(pid_, SIGCONT); }

CliOutcome CliProcess::Wait() {
    int status = 0;
    if (endStatus_)
        status = *endStatus_;
    else
        waitpid(pid_, &status, 0);
    pid_ = -1;
    CliOutcome outcome;
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after the child has ended, so its stderr is complete.
    std::ifstream err(errFile_);
    outcome.err.assign(std::istreambuf_iterator<char>(err), {});
    return outcome;
}

CliOutcome RunCli(const std::vector<std::string>& args, const fs::path& errFile,
                  std::optional<uid_t> asUser) {
    return CliProcess(args, errFile, asUser).Wait();
}

std::optional<uid_t> UnprivilegedUser() {
    if (geteuid() == 0) return kNobody;
    return std::nullopt;
}

void HandToUnprivilegedUser(const fs::path& path) {
    if (geteuid() == 0 && chown(path.c_str(), kNobody, kNobody) != 0)
        throw std::runtime_error("chown failed for " + path.string());
}

}  // namespace sleevit::test
