#pragma once
// Running the independent readers (python3, ffprobe, kid3-cli) that check our output.
#include <string>
#include <vector>

namespace sleevit::test {

struct ProgramResult {
    int ExitCode = -1;   // -1 when the program could not be started or did not exit
    std::string Output;  // stdout and stderr together
};

using CommandLine = std::vector<std::string>;

// Runs each command without a shell, so that no file name can change what is run, and up
// to `parallel` of them at a time. `extraEnv` holds "NAME=value" entries for all of them.
std::vector<ProgramResult> RunPrograms(const std::vector<CommandLine>& commands,
                                       const std::vector<std::string>& extraEnv = {}, size_t parallel = 1);
ProgramResult RunProgram(const CommandLine& command, const std::vector<std::string>& extraEnv = {});
// The command runs and exits with 0.
bool Available(const CommandLine& probe);

std::vector<std::string> Lines(const std::string& text);

}  // namespace sleevit::test
