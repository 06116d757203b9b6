/*
 * Turns the words of SLEEVIT_TEST into settings and hooks for a run, so that the process stops
 * itself at a chosen point. ApplyTestSeam splits the words and sets the chunk size, puts a probe
 * on the request or registers an observer for copies or swaps. Probes and the observers' state are
 * static, because they are still used after ApplyTestSeam has returned. Words that do not parse
 * are skipped silently.
 */
#include "cli/TestSeam.h"

#include <signal.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "platform/ReplacementFile.h"
#include "platform/Streams.h"

namespace sleevit::cli {
namespace {

std::optional<JobStep> StepNamed(const std::string& name) {
    if (name == "write") return JobStep::Write;
    if (name == "flush") return JobStep::Flush;
    if (name == "replace") return JobStep::Replace;
    if (name == "flushfolder") return JobStep::FlushFolder;
    if (name == "report") return JobStep::Report;
    return std::nullopt;
}

class StopAt : public JobProbe {
public:
    StopAt(JobStep step, std::size_t index) : step_(step), index_(index) {}
    void Before(JobStep step, std::size_t index) override {
        if (step == step_ && index == index_) raise(SIGSTOP);
    }

private:
    JobStep step_;
    std::size_t index_;
};

// Stops right after the swap of one file: the job tells which file it replaces, the replace-a-file
// facility when it has swapped.
class StopAfterSwap : public JobProbe {
public:
    explicit StopAfterSwap(std::size_t index) : index_(index) {}
    void Before(JobStep step, std::size_t index) override {
        if (step == JobStep::Replace) replacing_ = index;
    }
    static void Swapped() {
        // The observer is not told which file was swapped, so it relies on the index Before noted
        // last. With swapped:2, Before(Replace, 2) sets replacing_ to 2 and the next swap stops;
        // while replacing_ is empty nothing matches.
        if (instance_ != nullptr && instance_->replacing_ == instance_->index_) raise(SIGSTOP);
    }
    void Install() {
        instance_ = this;
        SetSwapObserver(Swapped);
    }

private:
    static inline StopAfterSwap* instance_ = nullptr;
    std::size_t index_;
    std::optional<std::size_t> replacing_;
};

// A word whose number does not read has no effect.
std::optional<uint64_t> Number(const std::string& text) {
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that is no digit: "12x" reads as 12 but ends early
    // and is refused. Empty and overflowing text is refused through the error code.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

int64_t stopAfterCopied = 0;

void StopOnceCopied(int64_t copied) {
    if (stopAfterCopied > 0 && copied >= stopAfterCopied) {
        // Cleared before the stop, so a process that is continued does not stop again at the next
        // report.
        stopAfterCopied = 0;
        raise(SIGSTOP);
    }
}

}  // namespace

void ApplyTestSeam(SaveRunRequest& request) {
    const char* seam = std::getenv("SLEEVIT_TEST");
    if (seam == nullptr) return;
    std::istringstream words(seam);
    for (std::string word; words >> word;) {
        const auto equals = word.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        const auto colon = value.find(':');
        if (key == "chunk") {
            if (const auto files = Number(value)) request.Chunks.MaxFiles = *files;
        } else if (key == "stop" && colon != std::string::npos) {
            const std::string what = value.substr(0, colon);
            const auto at = Number(value.substr(colon + 1));
            if (!at) continue;
            if (what == "copied") {
                stopAfterCopied = static_cast<int64_t>(*at);
                SetCopyObserver(StopOnceCopied);
            } else if (what == "swapped") {
                // Built once, with the index of the first call; later calls, such as one for each
                // journal of an undo, install the same probe again.
                static StopAfterSwap probe(*at);
                probe.Install();
                request.Probe = &probe;
            } else if (const auto step = StepNamed(what)) {
                static StopAt probe(*step, *at);
                request.Probe = &probe;
            }
        }
    }
}

}  // namespace sleevit::cli
