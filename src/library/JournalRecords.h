#pragma once
// The journal's file format. A journal is a file of records, each
//
//   u32 payload length (big-endian) | u8 kind | payload | 16-byte BLAKE2b of kind and payload
//
// behind a fixed mark that tells the file as Sleevit's. A record cut short by a crash, or any
// damage, ends the readable part: what stands before it is sound. Tag bytes are kept as chunks
// cut where their content says (content-defined chunking), each chunk once per journal, so that a
// cover embedded into a thousand files is kept once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/ContentHash.h"
#include "platform/UnicodeFileUtils.h"

namespace sleevit {

// The first bytes of every journal.
inline constexpr std::string_view kJournalMark = "sleevit journal\n";
// The name every journal ends in.
inline constexpr std::string_view kJournalExtension = ".journal";

enum class RecordKind : uint8_t {
    Header = 'H',  // the run: JSON {"command", "started", "pid"}
    Chunk = 'C',   // bytes of a tag, known by their hash
    File = 'F',    // a file's entry, kept before its save touches it
    Saved = 'S',   // the file as its save left it
    End = 'E',     // the run ended: no file of it is mid-save
};

// A record's payload is never longer: the largest is a file entry listing the chunks of a tag of
// up to 256 MiB.
constexpr uint32_t kMaxRecordPayload = 64u << 20;
// The bytes a record adds to its payload.
constexpr std::size_t kRecordOverhead = 4 + 1 + 16;

// Where content-defined chunking cuts `bytes`: the end of each chunk, in order.
std::vector<std::size_t> ChunkEnds(std::span<const uint8_t> bytes);

// A file's entry: what its save replaced and what it wrote.
struct FileEntry {
    uint32_t Index = 0;
    // The path as the run was given it (native bytes).
    std::string Path;
    FileIdentity Before;
    int64_t OldSize = 0;
    int64_t OldHeadSize = 0;
    int64_t OldTailSize = 0;
    int64_t NewHeadSize = 0;
    int64_t NewTailSize = 0;
    // The save wrote over the old head (same size): it can tear.
    bool InPlace = false;
    std::vector<ContentHash> OldHead;
    std::vector<uint8_t> OldTail;
    ContentHash NewHeadHash{};
    // For an in-place save only: the chunks of the new head, to write it again over a torn one.
    std::vector<ContentHash> NewHead;
    std::vector<uint8_t> NewTail;

    int64_t NewSize() const { return NewHeadSize + (OldSize - OldHeadSize - OldTailSize) + NewTailSize; }
};

// Record payloads.
std::vector<uint8_t> EncodeFileEntry(const FileEntry& entry);
std::optional<FileEntry> DecodeFileEntry(std::span<const uint8_t> payload);
std::vector<uint8_t> EncodeSaved(uint32_t index, const FileIdentity& identity);
std::optional<std::pair<uint32_t, FileIdentity>> DecodeSaved(std::span<const uint8_t> payload);

// One whole record.
std::vector<uint8_t> EncodeRecord(RecordKind kind, std::span<const uint8_t> payload);

}  // namespace sleevit
