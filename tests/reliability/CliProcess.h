#pragma once
// sleevit-cli as a child process the test can start, kill at any moment, and run as an
// unprivileged user, with what it printed on stderr kept for the checks.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/Unprivileged.h"

namespace sleevit::test {

struct CliOutcome {
    bool killed = false;
    int exitCode = -1;
    std::string err;
};

class CliProcess {
public:
    // Starts sleevit-cli with `args`; stderr goes to `errFile`. With `asUser` the child drops
    // to that user and group (and no others) and runs a copy of the program that user can reach.
    // `testSeam` is the value of SLEEVIT_TEST for the child (see src/cli/TestSeam.h): where it
    // stops itself, so that a test interrupts it at a moment it chooses. `program` runs instead of
    // the built sleevit-cli when given (a portable copy of it).
    CliProcess(const std::vector<std::string>& args, std::filesystem::path errFile,
               std::optional<uid_t> asUser = std::nullopt, const std::string& testSeam = {},
               const std::filesystem::path& program = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Kill();
    // Waits until the child has stopped itself at its seam (true) or ended (false; Wait then
    // gives its outcome).
    bool WaitUntilStopped();
    // Lets a stopped child go on.
    void Continue();
    CliOutcome Wait();

private:
    pid_t pid_ = -1;
    std::filesystem::path errFile_;
    // Set when WaitUntilStopped saw the child end.
    std::optional<int> endStatus_;
};

std::filesystem::path CliProgram();
CliOutcome RunCli(const std::vector<std::string>& args, const std::filesystem::path& errFile,
                  std::optional<uid_t> asUser = std::nullopt);

// The user the permission tests run the program as: kNobody when we are root, else ourselves.
std::optional<uid_t> UnprivilegedUser();
// Makes `path` belong to the user UnprivilegedUser() runs as.
void HandToUnprivilegedUser(const std::filesystem::path& path);

}  // namespace sleevit::test
