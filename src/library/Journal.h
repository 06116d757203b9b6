#pragma once
// The journal of one run that writes files: per file, what its save replaced (the old tag and
// ID3v1 record, pictures included) and how the file looked before and after, kept on disk before
// the file is touched. From it `undo` puts every file back as it was, and a save cut short in the
// middle of writing over a tag is mended.
#include <cstddef>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "jobs/RunJournal.h"
#include "library/JournalRecords.h"
#include "platform/FileDescriptor.h"

namespace sleevit {

class Journal final : public RunJournal {
public:
    // The journal of the run `command` ("embed", "library fill", ...) in `folder`, made by Open or
    // when the first file is kept.
    Journal(std::filesystem::path folder, std::string command);
    // Ends the journal as Finish does, quietly.
    ~Journal() override;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Makes the journal's file now, so that a run cut short before its first save still leaves
    // the newest journal (with nothing to undo). Raises EWriteError naming the folder.
    void Open();
    // Raises EWriteError naming the journal when it cannot be made or written.
    void Keep(std::size_t index, const std::string& file, PendingSave& save) override;
    void MakeDurable() override;
    void Saved(std::size_t index, const FileIdentity& identity) override;
    // Marks the run as ended (no file of it is mid-save) and makes the journal durable; the journal
    // of a run that kept no file is removed.
    void Finish();

    // The journal's file; empty while no file was kept.
    const std::filesystem::path& Path() const { return path_; }

private:
    void Append(RecordKind kind, std::span<const uint8_t> payload);
    std::vector<ContentHash> KeepChunks(std::span<const uint8_t> bytes);
    void WriteBuffered();
    [[noreturn]] void Fail(std::error_code cause) const;

    std::filesystem::path folder_;
    std::string command_;
    std::filesystem::path path_;
    FileDescriptor file_;
    std::vector<uint8_t> buffer_;
    std::set<ContentHash> chunks_;
    bool folderDurable_ = false;
    std::size_t kept_ = 0;
    bool finished_ = false;
};

// Marks the journal of a run that never ended as ended, once none of its files is torn: what a
// crash cut short at its end is cut off, and an end record written. False, with nothing changed,
// when it is held by a running program or cannot be written.
bool EndInterruptedJournal(const std::filesystem::path& path, int64_t readableEnd);

// A name for the journal of a run started now: the time (UTC) it started and the process, so
// that names sort by time.
std::string JournalName(int attempt);

}  // namespace sleevit
