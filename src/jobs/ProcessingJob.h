#pragma once
// The processing run: one picture into every listed MP3 file, or every picture out of them,
// one file after the other. The window and the command line both drive it; each decides how
// a file's outcome is shown and whether a failure ends the run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "embed/TagImager.h"

namespace sleevit {

enum class JobAction {
    AddPicture,         // the picture, replacing the pictures of its type
    RemoveAllPictures,  // every picture goes
};

enum class FailurePolicy {
    StopRun,       // the first failing file ends the run (the window)
    GoOnWithNext,  // every file is tried (the command line)
};

// Scale the picture down before the run, as the window does when it selects a picture with
// scaling switched on; a maximum of -1 stands for 1000 pixels.
struct PictureScaling {
    int32_t MaxWidth = 500;
    int32_t MaxHeight = 500;
    int32_t JpegQuality = 70;
    // Where the scaled copy is written.
    std::filesystem::path TempFolder;
};

struct JobRequest {
    // Paths in the system code page, processed in this order; the same file may come twice.
    std::vector<std::string> Files;
    JobAction Action = JobAction::AddPicture;
    // For AddPicture: the picture file and its ID3v2 picture type (mapped as Ttagimager does).
    std::string PictureFile;
    int PictureType = 0;
    // For AddPicture: only JPEG files (named .jpg or .jpeg) can be scaled.
    std::optional<PictureScaling> Scaling;
    FailurePolicy OnFailure = FailurePolicy::StopRun;
};

struct FileOutcome {
    // Position in JobRequest::Files.
    std::size_t Index = 0;
    const std::string& File;
    // Empty when the file was processed; else the failure's message, which names the file.
    std::optional<std::string> Error;
};

struct JobSummary {
    std::size_t Processed = 0;
    std::size_t Failed = 0;
    // Files never reached: after a failure under StopRun, or after a stop request.
    std::size_t NotReached = 0;
    bool StopRequested = false;
};

// Called after each file, on the caller's thread, with the file's outcome.
using FileOutcomeHandler = std::function<void(const FileOutcome&)>;

// Runs the job with the caller's embedder. The picture is read, checked (and scaled) once,
// before any file is touched: a picture that cannot be used raises its error (naming the picture
// file) and no file is changed. A stop request is looked at between files, never during one, so
// a file is always either done or untouched.
JobSummary RunProcessingJob(Ttagimager& imager, const JobRequest& request, const FileOutcomeHandler& onFile,
                            std::stop_token stop = {});

}  // namespace sleevit
