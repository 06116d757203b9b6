#pragma once
// Runs one action (or the processing job) per file: every file is tried, each failure is reported on stderr
// with the file's name and the error's message, and the exit status says whether all succeeded.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/RunJournal.h"
#include "jobs/ProcessingJob.h"

namespace sleevit::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

using FileAction = std::function<void(const std::string& file)>;

int RunBatch(const std::vector<std::string>& files, const FileAction& action);

// The processing job with every file tried, drawn and reported like RunBatch, keeping the journal
// chosen. A picture that cannot be used is reported once, under the picture's name, and no file
// is touched.
int RunJob(JobRequest request, const JournalChoice& journal);

// A progress bar on stderr while files are worked on.
class ProgressBar {
public:
    // Drawn only when stderr is a terminal and there is more than one file.
    explicit ProgressBar(std::size_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void Show(std::size_t done, const std::string& current);
    // Clears the bar so that a message can be printed on a line of its own.
    void Clear();

private:
    std::size_t total_;
    bool enabled_;
};

// Prints "sleevit-cli: <file>: <message>" on stderr, control characters of both shown as \xNN.
void ReportFailure(const std::string& file, const std::string& message);

}  // namespace sleevit::cli
