/*
 * Turns file entries, saved identities and whole records into bytes and back, and finds where tag
 * bytes are cut into chunks. The encoders append big-endian fields through one writer, and the
 * decoders read the same fields in the same order, so a change to one side needs the same change
 * on the other. Payloads carry no field names or version, which makes that order the format
 * itself. A decoder answers nothing for a payload that is too short, too long or inconsistent.
 * EncodeRecord then wraps a payload of whatever kind with its length, kind and checksum.
 */
#include "library/JournalRecords.h"

#include <algorithm>

#include "platform/ByteReader.h"

namespace sleevit {
namespace {

// Chunks are cut where the rolling hash of the last bytes has its low bits clear: about every
// 8 KiB, never shorter than 2 KiB nor longer than 64 KiB.
constexpr std::size_t kMinChunk = 2 * 1024;
constexpr std::size_t kMaxChunk = 64 * 1024;
// Thirteen bits are all clear once in 8192 values on average. Each step of the hash shifts left by
// one, so a byte's number has left these bits after 13 further steps, and a cut depends on just
// the last few bytes before it.
constexpr uint64_t kCutMask = (uint64_t{1} << 13) - 1;

// Moves `state` on and returns a scrambled copy, so repeated calls give a fixed sequence. Unsigned
// arithmetic wraps, which the multiplications rely on.
constexpr uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// One random number per byte value, the same in every build: the cut points of a journal must
// not depend on the program that wrote it.
constexpr std::array<uint64_t, 256> kGear = [] {
    std::array<uint64_t, 256> gear{};
    // Another start value or fill order would move the cut points, and equal tags would no longer
    // fall into equal chunks across builds.
    uint64_t state = 0x5EE71715EE717150ull;
    for (auto& value : gear) value = SplitMix(state);
    return gear;
}();

class Writer {
public:
    void U8(uint8_t value) { bytes_.push_back(value); }
    void U32(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
    }
    void U64(uint64_t value) {
        U32(static_cast<uint32_t>(value >> 32));
        U32(static_cast<uint32_t>(value));
    }
    void I64(int64_t value) { U64(static_cast<uint64_t>(value)); }
    // The length goes first so that ReadBytes knows how much to take; an empty span is written as
    // four zero bytes.
    void Bytes(std::span<const uint8_t> bytes) {
        U32(static_cast<uint32_t>(bytes.size()));
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    // The prefix counts hashes, not bytes: two hashes of 16 bytes are written as the number 2 and
    // 32 bytes.
    void Hashes(const std::vector<ContentHash>& hashes) {
        U32(static_cast<uint32_t>(hashes.size()));
        for (const ContentHash& hash : hashes) bytes_.insert(bytes_.end(), hash.begin(), hash.end());
    }
    void Identity(const FileIdentity& identity) {
        U64(identity.Device);
        U64(identity.Inode);
        I64(identity.Size);
        I64(identity.ModifiedNs);
        I64(identity.ChangedNs);
    }
    // Moves the buffer out, so it is the last call on a writer.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

uint64_t U64(ByteReader& reader) {
    // The high half is read in a statement of its own, because the order of two reads within one
    // expression is not fixed. It is held in 64 bits so that the shift by 32 keeps it.
    const uint64_t high = reader.U32BE();
    return (high << 32) | reader.U32BE();
}

std::vector<uint8_t> ReadBytes(ByteReader& reader) {
    const uint32_t size = reader.U32BE();
    const auto bytes = reader.Take(size);
    return {bytes.begin(), bytes.end()};
}

ContentHash ReadHash(ByteReader& reader) {
    ContentHash hash{};
    const auto bytes = reader.Take(hash.size());
    std::copy(bytes.begin(), bytes.end(), hash.begin());
    return hash;
}

std::vector<ContentHash> ReadHashes(ByteReader& reader) {
    const uint32_t count = reader.U32BE();
    // Checked against what is left before anything is sized by the count.
    if (!reader.Has(static_cast<std::size_t>(count) * sizeof(ContentHash))) throw EReadError();
    std::vector<ContentHash> hashes(count);
    for (ContentHash& hash : hashes) hash = ReadHash(reader);
    return hashes;
}

FileIdentity ReadIdentity(ByteReader& reader) {
    FileIdentity identity;
    identity.Device = U64(reader);
    identity.Inode = U64(reader);
    identity.Size = static_cast<int64_t>(U64(reader));
    identity.ModifiedNs = static_cast<int64_t>(U64(reader));
    identity.ChangedNs = static_cast<int64_t>(U64(reader));
    return identity;
}

}  // namespace

// The ends rise strictly and the last one equals the input's size; empty input gives no ends.
// Because cuts follow content, bytes inserted early in a tag change the chunks near them, while
// later cuts can fall at the same content again.
std::vector<std::size_t> ChunkEnds(std::span<const uint8_t> bytes) {
    std::vector<std::size_t> ends;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t limit = std::min(bytes.size(), start + kMaxChunk);
        // The first 2 KiB of a chunk are passed over unhashed, as no cut may fall there. When less
        // than that is left, `end` already equals `limit`, the loop does not run and the rest
        // becomes the last chunk: 1500 bytes give the single end 1500.
        std::size_t end = std::min(bytes.size(), start + kMinChunk);
        // Starting from zero for each chunk makes its end depend on its own bytes alone.
        uint64_t hash = 0;
        for (; end < limit; ++end) {
            hash = (hash << 1) + kGear[bytes[end]];
            if ((hash & kCutMask) == 0) {
                // The byte that cleared the bits belongs to this chunk, so the next one starts
                // behind it.
                ++end;
                break;
            }
        }
        ends.push_back(end);
        start = end;
    }
    return ends;
}

std::vector<uint8_t> EncodeFileEntry(const FileEntry& entry) {
    Writer out;
    out.U32(entry.Index);
    out.Bytes({reinterpret_cast<const uint8_t*>(entry.Path.data()), entry.Path.size()});
    out.Identity(entry.Before);
    for (const int64_t size :
         {entry.OldSize, entry.OldHeadSize, entry.OldTailSize, entry.NewHeadSize, entry.NewTailSize})
        out.I64(size);
    out.U8(entry.InPlace ? 1 : 0);
    out.Hashes(entry.OldHead);
    out.Bytes(entry.OldTail);
    // Written as a list of one, so a count of 1 stands before the hash; DecodeFileEntry refuses
    // any other count.
    out.Hashes({entry.NewHeadHash});
    out.Hashes(entry.NewHead);
    out.Bytes(entry.NewTail);
    return out.Take();
}

std::optional<FileEntry> DecodeFileEntry(std::span<const uint8_t> payload) {
    try {
        ByteReader reader(payload);
        FileEntry entry;
        entry.Index = reader.U32BE();
        const auto path = ReadBytes(reader);
        entry.Path.assign(path.begin(), path.end());
        entry.Before = ReadIdentity(reader);
        for (int64_t* size :
             {&entry.OldSize, &entry.OldHeadSize, &entry.OldTailSize, &entry.NewHeadSize, &entry.NewTailSize})
            *size = static_cast<int64_t>(U64(reader));
        entry.InPlace = reader.U8() != 0;
        entry.OldHead = ReadHashes(reader);
        entry.OldTail = ReadBytes(reader);
        const auto newHeadHash = ReadHashes(reader);
        if (newHeadHash.size() != 1) return std::nullopt;
        entry.NewHeadHash = newHeadHash.front();
        entry.NewHead = ReadHashes(reader);
        entry.NewTail = ReadBytes(reader);
        // The sizes must agree with each other and with the bytes read. For an old size of 1000
        // with a head of 300 and a tail of 128, the 572 bytes between them are what the save left
        // alone, and OldTail must hold exactly 128 bytes. Bytes left over at the end refuse the
        // entry too.
        const bool sane = entry.OldHeadSize >= 0 && entry.OldTailSize >= 0 && entry.NewHeadSize >= 0 &&
                          entry.NewTailSize >= 0 && entry.OldSize >= entry.OldHeadSize + entry.OldTailSize &&
                          static_cast<int64_t>(entry.OldTail.size()) == entry.OldTailSize &&
                          static_cast<int64_t>(entry.NewTail.size()) == entry.NewTailSize && reader.AtEnd();
        return sane ? std::optional(std::move(entry)) : std::nullopt;
    } catch (const EReadError&) {
        return std::nullopt;
    }
}

std::vector<uint8_t> EncodeSaved(uint32_t index, const FileIdentity& identity) {
    Writer out;
    out.U32(index);
    out.Identity(identity);
    return out.Take();
}

std::optional<std::pair<uint32_t, FileIdentity>> DecodeSaved(std::span<const uint8_t> payload) {
    try {
        ByteReader reader(payload);
        const uint32_t index = reader.U32BE();
        const FileIdentity identity = ReadIdentity(reader);
        // The payload has a fixed size, 4 bytes of index and five numbers of 8, so anything beyond
        // 44 bytes is refused.
        if (!reader.AtEnd()) return std::nullopt;
        return std::pair(index, identity);
    } catch (const EReadError&) {
        return std::nullopt;
    }
}

std::vector<uint8_t> EncodeRecord(RecordKind kind, std::span<const uint8_t> payload) {
    Writer out;
    // The length counts the payload alone, without kind or checksum: a saved payload of 44 bytes
    // gives the length 44 and a record of 65 bytes.
    out.U32(static_cast<uint32_t>(payload.size()));
    std::vector<uint8_t> record = out.Take();
    record.push_back(static_cast<uint8_t>(kind));
    record.insert(record.end(), payload.begin(), payload.end());
    // The checksum covers the kind and the payload.
    const ContentHash check = HashOf(std::span(record).subspan(4));
    record.insert(record.end(), check.begin(), check.end());
    return record;
}

}  // namespace sleevit
