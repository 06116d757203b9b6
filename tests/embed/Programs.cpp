/*
 * Runs external programs without a shell and collects the exit code and output of each.
 * RunPrograms starts children up to the limit, waits for whichever ends first and stores its
 * result at the index of its command, so results keep the order of the commands. Each child writes
 * to its own numbered file in a temporary folder, read once the child has ended, so no pipe can
 * fill up and block it.
 */
#include "embed/Programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <sstream>

#include "support/TestFiles.h"

extern char** environ;

namespace sleevit::test {
namespace {

// The pointers lead into the given strings, which must outlive them and stay unchanged.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::vector<ProgramResult> RunPrograms(const std::vector<CommandLine>& commands,
                                       const std::vector<std::string>& extraEnv, size_t parallel) {
    TempDir outputs;
    std::vector<std::string> env(extraEnv);
    // Inherited entries come after extraEnv, so a lookup from the front finds the caller's value
    // first.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    const std::vector<char*> envp = NullTerminated(env);

    std::vector<ProgramResult> results(commands.size());
    std::map<pid_t, size_t> running;
    const auto outputOf = [&](size_t i) { return (outputs / std::to_string(i)).string(); };
    const auto start = [&](size_t i) {
        std::vector<std::string> args = commands[i];
        const std::vector<char*> argv = NullTerminated(args);
        const std::string output = outputOf(i);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Actions run in the order added: stdout must already point to the file when stderr is
        // made a copy of it.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        // A command that fails to start never enters the map, and its result keeps the default
        // exit code of -1.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) running[pid] = i;
        posix_spawn_file_actions_destroy(&actions);
    };

    size_t next = 0;
    while (next < commands.size() || !running.empty()) {
        while (next < commands.size() && running.size() < std::max<size_t>(parallel, 1)) start(next++);
        if (running.empty()) continue;
        int status = 0;
        // Takes any child of this process; one that was not started here is dropped by the lookup
        // below.
        const pid_t pid = waitpid(-1, &status, 0);
        const auto finished = running.find(pid);
        if (finished == running.end()) continue;
        ProgramResult& result = results[finished->second];
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const Bytes output = ReadFileBytes(outputOf(finished->second));
        result.Output.assign(output.begin(), output.end());
        running.erase(finished);
    }
    return results;
}

ProgramResult RunProgram(const CommandLine& command, const std::vector<std::string>& extraEnv) {
    return RunPrograms({command}, extraEnv).front();
}

bool Available(const CommandLine& probe) { return RunProgram(probe).ExitCode == 0; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace sleevit::test
