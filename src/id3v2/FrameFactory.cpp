#include "id3v2/FrameFactory.h"

#include <array>
#include <string_view>

#include "id3v2/APICTag.h"
#include "id3v2/COMMTag.h"
#include "id3v2/PRIVTag.h"
#include "id3v2/TxxxTag.h"
#include "id3v2/UnknownTag.h"
#include "id3v2/WURLTag.h"
#include "id3v2/WXXXTag.h"

namespace sleevit {
namespace {

bool Is(const FrameIdChars& id, std::string_view expected) {
    return std::string_view(id.data(), id.size()) == expected;
}

template <class TFrame>
std::unique_ptr<TTag> Make() {
    return std::make_unique<TFrame>();
}

struct FactoryRow {
    bool (*Matches)(const FrameIdChars& id);
    std::unique_ptr<TTag> (*Create)();
};

// First match wins; the raw class takes everything else, so nothing unknown is dropped.
constexpr std::array<FactoryRow, 6> kFactoryTable = {{
    {[](const FrameIdChars& id) { return id[0] == 'T'; }, Make<TTxxxTag>},
    {[](const FrameIdChars& id) { return id[0] == 'W' && !Is(id, "WXXX"); }, Make<TWURLTag>},
    {[](const FrameIdChars& id) { return Is(id, "WXXX"); }, Make<TWXXXTag>},
    {[](const FrameIdChars& id) { return Is(id, "COMM"); }, Make<TCOMMTag>},
    {[](const FrameIdChars& id) { return Is(id, "APIC"); }, Make<TAPICTag>},
    {[](const FrameIdChars& id) { return Is(id, "PRIV"); }, Make<TPRIVTag>},
}};

}  // namespace

std::unique_ptr<TTag> CreateFrame(const FrameIdChars& id) {
    for (const FactoryRow& row : kFactoryTable) {
        if (!row.Matches(id)) continue;
        auto frame = row.Create();
        frame->FrameID = id;
        return frame;
    }
    auto frame = std::make_unique<TUnknownTag>();
    frame->FrameID = id;
    return frame;
}

}  // namespace sleevit
