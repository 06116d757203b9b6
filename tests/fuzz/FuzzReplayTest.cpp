// Replays every input a fuzz target once failed on (tests/fixtures/fuzz/<target>/) and the
// seeds it starts from (fuzz/seeds/<target>/) through the same entry the fuzzer calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "entries/FuzzEntries.h"
#include "support/TestFiles.h"

namespace sleevit::fuzz {
namespace {

namespace fs = std::filesystem;

// Only regular files directly in the two folders count, and a folder that does not exist adds
// nothing. Sorting gives the same order on each run, which directory iteration does not promise.
std::vector<fs::path> InputsOf(std::string_view target) {
    std::vector<fs::path> inputs;
    for (const fs::path& folder : {test::SourceDir() / "tests" / "fixtures" / "fuzz" / target,
                                   test::SourceDir() / "fuzz" / "seeds" / target}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class FuzzReplayTest : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplayTest, KeptInputsPass) {
    const FuzzTarget target = GetParam();
    const auto inputs = InputsOf(target.Name);
    // A target without inputs in either folder counts as skipped, not as failed.
    if (inputs.empty()) GTEST_SKIP() << "no kept inputs or seeds for " << target.Name;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const test::Bytes bytes = test::ReadFileBytes(input);
        // Catching inside the loop lets the remaining inputs run after a failure, and SCOPED_TRACE
        // names the one at fault.
        try {
            target.Run(bytes);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// The target name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, testing::ValuesIn(kFuzzTargets),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace sleevit::fuzz
