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
    CliProcess(const std::vector<std::string>& args, std::filesystem::path errFile,
               std::optional<uid_t> asUser = std::nullopt);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Kill();
    CliOutcome Wait();

private:
    pid_t pid_ = -1;
    std::filesystem::path errFile_;
};

std::filesystem::path CliProgram();
CliOutcome RunCli(const std::vector<std::string>& args, const std::filesystem::path& errFile,
                  std::optional<uid_t> asUser = std::nullopt);

// The user the permission tests run the program as: kNobody when we are root, else ourselves.
std::optional<uid_t> UnprivilegedUser();
// Makes `path` belong to the user UnprivilegedUser() runs as.
void HandToUnprivilegedUser(const std::filesystem::path& path);

}  // namespace sleevit::test
