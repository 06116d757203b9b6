#pragma once
// The files the interruption tests embed into: a lot of audio, a tag in front or none, and the
// check that a file is exactly one such tag followed by exactly that audio.
#include <cstddef>
#include <filesystem>

#include "support/TestFiles.h"

namespace sleevit::test {

// Distinct pseudo-random bytes, fast enough for hundreds of megabytes; begins like MPEG audio
// so that nothing takes it for a tag.
Bytes AudioNoise(size_t count, uint64_t seed = 1);

// A picture whose first bytes make it a JPEG to the format detection.
Bytes JpegLikePicture(size_t count, uint64_t seed);

// True when the file is `tag` followed by `audio`, compared block by block.
bool FileHolds(const std::filesystem::path& file, const Bytes& tag, const Bytes& audio);

// The bytes in front of `audio` when the file ends with it; fails the test otherwise.
Bytes TagInFrontOf(const std::filesystem::path& file, const Bytes& audio);

// The temporary file a full rewrite of `file` uses.
std::filesystem::path TemporaryFileOf(const std::filesystem::path& file);

}  // namespace sleevit::test
