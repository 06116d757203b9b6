#include "jobs/ProcessingJob.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "embed/PlayerSafeFrames.h"
#include "imaging/ImagePreparation.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace sleevit {
namespace {

// Descriptors a file holds while its chunk is open: the file, and for a full rewrite its folder,
// the temporary file and the stream that wrote it.
constexpr uint64_t kDescriptorsPerFile = 4;
// Descriptors left for everything else the process has open.
constexpr uint64_t kDescriptorsKept = 64;

// The picture file the run embeds: the chosen one, or its scaled copy when it is too large.
std::string PreparedPictureFile(const std::string& pictureFile, const PictureScaling& scaling) {
    if (!IsJpegFileName(std::filesystem::path(pictureFile).filename().string()))
        throw Exception(Format(Msg::err_prepare_name, {ReadablePath(pictureFile)}));
    const ScaleDecision decision = DecideScaling({true, scaling.MaxWidth, scaling.MaxHeight}, true);
    if (!decision.Scale) return pictureFile;
    const auto scaled = ScalePicture(pictureFile, decision.ResizeWidth, decision.ResizeHeight,
                                     scaling.JpegQuality, scaling.TempFolder);
    return scaled ? scaled->string() : pictureFile;
}

EmbeddablePicture ReadPicture(const JobRequest& request) {
    const std::string file =
        request.Scaling ? PreparedPictureFile(request.PictureFile, *request.Scaling) : request.PictureFile;
    EmbeddablePicture picture = ReadEmbeddablePicture(file);
    if (!request.PlayerSafe) return picture;
    return {"image/jpeg", MakePlayerSafe(picture.Bytes, *request.PlayerSafe, file).Bytes};
}

// What became of a file.
struct Result {
    std::optional<std::string> Error;
    std::optional<std::string> Skipped;
    std::optional<std::string> Warning;
};

// Which file a name leads to: device and inode.
using FileKey = std::pair<uint64_t, uint64_t>;

struct ListedFile {
    FileKey Key;
    // No other name (hard link) leads to the file: every name that leads to it, through links or
    // in another spelling, stands for the same entry of its folder.
    bool OneName = false;
    int64_t Size = 0;
};

std::optional<ListedFile> Look(const std::string& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return ListedFile{{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)},
                      info.st_nlink == 1,
                      static_cast<int64_t>(info.st_size)};
}

FileKey KeyOf(const FileIdentity& identity) { return {identity.Device, identity.Inode}; }

// As many files as the descriptors allow, each chunk holding its files open until it is done.
std::size_t FilesPerChunk(const ChunkLimits& limits) {
    std::size_t files = std::max<std::size_t>(limits.MaxFiles, 1);
    struct rlimit open {};
    if (getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY) {
        const uint64_t spare = open.rlim_cur > kDescriptorsKept ? open.rlim_cur - kDescriptorsKept : 0;
        files = std::min<std::size_t>(files, std::max<uint64_t>(spare / kDescriptorsPerFile, 1));
    }
    return files;
}

class Run {
public:
    Run(const SaveRunRequest& request, const FileEdit& edit, const FileOutcomeHandler& onFile)
        : request_(request), edit_(edit), onFile_(onFile), filesPerChunk_(FilesPerChunk(request.Chunks)) {}

    JobSummary Go(std::stop_token stop) {
        const std::size_t count = request_.Files.size();
        for (std::size_t index = 0; index < count && !ended_; ++index) {
            const bool groupStarts =
                request_.Groups.empty() || index == 0 || request_.Groups[index] != request_.Groups[index - 1];
            // A chunk holds the files of one group only; a stop asked for while it completes
            // counts before the next group.
            if (groupStarts && !request_.Groups.empty()) {
                CompleteChunk();
                if (ended_) break;
            }
            if (groupStarts && stop.stop_requested()) {
                CompleteChunk();
                summary_.StopRequested = true;
                summary_.NotReached = count - index;
                return summary_;
            }
            Take(index);
        }
        CompleteChunk();
        return summary_;
    }

private:
    struct Entry {
        std::size_t Index = 0;
        std::optional<ListedFile> Listed;
        std::optional<PendingSave> Save;
        Result Outcome;
        // The same file as an earlier entry of the chunk (its position), whose outcome it shares.
        std::optional<std::size_t> SameAs;
        // The same file as one done in an earlier chunk; Outcome holds what became of it.
        bool Repeated = false;
        // Renamed over its file; the file under its name is then the new one.
        std::optional<FileKey> Replaced;
    };

    void Take(std::size_t index) {
        Entry entry;
        entry.Index = index;
        entry.Listed = Look(request_.Files[index]);
        if (entry.Listed) {
            const FileKey key = entry.Listed->Key;
            if (const auto held = chunkKeys_.find(key); held != chunkKeys_.end()) {
                if (entry.Listed->OneName) {
                    entry.SameAs = held->second;
                    chunk_.push_back(std::move(entry));
                    return;
                }
                // Another name of a file the chunk holds locked: it waits for the next chunk.
                CompleteChunk();
                if (ended_) return;
            } else if (const auto done = done_.find(key); done != done_.end() && entry.Listed->OneName) {
                entry.Outcome = done->second;
                entry.Repeated = true;
                chunk_.push_back(std::move(entry));
                return;
            }
            // The new file is the old one with a new tag, which is at most as large as the whole
            // new head of the file before it (or a fair guess for the first).
            const uint64_t mayNeed = static_cast<uint64_t>(entry.Listed->Size) + largestHead_;
            if (chunkFiles_ > 0 && chunkTemporaryBytes_ + mayNeed > request_.Chunks.MaxTemporaryBytes) {
                CompleteChunk();
                // A failure among the files just completed may have ended the run.
                if (ended_) return;
            }
            chunkKeys_[key] = chunk_.size();
        }
        Write(entry);
        const bool failed = entry.Outcome.Error.has_value();
        chunk_.push_back(std::move(entry));
        ++chunkFiles_;
        if (failed && request_.OnFailure == FailurePolicy::StopRun) {
            CompleteChunk();
            End(index);
        } else if (chunkFiles_ >= filesPerChunk_ || chunkHeldBytes_ >= request_.Chunks.MaxHeldBytes) {
            CompleteChunk();
        }
    }

    void Write(Entry& entry) {
        try {
            EditedFile edited = edit_(entry.Index, request_.Files[entry.Index], [&] {
                if (request_.Probe) request_.Probe->Before(JobStep::Write, entry.Index);
            });
            entry.Outcome.Skipped = std::move(edited.Skipped);
            entry.Outcome.Warning = std::move(edited.Warning);
            if (!edited.Save) return;
            PendingSave& save = *edited.Save;
            if (request_.Journal) {
                request_.Journal->Keep(entry.Index, request_.Files[entry.Index], save);
                save.ForgetWrittenBytes();
            }
            // The disk starts on a new file while the next files are written.
            if (save.ReplacesFile()) save.StartWriteback();
            largestHead_ = std::max(largestHead_, static_cast<uint64_t>(save.NewHeadSize()));
            chunkTemporaryBytes_ += static_cast<uint64_t>(save.TemporaryBytes());
            chunkHeldBytes_ += static_cast<uint64_t>(save.HeldBytes());
            summary_.MostTemporaryBytes = std::max(summary_.MostTemporaryBytes, chunkTemporaryBytes_);
            entry.Save.emplace(std::move(save));
        } catch (const std::exception& failure) {
            entry.Outcome.Error = failure.what();
        }
    }

    void CompleteChunk() {
        MakeJournalDurable();
        WriteInPlace();
        FlushAll();
        ReplaceAll();
        FlushFolders();
        Remember();
        Report();
        chunk_.clear();
        chunkKeys_.clear();
        chunkFiles_ = 0;
        chunkTemporaryBytes_ = 0;
        chunkHeldBytes_ = 0;
    }

    // Before any file of the chunk changes, the journal holds what each save replaces.
    void MakeJournalDurable() {
        if (!request_.Journal ||
            std::none_of(chunk_.begin(), chunk_.end(), [](const Entry& e) { return e.Save.has_value(); }))
            return;
        try {
            request_.Journal->MakeDurable();
        } catch (const std::exception& failure) {
            for (Entry& entry : chunk_) {
                if (!entry.Save) continue;
                entry.Outcome.Error = failure.what();
                entry.Save.reset();
            }
        }
    }

    // The new tags of in-place saves go over the old ones, one file after the other; the disk
    // starts on each while the next is written.
    void WriteInPlace() {
        for (Entry& entry : chunk_) {
            if (!entry.Save || entry.Save->ReplacesFile()) continue;
            try {
                entry.Save->Write();
                entry.Save->StartWriteback();
            } catch (const std::exception& failure) {
                entry.Outcome.Error = failure.what();
                entry.Save.reset();
            }
        }
    }

    // Every file's new bytes on disk. The flushes run side by side: the disk serves them together
    // far sooner than one after the other.
    void FlushAll() {
        std::vector<Entry*> written;
        for (Entry& entry : chunk_)
            if (entry.Save) written.push_back(&entry);
        const auto flush = [&](std::size_t at) {
            Entry& entry = *written[at];
            try {
                if (request_.Probe) request_.Probe->Before(JobStep::Flush, entry.Index);
                entry.Save->Flush();
            } catch (const std::exception& failure) {
                entry.Outcome.Error = failure.what();
            }
        };
        if (written.size() == 1) {
            flush(0);
        } else if (written.size() > 1) {
            if (!pool_) pool_ = std::make_unique<WorkerPool>(kFileWorkers);
            pool_->Run(written.size(), flush);
        }
        // A full rewrite not known to be on disk is abandoned: its file keeps the old bytes.
        for (Entry* entry : written)
            if (entry->Outcome.Error) entry->Save.reset();
    }

    void ReplaceAll() {
        for (Entry& entry : chunk_) {
            if (!entry.Save || !entry.Save->ReplacesFile()) continue;
            try {
                if (request_.Probe) request_.Probe->Before(JobStep::Replace, entry.Index);
                entry.Save->Commit();
                entry.Replaced = KeyOf(entry.Save->Replacement()->Identity());
            } catch (const std::exception& failure) {
                entry.Outcome.Error = failure.what();
                entry.Save.reset();
            }
        }
    }

    // Each folder a file was renamed in, flushed once; until then no rename of it counts as done.
    void FlushFolders() {
        std::map<FileKey, std::vector<Entry*>> folders;
        for (Entry& entry : chunk_)
            if (entry.Replaced) folders[entry.Save->Replacement()->FolderId()].push_back(&entry);
        for (const auto& [folder, entries] : folders) {
            std::error_code cause;
            try {
                if (request_.Probe) request_.Probe->Before(JobStep::FlushFolder, entries.front()->Index);
                cause = entries.front()->Save->Replacement()->FlushFolder();
            } catch (const std::system_error& failure) {
                cause = failure.code();
            } catch (const std::exception&) {
                cause = std::make_error_code(std::errc::io_error);
            }
            if (!cause) continue;
            for (Entry* entry : entries)
                entry->Outcome.Error = entry->Save->Replacement()->FolderFlushError(cause).what();
        }
    }

    // What became of each file, under the name of the file now there; the journal told how each
    // saved file looks now; and the files let go.
    void Remember() {
        for (Entry& entry : chunk_) {
            if (entry.Listed && !entry.SameAs && !entry.Repeated)
                done_[entry.Replaced.value_or(entry.Listed->Key)] = entry.Outcome;
            if (request_.Journal && entry.Save && !entry.Outcome.Error)
                if (const auto identity = entry.Save->IdentityAfter())
                    request_.Journal->Saved(entry.Index, *identity);
            entry.Save.reset();
        }
    }

    void Report() {
        for (const Entry& entry : chunk_) {
            const Result& result = entry.SameAs ? chunk_[*entry.SameAs].Outcome : entry.Outcome;
            const std::optional<std::string>& error = result.Error;
            if (request_.Probe) request_.Probe->Before(JobStep::Report, entry.Index);
            error ? ++summary_.Failed : result.Skipped ? ++summary_.Skipped : ++summary_.Processed;
            if (onFile_)
                onFile_({entry.Index, request_.Files[entry.Index], error, result.Skipped,
                         error ? std::nullopt : result.Warning});
            if (error && request_.OnFailure == FailurePolicy::StopRun && !ended_) End(chunk_.back().Index);
        }
    }

    // The run ends behind the file at `last`.
    void End(std::size_t last) {
        ended_ = true;
        summary_.NotReached = request_.Files.size() - last - 1;
    }

    const SaveRunRequest& request_;
    const FileEdit& edit_;
    const FileOutcomeHandler& onFile_;
    const std::size_t filesPerChunk_;
    JobSummary summary_;
    bool ended_ = false;

    std::vector<Entry> chunk_;
    std::map<FileKey, std::size_t> chunkKeys_;
    std::size_t chunkFiles_ = 0;
    uint64_t chunkTemporaryBytes_ = 0;
    uint64_t chunkHeldBytes_ = 0;
    uint64_t largestHead_ = 0;
    // Outcomes of the files done in earlier chunks.
    std::map<FileKey, Result> done_;
    std::unique_ptr<WorkerPool> pool_;
};

}  // namespace

JobSummary RunSaves(const SaveRunRequest& request, const FileEdit& edit, const FileOutcomeHandler& onFile,
                    std::stop_token stop) {
    KeepFreedMemoryForReuse();
    return Run(request, edit, onFile).Go(stop);
}

JobSummary RunProcessingJob(Ttagimager& imager, const JobRequest& request, const FileOutcomeHandler& onFile,
                            std::stop_token stop) {
    std::optional<EmbeddablePicture> picture;
    if (request.Action == JobAction::AddPicture) picture = ReadPicture(request);
    const FrameStyle style = request.PlayerSafe ? FrameStyle::PlayerSafe : FrameStyle::Standard;
    const FileEdit edit = [&](std::size_t, const std::string& file, const std::function<void()>& read) {
        try {
            imager.OpenFile(file);
            read();
            EditedFile edited;
            if (picture)
                edited.Skipped = SkipReason(*imager.Tag, request.Replace, request.PictureType, *picture);
            if (!edited.Skipped) {
                PendingSave save = picture ? imager.BeginAddPicture(*picture, request.PictureType, style)
                                           : imager.BeginRemoveAllPictures();
                const auto tagBytes = static_cast<uint64_t>(save.NewHeadSize());
                if (request.PlayerSafe && tagBytes > kPlayerTagLimit)
                    edited.Warning = Format(Msg::warn_tag_over_3mib, {std::to_string(tagBytes)});
                edited.Save.emplace(std::move(save));
            }
            imager.CloseFile();
            return edited;
        } catch (...) {
            // The failed file's tag is dropped unsaved; the next file starts clean.
            imager.CloseFile();
            throw;
        }
    };
    return RunSaves(request, edit, onFile, stop);
}

}  // namespace sleevit
