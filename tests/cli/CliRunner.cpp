#include "cli/CliRunner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "platform/AppPaths.h"

namespace sleevit::test {

std::string CliPath() {
    // The test programs are built into the same folder as sleevit-cli.
    return (AppDir() / "sleevit-cli").string();
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CliResult RunCli(const std::vector<std::string>& args, const TempDir& scratch, const std::string& prefix,
                 const std::string& program) {
    const auto outPath = scratch / "cli.out";
    const auto errPath = scratch / "cli.err";
    // The messages' language follows the locale: English unless a test's prefix asks for another.
    std::string command = "export LC_ALL=C.UTF-8; " + prefix + " " + ShellQuote(program);
    for (const auto& arg : args) command += " " + ShellQuote(arg);
    command += " >" + ShellQuote(outPath.string()) + " 2>" + ShellQuote(errPath.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    CliResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto out = ReadFileBytes(outPath);
    const auto err = ReadFileBytes(errPath);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

}  // namespace sleevit::test
