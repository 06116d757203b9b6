// Prepares one picture for embedding as a selection with scaling on does: decode, scale down
// nearest-neighbour to fit 500 x 500, encode at quality 70 into <folder>/temp.jpg. Prints the
// time of each run in milliseconds, one per line. bench/image_prep.sh drives it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "imaging/ImagePreparation.h"
#include "platform/Exceptions.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PICTURE.jpg OUTPUT_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
    try {
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            sleevit::ScalePicture(argv[1], 500, 500, 70, argv[2]);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            std::printf("%.1f\n", took.count());
        }
    } catch (const sleevit::Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
