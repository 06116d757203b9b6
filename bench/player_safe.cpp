// Makes one picture player-safe, as embedding with player-safe covers does: a baseline JPEG of at
// most MAX_EDGE pixels a side and MAX_BYTES bytes, re-encoded from QUALITY down. Writes the result
// to OUTPUT and prints the time of each run in milliseconds, one per line, reading the picture
// file included. bench/player_safe.sh drives it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "imaging/PlayerSafePicture.h"
#include "platform/Exceptions.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s PICTURE MAX_EDGE MAX_BYTES QUALITY OUTPUT [RUNS]\n", argv[0]);
        return 2;
    }
    const sleevit::PlayerSafeLimits limits{std::atoi(argv[2]), std::atoll(argv[3]), std::atoi(argv[4])};
    const int runs = argc > 6 ? std::atoi(argv[6]) : 1;
    try {
        sleevit::PlayerSafePicture safe;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
            std::vector<uint8_t> picture(static_cast<size_t>(in.tellg()));
            in.seekg(0).read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
            safe = sleevit::MakePlayerSafe(picture, limits, argv[1]);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            std::printf("%.1f\n", took.count());
        }
        std::ofstream(argv[5], std::ios::binary)
            .write(reinterpret_cast<const char*>(safe.Bytes.data()),
                   static_cast<std::streamsize>(safe.Bytes.size()));
    } catch (const sleevit::Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
