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

bool Is(const TFrameID& id, std::string_view expected) {
    return std::string_view(id.data(), id.size()) == expected;
}

template <class TFrame>
std::unique_ptr<TTag> Make() {
    return std::make_unique<TFrame>();
}

struct TFactoryRow {
    bool (*Matches)(const TFrameID& id);
    std::unique_ptr<TTag> (*Create)();
};

// First match wins; the raw class takes everything else, so nothing unknown is dropped.
constexpr std::array<TFactoryRow, 6> kFactoryTable = {{
    {[](const TFrameID& id) { return id[0] == 'T'; }, Make<TTxxxTag>},
    {[](const TFrameID& id) { return id[0] == 'W' && !Is(id, "WXXX"); }, Make<TWURLTag>},
    {[](const TFrameID& id) { return Is(id, "WXXX"); }, Make<TWXXXTag>},
    {[](const TFrameID& id) { return Is(id, "COMM"); }, Make<TCOMMTag>},
    {[](const TFrameID& id) { return Is(id, "APIC"); }, Make<TAPICTag>},
    {[](const TFrameID& id) { return Is(id, "PRIV"); }, Make<TPRIVTag>},
}};

}  // namespace

std::unique_ptr<TTag> CreateFrame(const TFrameID& id) {
    for (const TFactoryRow& row : kFactoryTable) {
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
