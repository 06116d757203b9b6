#pragma once
// Runs the built sleevit-cli as a user would, from a shell, and collects what it printed.
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace sleevit::test {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string CliPath();
// Runs sleevit-cli (or `program`) with `args`; `prefix` goes in front of the command (e.g. a
// setpriv call).
CliResult RunCli(const std::vector<std::string>& args, const TempDir& scratch, const std::string& prefix = "",
                 const std::string& program = CliPath());
std::string ShellQuote(const std::string& text);

}  // namespace sleevit::test
