// The libFuzzer entry of one target, chosen by SLEEVIT_FUZZ_TARGET when it is compiled.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "entries/FuzzEntries.h"

#ifndef SLEEVIT_FUZZ_TARGET
#error "SLEEVIT_FUZZ_TARGET names the target to build"
#endif

namespace {

static_assert(std::any_of(sleevit::fuzz::kFuzzTargets.begin(), sleevit::fuzz::kFuzzTargets.end(),
                          [](const auto& t) { return t.Name == SLEEVIT_FUZZ_TARGET; }),
              "SLEEVIT_FUZZ_TARGET names no fuzz target");

const sleevit::fuzz::FuzzTarget& Target() {
    static const auto& target =
        *std::find_if(sleevit::fuzz::kFuzzTargets.begin(), sleevit::fuzz::kFuzzTargets.end(),
                      [](const auto& t) { return t.Name == SLEEVIT_FUZZ_TARGET; });
    return target;
}

}  // namespace

// Anything the target throws ends the run as a finding: a broken promise or an exception no
// caller of the code under test expects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Target().Run({data, size});
    return 0;
}
