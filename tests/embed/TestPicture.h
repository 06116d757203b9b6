/*
 * Encodes a small colour gradient in memory and hands the same bytes to each caller. The work runs
 * in the initialiser of a function-local static, so later calls just return a reference to the
 * finished vector.
 */
#pragma once
// A small real JFIF JPEG (16 x 16 pixels), encoded with libjpeg once per test program.
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>

#include "support/TestFiles.h"

namespace sleevit::test {

inline const Bytes& TestJpeg() {
    static const Bytes jpeg = [] {
        constexpr int kSide = 16;
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        // The error manager must be set before jpeg_create_compress, which may already report
        // through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = kSide;
        info.image_height = kSide;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Needs in_color_space and resets the quality, so it stands between the two.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_start_compress(&info, TRUE);
        Bytes row(kSide * 3);
        while (info.next_scanline < kSide) {
            for (int x = 0; x < kSide; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 16);
                row[3 * x + 1] = static_cast<uint8_t>(info.next_scanline * 16);
                row[3 * x + 2] = 0x80;
            }
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        // libjpeg leaves freeing this buffer to the caller, so the bytes are copied out first.
        Bytes bytes(buffer, buffer + size);
        std::free(buffer);
        jpeg_destroy_compress(&info);
        return bytes;
    }();
    return jpeg;
}

}  // namespace sleevit::test
