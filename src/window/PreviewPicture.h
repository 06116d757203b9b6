#pragma once
// A picture as the preview shows it: decoded no larger than the box it is drawn into, with the
// size of the picture itself.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "imaging/Bitmap32.h"
#include "imaging/ImagePreparation.h"

namespace sleevit {

struct PreviewPicture {
    // At most `boxPixels` each way; empty before the first picture.
    TBitmap32 Pixels;
    // The picture's own size; 0 x 0 before the first picture.
    PictureSize Size;
};

// The bytes of a picture file, which is no larger than a cover can be. Raises EReadError naming
// the file when it is larger, or the stream's error when it cannot be read.
std::vector<uint8_t> ReadPictureFile(const std::filesystem::path& picture);

// Decodes the JPEG file, sampled nearest-neighbour down to the box when larger (aspect kept).
// Raises the decoder's error, which names the file.
PreviewPicture DecodeForBox(const std::filesystem::path& jpegFile, int boxPixels);

// The same for a JPEG or PNG picture held in memory; `name` is what messages call it. Raises the
// decoder's error, EJpegError for bytes that are neither.
PreviewPicture DecodeForBox(std::span<const uint8_t> picture, const std::string& name, int boxPixels);

}  // namespace sleevit
