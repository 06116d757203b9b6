#pragma once
// A 64-bit difference hash: the picture's brightness reduced to 9 x 8 cells, one bit per pair of
// neighbouring cells in a row (set when the left one is brighter). The same picture at another
// size or compression hashes within a few bits; different pictures lie about 32 bits apart.
#include <cstdint>
#include <filesystem>

#include "imaging/Bitmap32.h"

namespace sleevit {

// Hashes within this many bits show the same picture.
constexpr int kSamePictureBits = 6;

uint64_t DifferenceHash(const TBitmap32& picture);

// The number of bits in which two hashes differ.
int HashDistance(uint64_t a, uint64_t b);

// The hash of a JPEG or PNG picture file, decoded at a reduced size where the format allows.
// Raises the codec's error (EJpegError, EPngError) naming the file, EFOpenError, or EReadError
// for a file that is neither format.
uint64_t DifferenceHashOfFile(const std::filesystem::path& file);

}  // namespace sleevit
