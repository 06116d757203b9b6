#pragma once
// A journal read back: the run it belongs to, its files' entries, the files saved, whether the
// run ended, and the kept bytes. Reads the readable part of a journal cut short by a crash.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/JournalRecords.h"
#include "platform/FileDescriptor.h"

namespace sleevit {

class JournalFile {
public:
    // Raises EFOpenError naming the file when it cannot be opened, EReadError when it is no
    // journal (its mark is missing).
    explicit JournalFile(const std::filesystem::path& path);

    const std::filesystem::path& Path() const { return path_; }
    // From the header: "embed", "library fill", ...; and the time it started, "2025-01-31T12:00:00Z".
    const std::string& Command() const { return command_; }
    const std::string& Started() const { return started_; }
    // In the order they were kept.
    const std::vector<FileEntry>& Entries() const { return entries_; }
    // The file of an entry as its save left it; nothing when the journal does not say (the run
    // ended before, or the save failed).
    std::optional<FileIdentity> SavedAs(uint32_t index) const;
    // The run ended: none of its files is mid-save.
    bool Ended() const { return ended_; }
    // Where the readable records end: the file's size, unless a crash cut the last one short.
    int64_t ReadableEnd() const { return readableEnd_; }

    // The bytes kept as these chunks, each checked against its hash. Raises EReadError naming the
    // journal when one is missing or damaged.
    std::vector<uint8_t> Bytes(const std::vector<ContentHash>& chunks) const;

private:
    void ReadRecords();

    std::filesystem::path path_;
    FileDescriptor file_;
    std::string command_;
    std::string started_;
    std::vector<FileEntry> entries_;
    std::map<uint32_t, FileIdentity> saved_;
    bool ended_ = false;
    int64_t readableEnd_ = 0;
    // Where each chunk's bytes are in the file, and how many.
    std::map<ContentHash, std::pair<int64_t, uint32_t>> chunks_;
};

}  // namespace sleevit
