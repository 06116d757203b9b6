#pragma once
// The processing run: one picture into every listed MP3 file, or every picture out of them. The
// window and the command line both drive it; each decides how a file's outcome is shown and
// whether a failure ends the run.
//
// Files are processed in chunks. Each file of a chunk gets its new tag ready (for a full rewrite:
// the complete new file, written into its temporary file); the journal, when the run keeps one,
// is told what each save will replace and made durable; then the new tags of in-place saves are
// written, the chunk's files flushed to disk together, the rewritten ones renamed over their files
// and each folder flushed once. Only then is a file reported done: success means the new bytes,
// and for a full rewrite the rename, are on disk. A file whose flush, rename or folder flush
// failed is reported failed with the cause.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "embed/ReplaceRules.h"
#include "embed/TagImager.h"
#include "imaging/PlayerSafePicture.h"
#include "jobs/RunJournal.h"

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

// How large a chunk may grow. A chunk ends before a file when it holds MaxFiles files, or when that
// file's temporary file could take the chunk's temporary files past MaxTemporaryBytes (a file
// larger than that goes alone), so that a run over large files never fills the disk with them;
// and after a file whose new tag, waiting in memory to be written in place, takes the tags held
// past MaxHeldBytes.
struct ChunkLimits {
    std::size_t MaxFiles = 64;
    uint64_t MaxTemporaryBytes = uint64_t{256} << 20;
    uint64_t MaxHeldBytes = uint64_t{64} << 20;
};

// The steps a chunk takes for its files, in this order.
enum class JobStep {
    Write,        // the file read; its new tag ready (a full rewrite's new file written)
    Flush,        // written in place, flushed to disk, on several threads at once
    Replace,      // the last change check and the rename of a full rewrite
    FlushFolder,  // a folder of renamed files flushed, once per folder
    Report,       // the outcome handed to the caller
};

// What a test may watch in a run: each step of each file, and failures it makes happen.
class JobProbe {
public:
    virtual ~JobProbe() = default;
    // Runs right before `step` for the file at `index` (FlushFolder: the first file of the
    // folder). An exception raised at Write, Flush, Replace or FlushFolder counts as that step's
    // failure, for the file or for every file of the folder. Flush is called from several
    // threads at once.
    virtual void Before(JobStep step, std::size_t index) = 0;
};

// What every run that saves files has: the files, what a failure does, the chunks, a probe for
// tests and the journal.
struct SaveRunRequest {
    // Paths in the system code page, processed in this order. A file listed again (under the
    // same or another name that leads to the same file) is done once: the later entries share
    // the first one's outcome.
    std::vector<std::string> Files;
    // Without groups, a stop request is looked at between any two files. With them (one number
    // per file, equal for the files of one group, which follow each other), a chunk never holds
    // files of two groups and a stop request is looked at only between groups: a run over albums
    // stops between albums.
    std::vector<std::size_t> Groups;
    FailurePolicy OnFailure = FailurePolicy::StopRun;
    ChunkLimits Chunks;
    // Keeps what the run replaces; none when null.
    RunJournal* Journal = nullptr;
    // For tests.
    JobProbe* Probe = nullptr;
};

struct JobRequest : SaveRunRequest {
    JobAction Action = JobAction::AddPicture;
    // For AddPicture: the picture file and its ID3v2 picture type (mapped as Ttagimager does).
    std::string PictureFile;
    int PictureType = 0;
    // For AddPicture: only JPEG files (named .jpg or .jpeg) can be scaled.
    std::optional<PictureScaling> Scaling;
    // For AddPicture: the picture (a JPEG or PNG file; after scaling, when both are asked for)
    // made player-safe once, before the run, and written in player-safe frames.
    std::optional<PlayerSafeLimits> PlayerSafe;
    // For AddPicture: which files keep the picture they have.
    ReplaceRule Replace = ReplaceRule::Always;
};

struct FileOutcome {
    // Position in JobRequest::Files.
    std::size_t Index = 0;
    const std::string& File;
    // Empty when the file was processed; else the failure's message, which names the file.
    std::optional<std::string> Error;
    // Why the file was left as it was under the replace rule; it was not written.
    std::optional<std::string> Skipped;
    // Something the user should know about a file that was written: a player-safe tag larger
    // than some players take.
    std::optional<std::string> Warning;
};

struct JobSummary {
    std::size_t Processed = 0;
    // Left as they were by the replace rule.
    std::size_t Skipped = 0;
    std::size_t Failed = 0;
    // Files never reached: after a failure under StopRun, or after a stop request.
    std::size_t NotReached = 0;
    bool StopRequested = false;
    // The most bytes the run's temporary files held at one moment.
    uint64_t MostTemporaryBytes = 0;
};

// Called for each file once its chunk is done, in list order, on the caller's thread; may be empty.
using FileOutcomeHandler = std::function<void(const FileOutcome&)>;

// What the edit of a file made of it: its save begun, or no save and why the file is left as it is.
struct EditedFile {
    EditedFile() = default;
    EditedFile(PendingSave save) : Save(std::move(save)) {}  // NOLINT: an edit that only saves
    std::optional<PendingSave> Save;
    std::optional<std::string> Skipped;
    // See FileOutcome::Warning.
    std::optional<std::string> Warning;
};

// Reads the file at `index` of the run and begins its save (or says why the file is left as it
// is); raises the file's failure. It calls `read` once the file is read, before its new bytes are
// made: the moment of the Write step.
using FileEdit =
    std::function<EditedFile(std::size_t index, const std::string& file, const std::function<void()>& read)>;

// The run of saves under every processing job: `edit` for each file, in chunks as described above.
// A stop request is looked at between files (or groups), never during one: the chunk under way is
// completed and reported, so a file is always either done or untouched. Under StopRun no file
// after a failing one is started; files of its chunk that were already written are completed and
// reported, so a caller that wants the run to end exactly at the failing file uses chunks of one
// file.
JobSummary RunSaves(const SaveRunRequest& request, const FileEdit& edit, const FileOutcomeHandler& onFile,
                    std::stop_token stop = {});

// Runs the job with the caller's embedder through RunSaves. The picture is read, checked (and
// scaled) once, before any file is touched: a picture that cannot be used raises its error (naming
// the picture file) and no file is changed.
JobSummary RunProcessingJob(Ttagimager& imager, const JobRequest& request, const FileOutcomeHandler& onFile,
                            std::stop_token stop = {});

}  // namespace sleevit
