#pragma once
// The one text-to-integer conversion of the program (settings, proxy port, resize panel):
// leading blanks, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing may follow; the value must fit in 32 bits.
#include <cstdint>
#include <optional>
#include <string_view>

namespace sleevit {

std::optional<int32_t> TryStrToInt(std::string_view text);

// The conversion with a default for text that is no number.
int32_t StrToIntDef(std::string_view text, int32_t fallback);

}  // namespace sleevit
