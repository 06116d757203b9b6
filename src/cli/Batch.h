#pragma once
// Runs one action per file: every file is tried, each failure is reported on stderr with
// the file's name and the error's message, and the exit status says whether all succeeded.
#include <functional>
#include <string>
#include <vector>

namespace sleevit::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using FileAction = std::function<void(const std::string& file)>;

int RunBatch(const std::vector<std::string>& files, const FileAction& action);

// Prints "sleevit-cli: <file>: <message>" on stderr.
void ReportFailure(const std::string& file, const std::string& message);

}  // namespace sleevit::cli
