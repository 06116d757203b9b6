/*
 * Makes repeatable pseudo-random file contents and compares files on disk with them byte for byte.
 * The same count and seed give the same bytes, so a test can keep the expected audio in memory.
 * TagInFrontOf splits off the tag by size alone, then has FileHolds confirm both parts.
 */
#include "reliability/FileStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace sleevit::test {
namespace fs = std::filesystem;

namespace {

// splitmix64: every call gives the next of a sequence of well mixed 64-bit words.
uint64_t NextWord(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Bytes Noise(size_t count, uint64_t seed) {
    Bytes bytes(count);
    uint64_t state = seed;
    for (size_t at = 0; at < count; at += sizeof(uint64_t)) {
        const uint64_t word = NextWord(state);
        // The last word may be cut: a count of 20 copies 8, 8 and 4 bytes.
        std::memcpy(bytes.data() + at, &word, std::min(sizeof word, count - at));
    }
    return bytes;
}

}  // namespace

Bytes AudioNoise(size_t count, uint64_t seed) {
    Bytes bytes = Noise(count, seed);
    const uint8_t frameSync[] = {0xFF, 0xFB, 0x90, 0x64};
    std::copy_n(frameSync, std::min(count, sizeof frameSync), bytes.begin());
    return bytes;
}

Bytes JpegLikePicture(size_t count, uint64_t seed) {
    Bytes bytes = Noise(count, seed);
    const uint8_t start[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    std::copy_n(start, std::min(count, sizeof start), bytes.begin());
    return bytes;
}

bool FileHolds(const fs::path& file, const Bytes& tag, const Bytes& audio) {
    std::error_code error;
    // The size check catches extra bytes at the end, which the block reads would miss; a missing
    // file gives false instead of throwing.
    if (fs::file_size(file, error) != tag.size() + audio.size() || error) return false;
    std::ifstream in(file, std::ios::binary);
    constexpr size_t kBlock = size_t{1} << 20;
    Bytes block(kBlock);
    // Reads on from where the stream stands, so the tag must be matched before the audio. An empty
    // tag matches without a read.
    const auto matches = [&](const Bytes& expected) {
        for (size_t at = 0; at < expected.size(); at += kBlock) {
            const size_t count = std::min(kBlock, expected.size() - at);
            if (!in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(count)))
                return false;
            if (std::memcmp(block.data(), expected.data() + at, count) != 0) return false;
        }
        return true;
    };
    return matches(tag) && matches(audio);
}

Bytes TagInFrontOf(const fs::path& file, const Bytes& audio) {
    const size_t size = fs::file_size(file);
    EXPECT_GE(size, audio.size());
    // EXPECT_GE lets the function run on, so this return keeps the unsigned subtraction from
    // wrapping.
    if (size < audio.size()) return {};
    Bytes tag(size - audio.size());
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(tag.data()), static_cast<std::streamsize>(tag.size()));
    EXPECT_TRUE(FileHolds(file, tag, audio)) << file << " does not end with the audio";
    return tag;
}

// Appends to the whole name: song.mp3 gives song.mp3.$$$ in the same folder.
fs::path TemporaryFileOf(const fs::path& file) { return fs::path(file) += ".$$$"; }

}  // namespace sleevit::test
