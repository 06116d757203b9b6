/*
 * Takes a list of files one by one, goes on after a failure and folds the outcomes into one exit
 * status. RunBatch catches what an action throws, while RunJob hands the loop to the processing
 * job and hears of each file through a callback. Both clear the ProgressBar before they print a
 * failure, since bar and messages share the terminal. RunJob starts the journal before the job and
 * ends it with the final status.
 */
#include "cli/Batch.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "cli/TestSeam.h"
#include "platform/Text.h"

namespace sleevit::cli {

// Requiring more than one file also keeps a total of zero away from the division in Show.
ProgressBar::ProgressBar(std::size_t total) : total_(total), enabled_(isatty(STDERR_FILENO) && total > 1) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Show(std::size_t done, const std::string& current) {
    if (!enabled_) return;
    constexpr int kWidth = 30;
    // Multiplying before dividing keeps the fraction: 3 of 12 files gives 90 / 12 = 7 marks and 23
    // dots. `done` must not exceed the total, or the count of dots turns negative.
    const int filled = static_cast<int>(kWidth * done / total_);
    std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu %s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), done, total_, ReadablePath(current).c_str());
    std::fflush(stderr);
}

void ProgressBar::Clear() {
    if (enabled_) std::fputs("\r\033[K", stderr);
}

void ReportFailure(const std::string& file, const std::string& message) {
    std::cerr << "sleevit-cli: " << ReadablePath(file) << ": " << ReadablePath(message) << '\n';
}

int RunJob(JobRequest request, const JournalChoice& journalChoice) {
    request.OnFailure = FailurePolicy::GoOnWithNext;
    ApplyTestSeam(request);
    int status = kExitOk;
    std::unique_ptr<Journal> journal;
    try {
        journal = StartJournal(journalChoice, request.Files);
    } catch (const std::exception& error) {
        std::cerr << "sleevit-cli: " << error.what() << '\n';
        return kExitFailure;
    }
    // The job gets a plain pointer; the unique_ptr above keeps ownership and must outlive the run.
    request.Journal = journal.get();
    const std::vector<std::string>& files = request.Files;
    ProgressBar progress(files.size());
    if (!files.empty()) progress.Show(0, files.front());
    Ttagimager imager;
    try {
        const JobSummary summary = RunProcessingJob(imager, request, [&](const FileOutcome& outcome) {
            if (outcome.Error || outcome.Warning) progress.Clear();
            if (outcome.Error) ReportFailure(outcome.File, *outcome.Error);
            if (outcome.Warning) ReportFailure(outcome.File, "warning: " + *outcome.Warning);
            if (outcome.Skipped) {
                progress.Clear();
                std::cout << ReadablePath(outcome.File) << ": skipped: " << *outcome.Skipped << std::endl;
            }
            // The bar names the file that comes next: after index 0 of 3 it shows 1/3 with the
            // second name. After the last file there is none to name.
            const size_t next = outcome.Index + 1;
            if (next < files.size()) progress.Show(next, files[next]);
        });
        status = summary.Failed == 0 ? kExitOk : kExitFailure;
    } catch (const std::exception& error) {
        progress.Clear();
        ReportFailure(request.PictureFile, error.what());
        status = kExitFailure;
    }
    EndJournal(journal.get(), status);
    return status;
}

int RunBatch(const std::vector<std::string>& files, const FileAction& action) {
    ProgressBar progress(files.size());
    int status = kExitOk;
    for (size_t i = 0; i < files.size(); ++i) {
        // Drawn before the action, so `i` counts the files already behind: the second of four
        // shows 1/4.
        progress.Show(i, files[i]);
        try {
            action(files[i]);
        } catch (const std::exception& error) {
            progress.Clear();
            ReportFailure(files[i], error.what());
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace sleevit::cli
