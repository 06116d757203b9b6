#include "library/ContentHash.h"

#include <sodium.h>

#include "platform/Text.h"

namespace sleevit {

ContentHash HashOf(std::span<const uint8_t> bytes) {
    // Picks the fastest implementation the processor allows; safe to call again and from any thread.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    ContentHash hash{};
    crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
    return hash;
}

std::string HashText(const ContentHash& hash) { return HexDigits(hash); }

}  // namespace sleevit
